// A stand-in for the address-book discovery library: one discovery at a time in the session
// (the event "LaunchLD"); each call's caller code is recorded as "Caller" under the device
// hand-over key, as a finished dialog would leave its choice there, with the device choice
// a test prepared.
#include <cstdint>
#include <utility>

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
    // A choice the test prepared ("Stub Selected IP", "Stub Selected Name") becomes the
    // discovery's choice, as the dialog's OK leaves it.
    for (const auto& [from, to] : {std::pair{u"Stub Selected IP", u"Last Selected IP"},
                                   std::pair{u"Stub Selected Name", u"Last Selected Name"}}) {
      char16_t value[256] = {};
      DWORD type = 0, size = sizeof value - sizeof(char16_t);
      if (RegQueryValueExW(key, from, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
          type == REG_SZ)
        RegSetValueExW(key, to, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size);
    }
    RegCloseKey(key);
  }
  CloseHandle(running);
  return 1;
}
