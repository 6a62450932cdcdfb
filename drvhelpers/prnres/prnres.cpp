// The resource library of the printer driver's user interface. It exports nothing: its code is
// the class library's start-up with one application object, which lives from load to unload.
#include "afx/afxwin.h"

namespace {

class CPrnResApp : public CWinApp {
 public:
  CPrnResApp() : CWinApp(nullptr) {}
};

CPrnResApp theApp;

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}
