/*
 * Fills a zeroed document property header from its arguments; cbOut follows the input's dmSize
 * only when DM_IN_BUFFER comes with an input.
 */
#include "drvbase/properties.h"

DOCUMENTPROPERTYHEADER MakeDocumentPropertyHeader(HANDLE printer, LPWSTR device_name, DEVMODEW* out, DEVMODEW* in,
                                                  DWORD mode) {
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = printer;
  h.pszPrinterName = device_name;
  h.pdmIn = in;
  h.pdmOut = out;
  h.cbOut = (mode & DM_IN_BUFFER) && in ? in->dmSize : sizeof(DEVMODEW);
  h.fMode = mode;
  return h;
}
