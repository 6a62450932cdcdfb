// The exports of "abviewer", loaded by name by the fax page and the automation server. Every
// text is ANSI.
#include <cstdint>

#include "afx/afxwin.h"
#include "win/libloaderapi.h"
#include "entry.h"
#include "window.h"

namespace {

class CAddressViewerApp : public CWinApp {
 public:
  CAddressViewerApp() : CWinApp(nullptr) {}
};

// MFC expects one global application object per module; its constructor ties it to the module
// state.
CAddressViewerApp theApp;
HINSTANCE g_instance = nullptr;

// Makes this library's MFC state current until the enclosing function returns. It must come before
// any MFC call in an export, or resources and window maps would be looked up in the calling
// program's state.
#define VIEWER_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

// The dialog is built inside the callback, so it exists only once OpenViewer's checks have passed.
// DoModal blocks, which keeps the mutex held while the window is open.
std::int32_t Open(const abviewer::OpenRequest& request) {
  return abviewer::OpenViewer(request, g_instance, [](HWND parent) {
    abviewer::CAddressViewerDlg window(parent ? CWnd::FromHandle(parent) : nullptr);
    window.DoModal();
  });
}

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return AfxDllMain(instance, reason, reserved);
}

PLAT_EXPORT std::int32_t OpenAddressViewer(const char* printer_name, std::int32_t max_destinations,
                                           const char* result_path) {
  VIEWER_STATE;
  // OpenViewer ignores the two zero flags for this kind.
  return Open({abviewer::EntryKind::kPlain, printer_name, max_destinations, result_path, 0, 0, nullptr});
}

PLAT_EXPORT std::int32_t OpenAddressViewerSuccess(const char* printer_name, std::int32_t max_destinations,
                                                  const char* result_path, std::int32_t fax_allowed,
                                                  std::int32_t mail_allowed, HWND parent) {
  VIEWER_STATE;
  return Open({abviewer::EntryKind::kWithFlags, printer_name, max_destinations, result_path, fax_allowed, mail_allowed,
               parent});
}

PLAT_EXPORT std::int32_t OpenAddressViewerNew(const char* printer_name, std::int32_t max_destinations,
                                              const char* result_path, std::int32_t fax_allowed,
                                              std::int32_t mail_allowed) {
  // The result is dropped: a printer name with a maximum of 401 gives -1 from the call but 1 to
  // this caller.
  OpenAddressViewerSuccess(printer_name, max_destinations, result_path, fax_allowed, mail_allowed, nullptr);
  return 1;
}
