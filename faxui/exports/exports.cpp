// The fax driver's exported entry points and the library's entry point.
#include "afx/afxwin.h"
#include "faxdriver.h"
#include "job.h"
#include "sheet.h"
#include "win/compstui.h"
#include "win/libloaderapi.h"

// Hands the calls of the print system to the implementations in namespace fax and returns their
// results unchanged, leaving out the arguments those functions do not take. The entry points
// without an implementation of their own answer with a constant. The C linkage in the macro keeps
// the exported names unmangled, so a caller can look them up by name, and the default visibility
// exports them from the library.
#define FAXUI_API extern "C" __attribute__((visibility("default")))

namespace {

// The library's one application object; it adds nothing to the class library's application.
class CFaxUIApp : public CWinApp {
 public:
  CFaxUIApp() : CWinApp(nullptr) {}
};

CFaxUIApp theApp;

}  // namespace

// Process attach and detach go through the class library's own start-up and shut-down. Thread
// notifications are accepted without entering it, and an unknown reason is refused with FALSE.
FAXUI_API BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
    case DLL_PROCESS_DETACH: AfxDllMain(module, reason, reserved); return TRUE;
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH: return TRUE;
    default: return FALSE;
  }
}

FAXUI_API LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM param) {
  return fax::DocumentPropertySheets(info, param);
}

FAXUI_API LONG DrvDocumentProperties(HWND, HANDLE printer, LPWSTR device_name, PDEVMODEW out, PDEVMODEW in,
                                     DWORD mode) {
  return fax::DocumentProperties(printer, device_name, out, in, mode);
}

FAXUI_API LONG DrvAdvancedDocumentProperties(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW) { return 10; }

FAXUI_API BOOL DrvConvertDevMode(LPWSTR printer_name, PDEVMODEW in, PDEVMODEW out, LONG* size, DWORD mode) {
  return fax::ConvertDevMode(printer_name, in, out, size, mode);
}

FAXUI_API DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR, WORD capability, void* output, PDEVMODEW) {
  return fax::DeviceCapabilities(printer, capability, output);
}

FAXUI_API LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM param) {
  return fax::DevicePropertySheets(info, param);
}

FAXUI_API BOOL DrvPrinterEvent(LPWSTR printer_name, INT event, DWORD, LPARAM) {
  return fax::PrinterEvent(printer_name, event);
}

FAXUI_API BOOL DrvUpgradePrinter(DWORD, LPBYTE) { return TRUE; }

// Every job may print.
FAXUI_API BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO) { return TRUE; }

FAXUI_API int GuiStartJob(DEVMODEW* devmode, char* text, int* size, BYTE* record) {
  return fax::StartFaxJob(devmode, text, size, record);
}
