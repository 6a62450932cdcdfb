// What the discovery windows share: the language library, its texts, the help file and the
// platform's version.
#include <vector>

#include "dialogs.h"
#include "win/htmlhelp.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/sysinfo.h"

namespace disc {

namespace {

std::u16string FileNameOf(const char* ansi) {
  return std::u16string(ansi, ansi + std::char_traits<char>::length(ansi));
}

// The folder of the discovery library (the module whose resources are current).
std::u16string OwnFolder() {
  char16_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
  std::u16string p(path, n < MAX_PATH ? n : 0);
  const std::size_t slash = p.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
}

}  // namespace

HMODULE LoadLanguageLibrary(Flavour f, bool report_failure) {
  // Never by the search path: a library of that name in the current folder would run here.
  const std::u16string name = FileNameOf(InfoOf(f).language_library);
  for (const std::u16string& folder : NetWareFolders(AfxGetInstanceHandle())) {
    const std::u16string path = folder + u"\\" + name;
    if (HMODULE m = LoadLibraryW(path.c_str())) return m;
  }
  if (report_failure) MessageBoxW(nullptr, kLanguageLibraryMissing, u"", MB_OK);
  return nullptr;
}

CString LanguageText(HMODULE language, UINT id) {
  if (!language) return CString();
  char16_t text[1024] = {};
  const int n = LoadStringW(language, id, text, 1024);
  return CString(text, n > 0 ? n : 0);
}

int PlatformMajorVersion() {
  OSVERSIONINFOW v = {};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) ? static_cast<int>(v.dwMajorVersion) : 0;
}

HWND OpenDiscoveryHelp(Flavour f, HWND owner, DWORD context) {
  // The installer build has no help file of its own: it names its library's own file.
  std::u16string file;
  if (const char* help = InfoOf(f).help_file) {
    file = OwnFolder() + u"\\" + FileNameOf(help);
  } else {
    char16_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
    file.assign(path, n < MAX_PATH ? n : 0);
  }
  return HtmlHelpW(owner, file.c_str(), HH_HELP_CONTEXT, context);
}

}  // namespace disc
