// The resource library of the fax driver. It exports nothing: its code is the class library's
// start-up with one application object, which lives from load to unload.
#include "afx/afxwin.h"

namespace {

class CFaxResApp : public CWinApp {
 public:
  CFaxResApp() : CWinApp(nullptr) {}
};

CFaxResApp theApp;

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}
