// Entries for rundll32: each writes what it received into "<root>/rdtest.log".
#include <cstdlib>
#include <string>

#include "plat/unicode.h"
#include "testlog.h"
#include "win/libloaderapi.h"

namespace {
void Note(const char* form, const std::string& text, HINSTANCE instance, int show) {
  // The instance must be this library's own module handle; the command line is not
  // handed on to processes the entry would start.
  const bool own = instance && GetProcAddress(instance, "RdEntry") != nullptr;
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  TestLog("rdtest", plat::ToUtf8(program) + "|" + std::string(form) + "|" + text + "|" + std::to_string(show) + "|" +
                        (own ? "own" : "foreign") + "|" + (std::getenv("MFP_COMMAND_LINE") ? "inherited" : "clean"));
}
}  // namespace

PLAT_EXPORT void CALLBACK RdEntry(HWND, HINSTANCE instance, LPSTR text, int show) {
  Note("A", text ? text : "(null)", instance, show);
}

PLAT_EXPORT void CALLBACK RdEntryW(HWND, HINSTANCE instance, LPWSTR text, int show) {
  Note("W", text ? plat::ToUtf8(plat::U16View(text)) : "(null)", instance, show);
}
