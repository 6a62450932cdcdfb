// The export of the port page library: the installer's page, run modally under the library's
// own module state. The page object lives as long as the library (its local ports and the
// remembered combo box text outlive each call); its window is new at every call.
#include <cstdint>

#include "afx/afxwin.h"
#include "plat/codepage.h"
#include "port_page.h"

namespace {

class CPortSelectApp : public CWinApp {
 public:
  CPortSelectApp() : CWinApp(nullptr) {}
};

CPortSelectApp theApp;
portsel::CPortSelectionDlg thePage;

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}

// 1 Next (the port text stored), 2 Back, 0 Cancel or closed, -12 when the page cannot be shown.
PLAT_EXPORT std::int32_t fnLaunchSelectPort(std::int32_t back_enabled, std::int32_t cancel_enabled,
                                            std::int32_t caller_code, std::int32_t /*unused*/, const char* caption) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  thePage.m_backEnabled = back_enabled != 0;
  thePage.m_cancelEnabled = cancel_enabled != 0;
  thePage.m_callerCode = caller_code;
  thePage.m_caption = CString(plat::FromAnsi(caption ? caption : "").c_str());
  switch (thePage.DoModal()) {
    case IDOK: return 1;
    case 0: return 2;
    case IDCANCEL: return 0;
    default: return -12;
  }
}
