// The profile folder of the user a token stands for, created on first use.
#include <cstring>

#include "plat/identity.h"
#include "kernel/tokens.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/userenv.h"

namespace {

// A user name that stays one folder below C:\Users.
bool SafeUserName(std::u16string_view u) {
  if (u.empty() || u.size() > 256 || u == u"." || u == u"..") return false;
  for (char16_t c : u)
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  return true;
}

}  // namespace

BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize) {
  if (!lpcchSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  unsigned error = 0;
  const auto user = plat::UserOfToken(hToken, &error);
  if (!user) {
    SetLastError(error);
    return FALSE;
  }
  if (!SafeUserName(*user)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  const std::u16string dir = plat::ProfileDirectoryOf(*user);
  plat::EnsureUserProfile(*user);
  const DWORD need = static_cast<DWORD>(dir.size() + 1);
  if (!lpProfileDir || *lpcchSize < need) {
    *lpcchSize = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpProfileDir, dir.c_str(), need * sizeof(WCHAR));
  *lpcchSize = need;
  return TRUE;
}
