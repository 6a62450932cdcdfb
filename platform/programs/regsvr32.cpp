// regsvr32: registers or unregisters in-process object servers by calling their
// DllRegisterServer or DllUnregisterServer.
//
//   regsvr32.exe [/s] [/u] <library>...
//
// Switches ('/' or '-', any case, anywhere on the line): /s silent (no message box), /u
// unregister. Each library is loaded by name (LoadLibraryW) with the object model started
// for the thread, its entry called and the library freed; the first failure ends the run.
// Without /s every outcome is told in a message box (caption "RegSvr32") and on standard
// error.
//
// Exit status: 0 done, 1 bad command line, 2 the object model cannot start, 3 a library
// cannot be loaded, 4 it has no such entry, 5 the entry failed.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/programs.h"
#include "loader/builtin_modules.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "plat/utf8.h"
#include "win/libloaderapi.h"
#include "win/ole2.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"

namespace {

enum Exit { kDone = 0, kBadArgs = 1, kNoObjectModel = 2, kNoLoad = 3, kNoEntry = 4, kEntryFailed = 5 };

bool g_silent = false;

void Tell(const std::u16string& text, bool error) {
  std::fprintf(stderr, "regsvr32: %s\n", plat::ToUtf8(text).c_str());
  if (!g_silent) MessageBoxW(nullptr, text.c_str(), u"RegSvr32", error ? MB_ICONERROR : MB_ICONINFORMATION);
}

std::u16string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(hr));
  return plat::Utf8ToUtf16(buf);
}

}  // namespace

int main() {
  plat::SetProgramWindowsPath(plat::SystemDirectory() + u"\\regsvr32.exe");
  const auto args = plat::SplitCommandLine(plat::U16View(GetCommandLineW()));
  bool unregister = false;
  std::vector<std::u16string> libraries;
  bool bad = false;
  std::u16string bad_switch;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    if (a.size() >= 2 && (a[0] == u'/' || a[0] == u'-')) {
      const std::u16string sw = plat::ToUpper(a.substr(1));
      if (sw == u"S") g_silent = true;
      else if (sw == u"U") unregister = true;
      else bad = true, bad_switch = a;
    } else if (!a.empty()) {
      libraries.push_back(a);
    }
  }
  if (bad || libraries.empty()) {
    Tell(bad ? u"Unknown switch " + bad_switch + u"." : u"No library named. Usage: regsvr32 [/s] [/u] <library>", true);
    return kBadArgs;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const std::u16string entry16 = plat::Utf8ToUtf16(entry);
  if (FAILED(OleInitialize(nullptr))) {
    Tell(u"The object model could not be started.", true);
    return kNoObjectModel;
  }
  int rc = kDone;
  for (const auto& lib : libraries) {
    HMODULE m = LoadLibraryW(lib.c_str());
    if (!m) {
      Tell(u"The library " + lib + u" could not be loaded (error " + plat::Utf8ToUtf16(std::to_string(GetLastError())) +
               u").",
           true);
      rc = kNoLoad;
      break;
    }
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m, entry));
    if (!fn) {
      Tell(u"The library " + lib + u" has no entry " + entry16 + u".", true);
      FreeLibrary(m);
      rc = kNoEntry;
      break;
    }
    const HRESULT hr = fn();
    FreeLibrary(m);
    if (FAILED(hr)) {
      Tell(entry16 + u" in " + lib + u" failed with " + Hex(hr) + u".", true);
      rc = kEntryFailed;
      break;
    }
    Tell(entry16 + u" in " + lib + u" succeeded.", false);
  }
  OleUninitialize();
  return rc;
}
