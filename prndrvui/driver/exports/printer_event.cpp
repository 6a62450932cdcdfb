// The spooler's printer-event entry point of the driver.
#include "prndriver/printer.h"

#define PRNDRVUI_API extern "C" __attribute__((visibility("default")))

// Printer initialised (3), deleted (4), connection added (1) or deleted (2); other events
// need nothing and answer TRUE.
PRNDRVUI_API BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  return HandlePrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
}
