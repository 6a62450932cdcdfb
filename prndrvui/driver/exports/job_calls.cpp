// The rendering kit's job calls, looked up by name by its plug-in.
#include "prndriver/job.h"

#define PRNDRVUI_API extern "C" __attribute__((visibility("default")))

PRNDRVUI_API int GuiStartJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record) {
  return StartJob(devmode, buffer, size, record);
}

PRNDRVUI_API int GuiStartSheet(DEVMODEW* devmode, BYTE* record) { return StartSheet(devmode, record); }

PRNDRVUI_API int GuiEndJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record) {
  return EndJob(devmode, buffer, size, record);
}
