// A stand-in for the private database whose answers a test sets: under HKCU "Software\Test"
// the REG_DWORD values "GetContact" and "AddNewContact" are what those calls return (1 when
// missing; GetContact fills nothing); each AddNewContact call raises the value "Stores".
#include <cstdint>

#include "win/winreg.h"

namespace {

constexpr const char16_t* kKey = u"Software\\Test";

std::int32_t Value(const char16_t* name, std::int32_t missing) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return missing;
  DWORD v = 0, type = 0, size = sizeof v;
  const bool found = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
                     type == REG_DWORD;
  RegCloseKey(key);
  return found ? static_cast<std::int32_t>(v) : missing;
}

}  // namespace

PLAT_EXPORT std::int32_t Open(const char*, char) { return 1; }
PLAT_EXPORT void Close() {}
PLAT_EXPORT std::int32_t GetContact(void*) { return Value(u"GetContact", 1); }
PLAT_EXPORT std::int32_t AddNewContact(void*, std::int32_t, std::int32_t, const char*) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    const DWORD stores = static_cast<DWORD>(Value(u"Stores", 0) + 1);
    RegSetValueExW(key, u"Stores", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stores), sizeof stores);
    RegCloseKey(key);
  }
  return Value(u"AddNewContact", 1);
}
