// A stand-in for the private database whose reads find no memory: Open and Close work,
// GetContact answers -8 and fills nothing, and a store is recorded as the registry value
// "Stored" under HKCU "Software\Test" (nothing should reach it).
#include <cstdint>

#include "win/winreg.h"

PLAT_EXPORT std::int32_t Open(const char*, char) { return 1; }
PLAT_EXPORT void Close() {}
PLAT_EXPORT std::int32_t GetContact(void*) { return -8; }
PLAT_EXPORT std::int32_t AddNewContact(void*, std::int32_t, std::int32_t, const char*) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    const DWORD one = 1;
    RegSetValueExW(key, u"Stored", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
  return 1;
}
