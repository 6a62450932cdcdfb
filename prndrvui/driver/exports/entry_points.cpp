// The spooler's property-sheet, document-properties and print-query entry points of the
// driver, the library's entry point and its class-library application.
#include "afx/afxwin.h"
#include "prndriver/sheets.h"
#include "prnpages/register.h"
#include "prnpreview/register.h"
#include "win/libloaderapi.h"

#define PRNDRVUI_API extern "C" __attribute__((visibility("default")))

namespace {

// The library's one application object, made when the library is loaded and gone when it is
// unloaded; it adds nothing to the class library's application.
class CPd_UIApp : public CWinApp {
 public:
  CPd_UIApp() : CWinApp(nullptr) {}
};

CPd_UIApp theApp;

}  // namespace

// Keeps the module handle for the library's later use and binds the application to it.
PRNDRVUI_API BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      SetDriverModule(module);
      AfxDllMain(module, reason, reserved);
      RegisterPropertyPages();
      RegisterPreviewPanels();
      return TRUE;
    case DLL_PROCESS_DETACH: AfxDllMain(module, reason, reserved); return TRUE;
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH: return TRUE;
    default: return FALSE;
  }
}

PRNDRVUI_API LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return DocumentPropertySheets(pPSUIInfo, lParam);
}

PRNDRVUI_API LONG DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                        PDEVMODEW pdmInput, DWORD fMode) {
  return DocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
}

// The advanced document properties are not offered separately.
PRNDRVUI_API LONG DrvAdvancedDocumentProperties(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW) { return 10; }

PRNDRVUI_API LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return DevicePropertySheets(pPSUIInfo, lParam);
}

// Every job may print.
PRNDRVUI_API BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO) { return TRUE; }

PRNDRVUI_API BOOL DrvUpgradePrinter(DWORD, LPBYTE) { return TRUE; }
