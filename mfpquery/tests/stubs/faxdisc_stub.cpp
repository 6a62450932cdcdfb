// A stand-in for the fax discovery library: one discovery at a time in the session (the event
// "LaunchLD"), and the address it "found" stored under the per-user discovery key as a value
// named by the name text, as the real dialog does.
#include <string>

#include "plat/codepage.h"
#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

PLAT_EXPORT int DoNetworkDiscoveryFax(int caller, const char* name) {
  HANDLE running = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  if (!running) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    return 0;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const std::u16string value = u"10.9.8." + plat::FromAnsi(std::to_string(caller));
    RegSetValueExW(key, plat::FromAnsi(name ? name : "").c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
  }
  CloseHandle(running);
  return 1;
}
