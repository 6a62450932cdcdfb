// Short path names. The machine's volumes keep no short (8.3) names, so the short form of an
// existing path is the path as given, as on a volume with short names switched off.
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/winerror.h"

namespace {

// The path's length when it fits `size` units with its terminator, else the size it needs.
template <class Char>
DWORD CopyShort(const std::basic_string<Char>& path, Char* out, DWORD size) {
  const DWORD length = static_cast<DWORD>(path.size());
  if (!out || size <= length) return length + 1;
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(Char));
  return length;
}

}  // namespace

DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (GetFileAttributesW(lpszLongPath) == INVALID_FILE_ATTRIBUTES) return 0;  // its error stays
  return CopyShort(std::u16string(lpszLongPath), lpszShortPath, cchBuffer);
}

DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string wide = plat::FromAnsi(lpszLongPath);
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  return CopyShort(std::string(lpszLongPath), lpszShortPath, cchBuffer);
}
