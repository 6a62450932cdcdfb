// The spooler's property-sheet, document-properties and print-query entry points of the
// driver, and the library's entry point.
#include "prndriver/sheets.h"
#include "win/libloaderapi.h"

#define PRNDRVUI_API extern "C" __attribute__((visibility("default")))

// Keeps the module handle for the library's later use.
PRNDRVUI_API BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: SetDriverModule(module); return TRUE;
    case DLL_PROCESS_DETACH:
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
