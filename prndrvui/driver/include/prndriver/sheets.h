// The driver's property sheets and the device-mode handling without a user interface: the
// bodies of DrvDocumentPropertySheets, DrvDocumentProperties and DrvDevicePropertySheets, the
// registration of the pages with the common property-sheet service and the page table.
//
// Every sheet and every no-UI call works on its own CMediator; a sheet also owns a UIContext,
// kept in the service's UserData and in every page's lParam.
#pragma once

#include <array>
#include <cstdint>

#include "win/compstui.h"
#include "win/winddiui.h"
#include "win/winuser.h"

struct UIContext;
class CMediator;

// The module handle the library's entry point stored at process attach (null before).
HMODULE DriverModule();
void SetDriverModule(HMODULE module);

// ---- the page table

// One page of a sheet: its title string (resource library), its page index (0 Basic ...
// 7 Configuration) and its dialog procedure.
struct PageTableEntry {
  int32_t title_id = 0;  // 0 ends the table
  int page_index = -1;
  DLGPROC proc = nullptr;
};

// The pages of one sheet in tab order: the six document pages, Fonts, Configuration and the
// terminating entry. Each sheet arranges its own table, so sheets built at the same time on
// different threads never see each other's order.
struct PageTable {
  std::array<PageTableEntry, 9> entries{};
};

// The table in the default order: Basic, Finishing, Paper Handling, Image Quality, Effect,
// Others, Fonts, Configuration.
PageTable DefaultPageTable();
// Puts `start`'s page first (0 Basic, 1 Finishing, 2 Paper Handling, 3 Image Quality,
// 4 Effect, 5 Others) and returns 1; the order is remembered process-wide. Any other value
// gives the remembered order (the previous sheet's, initially the default) and returns 0.
int ArrangePageTable(PageTable& table, int start);

// ---- sheets

inline constexpr LONG kDevmodeTotalSize = 4088;

// Registers the pages of the context's sheet (document pages, or Fonts and Configuration for
// a device sheet) with the service; 1 when every page was added, 0 when the service refused
// one (Result of `info` is then 0 and the context's resource library is released).
int AddPropertyPages(UIContext* context, PROPSHEETUI_INFO* info);

// DrvDocumentPropertySheets: the size query, the no-UI call (no `info`) and the sheet's INIT,
// SET_RESULT and DESTROY.
LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam);
// INIT of a document sheet: its mediator and context, the checked output device mode and the
// pages. 0 on any failure (nothing of the attempt is kept).
LONG InitDocumentSheet(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* header);
// SET_RESULT of a document sheet: finalises the private part of the sheet's output device
// mode; 1, or 0 when the context, its device mode or the defaults block is missing.
LONG SetDocumentSheetResult(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* header);
void DestroyDocumentSheet(PROPSHEETUI_INFO* info);
// The document properties without a sheet: 1, or -1 when no mediator can be made.
LONG DocumentPropertiesNoUI(DOCUMENTPROPERTYHEADER* header);
// DrvDocumentProperties: the header for the no-UI call; the window is never used.
LONG DocumentProperties(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* out, DEVMODEW* in, DWORD mode);

// DrvDevicePropertySheets.
LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam);
LONG InitDeviceSheet(PROPSHEETUI_INFO* info, DEVICEPROPERTYHEADER* header);
LONG SetDeviceSheetResult(PROPSHEETUI_INFO* info);
void DestroyDeviceSheet(PROPSHEETUI_INFO* info);
// The network-port flag of a port name: "LPT..." and "COM..." 1 unless they end with ":",
// "FILE:" and "USB..." 0, any other port 1.
int16_t IsNetworkPortName(const WCHAR* port);

// The duplex value of the public part from DuplexMode and the orientation (PagesPerSheet 2, 6
// and 8 turn the sheet), then 3 for a booklet; a dmDuplex of 0 stays 0.
void ApplyDuplexFromMode(DEVMODEW* dm, const BYTE* private_part);
// True when the user's work folder of `printer` holds a "*.wmf" file.
bool HasWatermarkFiles(HANDLE printer);

// The default watermark list (None, the model's factory watermarks, the template) written into
// the user's work folder (prnpreview); 0 when nothing could be written.
int CreateDefaultWatermarkList(HANDLE printer, CMediator* mediator);
