// The ANSI forms of the registry calls: names and text data cross in the machine's ANSI code
// page and are kept as UTF-16 by the wide calls underneath, so a value written by either form
// reads back the same through the other. Text data is REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ;
// every other type passes unchanged. Sizes given to and returned by these calls are those of
// the ANSI bytes.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "plat/codepage.h"
#include "registry_internal.h"
#include "win/winreg.h"

namespace {

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A name as the wide calls take it; a null name stays null.
struct WideName {
  explicit WideName(LPCSTR s) : null(s == nullptr), text(s ? plat::FromAnsi(s) : std::u16string()) {}
  LPCWSTR get() const { return null ? nullptr : reinterpret_cast<LPCWSTR>(text.c_str()); }
  bool null;
  std::u16string text;
};

// Wide value data -> the bytes the ANSI caller sees.
std::string ToCallerBytes(DWORD type, const std::vector<BYTE>& data) {
  if (!IsText(type)) return std::string(data.begin(), data.end());
  std::u16string wide(data.size() / sizeof(char16_t), u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * sizeof(char16_t));
  return plat::ToAnsi(wide);
}

// Reads a value's wide data whole; `read(type, buf, cb)` is one wide query. The value may
// change between the size query and the read, so a grown value is read again (bounded).
template <typename Read>
LONG ReadWide(Read&& read, DWORD* type, std::vector<BYTE>* data) {
  DWORD cb = 0;
  LONG rc = read(type, nullptr, &cb);
  for (int attempt = 0; rc == ERROR_SUCCESS && attempt < 8; ++attempt) {
    data->assign(cb, 0);
    DWORD got = cb;
    rc = read(type, data->empty() ? nullptr : data->data(), &got);
    if (rc == ERROR_MORE_DATA) {
      cb = got;
      rc = ERROR_SUCCESS;
      continue;
    }
    if (rc == ERROR_SUCCESS) data->resize(got);
    return rc;
  }
  return rc == ERROR_SUCCESS ? ERROR_MORE_DATA : rc;
}

}  // namespace

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition) {
  const WideName sub(lpSubKey), cls(lpClass);
  return RegCreateKeyExW(hKey, sub.get(), Reserved, const_cast<LPWSTR>(cls.get()), dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  const WideName sub(lpSubKey);
  return RegOpenKeyExW(hKey, sub.get(), ulOptions, samDesired, phkResult);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  const WideName name(lpValueName);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  const LONG rc =
      ReadWide([&](DWORD* t, LPBYTE b, LPDWORD c) { return RegQueryValueExW(hKey, name.get(), nullptr, t, b, c); },
               &type, &data);
  if (rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = type;
  return plat::CopyValueData(ToCallerBytes(type, data), lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  const WideName name(lpValueName);
  if (!IsText(dwType)) return RegSetValueExW(hKey, name.get(), Reserved, dwType, lpData, cbData);
  const std::u16string wide =
      cbData ? plat::FromAnsi(std::string_view(reinterpret_cast<const char*>(lpData), cbData)) : std::u16string();
  return RegSetValueExW(hKey, name.get(), Reserved, dwType, reinterpret_cast<const BYTE*>(wide.data()),
                        static_cast<DWORD>(wide.size() * sizeof(char16_t)));
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  const WideName name(lpValueName);
  return RegDeleteValueW(hKey, name.get());
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  const WideName sub(lpSubKey);
  return RegDeleteKeyW(hKey, sub.get());
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  std::vector<char16_t> wname(16384, u'\0');
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  const LONG rc = ReadWide(
      [&](DWORD* t, LPBYTE b, LPDWORD c) {
        DWORD cch = static_cast<DWORD>(wname.size());
        return RegEnumValueW(hKey, dwIndex, reinterpret_cast<LPWSTR>(wname.data()), &cch, nullptr, t, b, c);
      },
      &type, &data);
  if (rc != ERROR_SUCCESS) return rc;
  const std::string name = plat::ToAnsi(std::u16string_view(wname.data()));
  if (name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
  std::memcpy(lpValueName, name.c_str(), name.size() + 1);
  *lpcchValueName = static_cast<DWORD>(name.size());
  if (lpType) *lpType = type;
  return plat::CopyValueData(ToCallerBytes(type, data), lpData, lpcbData);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  // Key names are at most 255 characters; classes are read whole.
  std::vector<char16_t> wname(256, u'\0'), wclass(16384, u'\0');
  DWORD cch = static_cast<DWORD>(wname.size()), cch_class = static_cast<DWORD>(wclass.size());
  const LONG rc = RegEnumKeyExW(hKey, dwIndex, reinterpret_cast<LPWSTR>(wname.data()), &cch, nullptr,
                                lpClass ? reinterpret_cast<LPWSTR>(wclass.data()) : nullptr,
                                lpClass ? &cch_class : nullptr, lpftLastWriteTime);
  if (rc != ERROR_SUCCESS) return rc;
  // Each text and its NUL must fit, as in the wide call; the sizes become the lengths.
  auto copy = [](const std::string& text, LPSTR out, LPDWORD cch_out) -> LONG {
    if (text.size() + 1 > *cch_out) return ERROR_MORE_DATA;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *cch_out = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
  };
  if (LONG e = copy(plat::ToAnsi(std::u16string_view(wname.data(), cch)), lpName, lpcchName); e != ERROR_SUCCESS)
    return e;
  if (lpClass) return copy(plat::ToAnsi(std::u16string_view(wclass.data(), cch_class)), lpClass, lpcchClass);
  return ERROR_SUCCESS;
}
