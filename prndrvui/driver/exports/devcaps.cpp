// The spooler's device-capability and device-mode conversion entry points of the driver.
#include "prndriver/devcaps.h"

// Passes both calls on unchanged; C linkage and default visibility keep the exported names
// unmangled and visible to a lookup by name.
#define PRNDRVUI_API extern "C" __attribute__((visibility("default")))

PRNDRVUI_API DWORD DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                         PDEVMODEW pDevMode) {
  return DeviceCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
}

PRNDRVUI_API BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                    DWORD fMode) {
  // FALSE need not mean failure: a size query also gives it, with ERROR_INSUFFICIENT_BUFFER.
  return ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}
