// The shell's special folders (SHGetFolderPathW): fixed places of the system root and of the
// running user's profile.
#include <algorithm>
#include <optional>
#include <string>

#include "plat/identity.h"
#include "plat/sysroot.h"
#include "commdlg_internal.h"
#include "win/fileapi.h"
#include "win/shlobj.h"

namespace {

// Each user folder hangs off the effective user's profile, so the answer follows whoever is
// running. A value with no case gives nullopt, which SHGetFolderPathW reports as E_INVALIDARG.
std::optional<std::u16string> FolderOf(int csidl) {
  const std::u16string profile = plat::ProfileDirectoryOf(plat::EffectiveUser());
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return profile + u"\\Desktop";
    case CSIDL_PERSONAL: return profile + u"\\Documents";
    case CSIDL_APPDATA: return profile + u"\\AppData\\Roaming";
    case CSIDL_LOCAL_APPDATA: return profile + u"\\AppData\\Local";
    case CSIDL_PROFILE: return profile;
    case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
    case CSIDL_COMMON_DOCUMENTS: return plat::UsersDirectory() + u"\\Public\\Documents";
    case CSIDL_WINDOWS: return plat::WindowsDirectory();
    case CSIDL_SYSTEM: return plat::SystemDirectory();
    case CSIDL_FONTS: return plat::WindowsDirectory() + u"\\Fonts";
    case CSIDL_PROGRAM_FILES: return u"C:\\Program Files";
    default: return std::nullopt;
  }
}

using plat::commdlg::IsFolder;

// Makes the folder and the missing folders above it.
bool MakeFolders(const std::u16string& path) {
  // The search starts at 3 to step over the root "C:\". For C:\Users\ann\Desktop the parts are
  // C:\Users, C:\Users\ann and then the whole path, parents first because CreateDirectoryW makes
  // one level only.
  for (size_t at = path.find(u'\\', 3);; at = path.find(u'\\', at + 1)) {
    const std::u16string part = path.substr(0, at);
    if (!IsFolder(part) && !CreateDirectoryW(part.c_str(), nullptr)) return false;
    // With npos, substr has taken the whole path, so the last folder is done.
    if (at == std::u16string::npos) return true;
  }
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE hToken, DWORD, LPWSTR pszPath) {
  if (!pszPath) return E_INVALIDARG;
  // From here on a failing call leaves an empty string.
  pszPath[0] = 0;
  // The flags share the integer with the folder number: 0x801A is CSIDL_APPDATA (0x1A) with
  // CSIDL_FLAG_CREATE.
  const auto folder = FolderOf(csidl & ~CSIDL_FLAG_MASK);
  if (!folder || hToken) return E_INVALIDARG;
  if (!(csidl & CSIDL_FLAG_DONT_VERIFY) && !IsFolder(*folder)) {
    if (!(csidl & CSIDL_FLAG_CREATE) || !MakeFolders(*folder)) return E_FAIL;
  }
  // The caller's buffer is taken to hold MAX_PATH characters, so 259 and the NUL are the most that
  // fit.
  if (folder->size() >= MAX_PATH) return E_FAIL;
  std::copy(folder->begin(), folder->end(), pszPath);
  pszPath[folder->size()] = 0;
  return S_OK;
}
