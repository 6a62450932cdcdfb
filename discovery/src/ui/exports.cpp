// The exports of one discovery build (the flavour comes from DISC_FLAVOUR): the dialog runs
// one at a time per logon session (event "LaunchLD"), under the library's own module state so
// that templates and pictures come from the library itself.
#include <cstring>

#include "afx/afxwin.h"
#include "dialogs.h"
#include "discovery/exports.h"
#include "win/handleapi.h"
#include "win/synchapi.h"

namespace {

constexpr disc::Flavour kFlavour = disc::Flavour::DISC_FLAVOUR;

class CDiscoveryApp : public CWinApp {
 public:
  CDiscoveryApp() : CWinApp(nullptr) {}
};

CDiscoveryApp theApp;

#define DISC_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

std::int32_t RunDialog(std::int32_t code, const char* port_name) {
  HANDLE lock = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  if (!lock) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(lock);
    return 0;
  }
  {
    disc::CDiscoveryLocal dialog(kFlavour);
    dialog.m_code = code;
    if (port_name) std::memcpy(dialog.m_name, port_name, std::strlen(port_name) + 1);
    dialog.DoModal();
  }
  CloseHandle(lock);
  return 1;
}

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}

PLAT_EXPORT std::int32_t DoNetworkDiscovery(std::int32_t code) {
  DISC_STATE;
  if (!disc::AcceptsCode(kFlavour, code)) return 0;
  return RunDialog(code, nullptr);
}

PLAT_EXPORT std::int32_t DoNetworkDiscoveryFax(std::int32_t code, const char* port_name) {
  DISC_STATE;
  if (!disc::InfoOf(kFlavour).runs_fax_dialog) return 0;
  // The name becomes a registry value name in a 260-character field: a longer one, or none,
  // is refused before any window opens.
  if (!port_name || strnlen(port_name, disc::kPortNameField) >= disc::kPortNameField) return 0;
  return RunDialog(code, port_name);
}

PLAT_EXPORT std::int32_t DoNetworkDiscoveryInstaller(std::int32_t code) {
  DISC_STATE;
  if (!disc::InfoOf(kFlavour).runs_silent_search) return 1;
  disc::CDiscoveryLocal search(kFlavour);
  search.m_code = code;
  search.RunSilently();
  return 1;
}

PLAT_EXPORT std::int32_t DoNetworkDiscoveryDv() { return 1; }

PLAT_EXPORT DiscoveryPrinterAddress GetPrinterAddress(const char*) { return {"", 1}; }
