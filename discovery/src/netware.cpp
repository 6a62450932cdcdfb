/*
 * Loads the NetWare library from the first given folder that has a loadable one, asks it for its
 * version and compares that with the required one. NetWareFolders and RequiredNetWareVersion
 * produce the arguments for CheckNetWareClient. The library stays loaded only during the check, so
 * the result holds plain numbers and flags.
 */
#include "netware.h"

#include "docmon_settings.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"

namespace disc {
namespace {

using CallsInit = unsigned int (*)(void*, void*);
using RequesterVersion = unsigned int (*)(unsigned char*, unsigned char*, unsigned char*);

constexpr const char16_t* kLibrary = u"CALWIN32.DLL";

std::u16string FolderOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

NetWareClient CheckNetWareClient(int required_major, int required_minor, const std::vector<std::u16string>& folders) {
  NetWareClient c;
  HMODULE lib = nullptr;
  for (const std::u16string& folder : folders) {
    if (folder.empty()) continue;
    const std::u16string path = folder + u"\\" + kLibrary;
    lib = LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, 0);
    if (lib) break;
  }
  if (!lib) return c;
  // Initialisation comes before the version query. If the version entry point is absent, the
  // result stays not accepted, with query_failed still false.
  if (auto init = reinterpret_cast<CallsInit>(GetProcAddress(lib, "NWCallsInit"))) init(nullptr, nullptr);
  if (auto version = reinterpret_cast<RequesterVersion>(GetProcAddress(lib, "NWGetRequesterVersion"))) {
    if (version(&c.major, &c.minor, &c.revision) != 0) {
      c.query_failed = true;
    } else {
      // The minor number counts only when the majors are equal: with 4.10 required, 5.0 passes and
      // 4.9 does not.
      c.accepted = c.major > required_major || (c.major == required_major && c.minor >= required_minor);
    }
  }
  FreeLibrary(lib);
  return c;
}

std::vector<std::u16string> NetWareFolders(HMODULE own) {
  std::vector<std::u16string> folders;
  WCHAR buf[260];
  const DWORD n = own ? GetModuleFileNameW(own, buf, 260) : 0;
  // A return of 260 means the path was cut to fit the buffer, so it is dropped. A path without a
  // slash gives an empty folder, which CheckNetWareClient skips.
  if (n > 0 && n < 260) folders.push_back(FolderOf(std::u16string(buf, n)));
  const UINT s = GetSystemDirectoryW(buf, 260);
  if (s > 0 && s < 260) folders.emplace_back(buf, s);
  return folders;
}

void RequiredNetWareVersion(int* major, int* minor) {
  *major = ReadDocMonDword(kMajorNetwareClientRequiredNT);
  *minor = ReadDocMonDword(kMinorNetwareClientRequiredNT);
}

}  // namespace disc
