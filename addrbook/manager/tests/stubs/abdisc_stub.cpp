// A stand-in for the address-book discovery library: one discovery at a time in the session
// (the event "LaunchLD"); each call's caller code is recorded as "Caller" under the device
// hand-over key, as a finished dialog would leave its choice there.
#include <cstdint>

#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

PLAT_EXPORT std::int32_t DoNetworkDiscovery(std::int32_t caller) {
  HANDLE running = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  if (!running) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    return 0;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const DWORD code = static_cast<DWORD>(caller);
    RegSetValueExW(key, u"Caller", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), sizeof code);
    RegCloseKey(key);
  }
  CloseHandle(running);
  return 1;
}
