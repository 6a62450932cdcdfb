// The XML-reader library of the driver tests: the exports the driver looks up by name in the
// date-and-time picker library, over the XML value reader.
#include "win/windef.h"
#include "xmlvalue/xmlvalue.h"

WINBASEAPI int32_t fnOpenXmlFile(LPCWSTR path) { return xmlvalue::OpenXmlFile(path ? path : u""); }
WINBASEAPI int32_t fnGetXmlVal(LPCWSTR name) { return xmlvalue::GetXmlVal(name ? name : u""); }
WINBASEAPI int32_t fnGetXmlAttrVal(LPCWSTR name) { return xmlvalue::GetXmlAttrVal(name ? name : u""); }
