// A stand-in "boxbrowse.dll" for the launcher's tests: it hands out no language library and
// lacks the export that runs the browser.
#include <win/windef.h>

extern "C" __attribute__((visibility("default"))) HMODULE fnSHLIBGetLoadLibrary() { return nullptr; }
