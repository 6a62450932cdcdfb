// The XML value reader of a settings file.
//
// A settings file is a well-formed XML document whose option elements hold integers as text
// ("1" switches an option on) and may carry one attribute whose integer value 1 marks the
// default choice of a list. The reader only reads; each lookup parses the file anew.
//
//   CXml reader(path);               // loads the file
//   if (reader.Loaded()) v = reader.GetValue(u"Valid");
//
// The exports of the libraries that carry the reader are thin wrappers over the
// process-wide functions below: OpenXmlFile remembers the path (at most 259 characters),
// GetXmlVal and GetXmlAttrVal read the remembered file. None of them throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plat/xmldom.h"

namespace xmlvalue {

// Thrown by the CXml constructor when no DOM document can be created; never leaves the
// process-wide functions.
struct XML_Exception {};

class CXml {
 public:
  // Creates the DOM document and loads the file at the Windows path.
  explicit CXml(std::u16string_view path);
  ~CXml();
  CXml(const CXml&) = delete;
  CXml& operator=(const CXml&) = delete;

  bool Loaded() const { return loaded_; }

  // Depth-first from the root element itself: the text of the last element in document order
  // named exactly `option`, as a decimal integer (leading white space, optional sign, digits
  // up to the first non-digit; none gives 0). 0 when no element has the name. The walk does
  // not go below a matching element.
  int32_t GetValue(std::u16string_view option);
  // Descendants of the root named `option`: the integer value of the last attribute of the
  // last such element that has attributes; 0 when none has.
  int32_t GetAttrValue(std::u16string_view option);

  // Releases the node, node list, root and document, in this order.
  void Release();

  // Counts used by the address-book backup conversion; 0 at construction.
  int32_t contact_rows = 0;
  int32_t group_rows = 0;
  int32_t member_rows = 0;

 private:
  void Walk(const plat::xml::Node& node, std::u16string_view option);

  plat::xml::Document document_;
  plat::xml::Node root_;
  plat::xml::NodeList matches_;
  plat::xml::Node current_;
  bool loaded_ = false;
  int32_t value_ = 0;
  int32_t attr_value_ = 0;
};

// The text-to-integer rule of the settings file ("  12x" -> 12, "-3" -> -3, "x" -> 0);
// values beyond the 32-bit range saturate.
int32_t ParseInteger(std::u16string_view text);

// Process-wide reader: remembers `path` (cut to 259 characters) and test-loads it.
// 1 when it loads as a document, else 0.
int32_t OpenXmlFile(std::u16string_view path);
// The value of `option` in the remembered file; 0 when it does not load or has no such element.
int32_t GetXmlVal(std::u16string_view option);
// The default-choice attribute value of `option` in the remembered file; 0 when none.
int32_t GetXmlAttrVal(std::u16string_view option);

// ANSI forms (texts in the ANSI code page); `group` does not narrow the search.
int32_t OpenXmlFileA(const char* path);
int32_t GetXmlValA(const char* group, const char* option);
int32_t GetXmlAttrValA(const char* option);

// The remembered path (for tests); empty before the first OpenXmlFile.
std::u16string RememberedXmlPath();

}  // namespace xmlvalue
