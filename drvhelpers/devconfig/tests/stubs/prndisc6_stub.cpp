// A stand-in for the printer flavour of discovery among a printer's driver files. One discovery
// at a time (the event "LaunchLD"); each call is logged as "<caller> <port>" to the file that
// DISCOVERY_STUB_LOG names, and the address that DISCOVERY_STUB_CHOICE names (none: the user
// cancelled) is stored under the per-user discovery key as the value named by the port, as
// the real dialog does when the user confirms a device.
#include <cstdlib>
#include <fstream>
#include <string>

#include "plat/codepage.h"
#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

PLAT_EXPORT int DoNetworkDiscoveryFax(int caller, const char* port) {
  HANDLE running = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  if (!running) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    return 0;
  }
  if (const char* log = std::getenv("DISCOVERY_STUB_LOG"))
    std::ofstream(log, std::ios::app) << caller << " " << (port ? port : "") << "\n";
  const char* choice = std::getenv("DISCOVERY_STUB_CHOICE");
  HKEY key = nullptr;
  if (choice && *choice &&
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const std::u16string value = plat::FromAnsi(choice);
    RegSetValueExW(key, plat::FromAnsi(port ? port : "").c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
  }
  CloseHandle(running);
  return 1;
}
