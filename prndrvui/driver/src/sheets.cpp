// The document and device property sheets and the document properties without a sheet.
#include "prndriver/sheets.h"

#include <cstring>
#include <memory>
#include <new>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/pages.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "drvbase/properties.h"
#include "drvbase/xpi.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"

namespace {

// Null until SetDriverModule has stored the module handle.
HMODULE g_module = nullptr;

// A mediator initialised for `printer`, or null when memory is short.
std::unique_ptr<CMediator> MakeMediator(HANDLE printer) {
  std::unique_ptr<CMediator> m(new (std::nothrow) CMediator(&DriverMediatorServices()));
  if (m) m->Init(printer);
  return m;
}

// With a sheet the header comes through the service's lParamInit; in a direct call, which has no
// info, lparam itself is the header.
DOCUMENTPROPERTYHEADER* DocumentHeader(PROPSHEETUI_INFO* info, LPARAM lparam) {
  return reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : lparam);
}

// True when the device mode's own sizes say it holds a whole public and private part (only
// then are 4,088 bytes read from it).
bool HoldsWholeDevmode(const DEVMODEW* dm) { return dm && std::size_t(dm->dmSize) + dm->dmDriverExtra >= kDevmodeSize; }

// The printer's device mode, or the default for it, into the empty `d`; false when the
// printer's information could not be read, so that nothing was written.
bool ReadPrinterDevmode(HANDLE printer, DevmodeBuffer& d, CMediator* m) {
  // A non-zero size is the only sign of success here, so a size left in the buffer from earlier
  // use would pass for a device mode just read.
  GetCurrentOrDefaultDevmode(printer, d.Public(), d.PrivateBytes(), m);
  return d.Public()->dmSize != 0;
}

// Copies kDevmodeSize bytes without looking at either side's sizes, so callers first make sure
// that both buffers hold a whole device mode.
void CopyDevmode(DEVMODEW* out, const void* in) { std::memcpy(out, in, kDevmodeSize); }

// The output device mode's papers: the output paper, the public paper, the covers and the
// insert paper get their dimensions.
void FillPaperDimensions(DEVMODEW* dm, PrivateDevmode pd, CMediator* m) {
  // Modes 0 and 1 measure the output paper and mode 2 the public paper; in another mode the output
  // dimensions stay as they are. The current values go into the lookup as its starting values.
  SHORT w = 0, l = 0;
  const int mode = pd.OutputSizeMode();
  if (mode == 0 || mode == 1 || mode == 2) {
    w = pd.OutputPaperWidth();
    l = pd.OutputPaperLength();
    GetPaperDimensions(mode == 2 ? dm->dmPaperSize : pd.OutputPaperSize(), &w, &l, m);
    pd.OutputPaperWidth() = w;
    pd.OutputPaperLength() = l;
  }
  GetPaperDimensions(dm->dmPaperSize, &dm->dmPaperWidth, &dm->dmPaperLength, m);
  // The fields are passed by value and assigned to, so the accessors must return objects that
  // write through to the device mode; plain values would change only the copies. The lookup works
  // on real SHORT variables because it takes pointers.
  auto fill = [m](auto paper, auto width, auto length) {
    SHORT pw = width, pl = length;
    GetPaperDimensions(paper, &pw, &pl, m);
    width = pw;
    length = pl;
  };
  fill(pd.FrontCoverPaper(), pd.FrontCoverWidth(), pd.FrontCoverLength());
  fill(pd.BackCoverPaper(), pd.BackCoverWidth(), pd.BackCoverLength());
  fill(pd.InterleavePaper(), pd.InterleaveWidth(), pd.InterleaveLength());
  fill(pd.InsertPaper(), pd.InsertPaperWidth(), pd.InsertPaperLength());
}

// Duplex printing moves the first inserted sheet off page 1: the insert table moves up one
// entry, up to and including its end entry (page 0); a full table gets an end entry last.
void DropFirstInsertForDuplex(PrivateDevmode pd) {
  // With duplex mode 1, the pages 1, 4, 9, 0 become 4, 9, 0. The four arrays move together, since
  // one index across them describes one insert. Only the first entry is tested for page 1.
  const int mode = static_cast<int>(pd.DuplexMode());
  if ((mode != 1 && mode != 2) || pd.InsertPage()[0] != 1) return;
  constexpr std::size_t n = 50;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    pd.InsertPage()[i] = pd.InsertPage()[i + 1];
    pd.InsertKind()[i] = pd.InsertKind()[i + 1];
    pd.InsertSource()[i] = pd.InsertSource()[i + 1];
    pd.InsertMedia()[i] = pd.InsertMedia()[i + 1];
    // The end entry has just been copied with its other three values, so the entries behind it
    // need no move.
    if (pd.InsertPage()[i] == 0) return;
  }
  // Reached only when entries 1 to 49 held no end entry. After the move the last two entries are
  // equal, and the last one becomes the end.
  pd.InsertPage()[n - 1] = 0;
  pd.InsertKind()[n - 1] = 0;
  pd.InsertSource()[n - 1] = 265;
  pd.InsertMedia()[n - 1] = 1;
}

// Covers that take the job's paper or are printed on no paper of their own lose their paper.
void ClearJobPaperCovers(PrivateDevmode pd) {
  // Kind 0 is left alone whatever its source. Kind 2 loses its paper under any source, other kinds
  // only under source 265 or 259: kind 1 with source 265 ends as paper -1 with a size of 0 by 0.
  auto clear = [](auto kind, auto source, auto paper, auto width, auto length) {
    if (kind == 0) return;
    if (source == 265 || source == 259 || kind == 2) {
      paper = static_cast<int16_t>(-1);
      width = static_cast<int16_t>(0);
      length = static_cast<int16_t>(0);
    }
  };
  clear(pd.FrontCoverKind(), pd.FrontCoverSource(), pd.FrontCoverPaper(), pd.FrontCoverWidth(), pd.FrontCoverLength());
  clear(pd.BackCoverKind(), pd.BackCoverSource(), pd.BackCoverPaper(), pd.BackCoverWidth(), pd.BackCoverLength());
  clear(pd.InterleaveKind(), pd.InterleaveSource(), pd.InterleavePaper(), pd.InterleaveWidth(), pd.InterleaveLength());
}

// Without a mediator or a data layer the answer is no, so callers then take the path without
// colour.
bool IsColourModel(CMediator* m) {
  return m && m->GetDataLayer() && m->GetDataLayer()->GetCapabilityInfo().colour == 1;
}

// A watermark file of a device mode opens only inside the user's work folder: a device mode
// from outside never makes the driver open another path.
bool WatermarkFileOpens(HANDLE printer, const std::u16string& path) {
  WCHAR folder[260] = {};
  if (path.empty() || !GetUserWorkFolder(folder, printer)) return false;
  if (!IsDirectlyInFolder(path, plat::U16View(folder))) return false;
  // The file is opened for reading only to learn whether it can be, and is closed at once.
  // OPEN_EXISTING keeps the test from creating a file that is not there.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// A failure gives -1, kept apart from a real count of 0, so that the caller can leave the stored
// font count unchanged.
int XpiFontCount(HANDLE printer) {
  HANDLE f = OpenXpiFile(printer);
  if (f == INVALID_HANDLE_VALUE) return -1;
  std::unique_ptr<XpiDescription> d = ReadXpiDescription(f);
  CloseHandle(f);
  return d ? d->font_count() : -1;
}

// Steps of the no-UI output after the source is copied to `out`.
void FinishNoUIOutput(HANDLE printer, DEVMODEW* out, CMediator* m) {
  // The private part is edited in place, right behind a public part of kPublicDevmodeSize bytes,
  // so `out` must hold a whole device mode.
  PrivateDevmode pd(reinterpret_cast<BYTE*>(out) + kPublicDevmodeSize);
  RepairPublicDevmode(out, m);
  const DEVMODEW* def = DriverDefaults(m) ? DriverDefaults(m)->devmode.Public() : nullptr;
  constexpr DWORD kColourFields = DM_COLOR | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE;
  // The private colour flag, the public field bits and the colour values are set together, so that
  // both parts agree with the model. Without colour, whatever the source asked for is replaced by
  // the driver's default colour and zeros.
  if (IsColourModel(m)) {
    pd.ColourModel() = 1;
    out->dmFields |= kColourFields;
    if (out->dmColor == 0 && def) out->dmColor = def->dmColor;
  } else {
    pd.ColourModel() = 0;
    out->dmFields &= ~kColourFields;
    if (def) out->dmColor = def->dmColor;
    out->dmICMMethod = 0;
    out->dmICMIntent = 0;
    for (std::size_t i = 0; i < 12; ++i) pd.ColourBalance()[i] = 0;
  }
  // Any one of these three bits requires the file. If it does not open, the whole flag word goes,
  // not just the bit: 0x21 becomes 0.
  const std::uint32_t wm = pd.WatermarkFlags();
  if ((wm & (4 | 0x20 | 0x40)) && !WatermarkFileOpens(printer, pd.WatermarkFile().Get())) {
    pd.WatermarkFlags() = 0;
    pd.WatermarkFile().Clear();
    pd.WatermarkIndex() = 0;
  }
  // The private resolution decides: both public values are overwritten with it, whatever the
  // caller put there.
  out->dmPrintQuality = static_cast<SHORT>(pd.Resolution());
  out->dmYResolution = static_cast<SHORT>(pd.Resolution());
  out->dmFields |= DM_DUPLEX;
  std::unique_ptr<DeviceInfoBlock> info = LoadDeviceInfo(printer, m);
  // Without stored device information the font fields keep what the source had. Option 0 gives no
  // device fonts, 3 gives none and the value 0x7FFF, and any other takes the count from the XPI
  // file if that can be read.
  if (info) {
    pd.FontOptionValue() = 0;
    const int option = info->info.TrueTypeOption;
    if (option == 0) {
      pd.DeviceFontCount() = 0;
    } else if (option == 3) {
      pd.DeviceFontCount() = 0;
      pd.FontOptionValue() = 0x7FFF;
    } else if (int n = XpiFontCount(printer); n >= 0) {
      pd.DeviceFontCount() = static_cast<std::uint32_t>(n);
    }
  }
  // Paper sizes 119 to 255 are replaced by the default first, so that the steps below look up the
  // dimensions of the new size.
  if (out->dmPaperSize >= 119 && out->dmPaperSize <= 255) out->dmPaperSize = static_cast<SHORT>(GetDefaultPaperSize(m));
  // Size 256 brings its own dimensions and keeps them when both are set. With 2100 by 0 it gives
  // way to the default paper and that paper's dimensions.
  if (out->dmPaperSize == 256 && (out->dmPaperWidth == 0 || out->dmPaperLength == 0)) {
    out->dmPaperSize = static_cast<SHORT>(GetDefaultPaperSize(m));
    GetPaperDimensions(out->dmPaperSize, &out->dmPaperWidth, &out->dmPaperLength, m);
  } else if (out->dmPaperSize != 256) {
    GetPaperDimensions(out->dmPaperSize, &out->dmPaperWidth, &out->dmPaperLength, m);
  }
  // Done after the public paper is settled, because these modes take over its final dimensions.
  if (pd.OutputSizeMode() == 0 || pd.OutputSizeMode() == 2) {
    pd.OutputPaperWidth() = out->dmPaperWidth;
    pd.OutputPaperLength() = out->dmPaperLength;
  }
  ApplyDuplexFromMode(out, pd.data());
  if (info && info->info.OverrideSource == 1) out->dmDefaultSource = pd.PaperSource();
  // The checksum comes after the last write to the private part; a private field changed below
  // this line would not be covered by it.
  UpdatePrivateChecksum(pd.data());
}

// A context that belongs to a sheet: the printer name and the service's handle and callback.
void MarkSheetContext(UIContext* c, const PROPSHEETUI_INFO* info, LPCWSTR printer_name) {
  // The info must not be null, and this must run before AddPropertyPages, which adds the pages
  // through the handle and callback stored here.
  c->IsPropertySheet = 1;
  if (printer_name) {
    std::u16string_view name = plat::U16View(printer_name);
    if (name.size() > 259) name = name.substr(0, 259);
    // No terminator is copied, so the name array must already be zero behind the copied
    // characters. A name of 300 characters is cut to 259.
    std::memcpy(c->PrinterName, name.data(), name.size() * sizeof(WCHAR));
  }
  c->ComPropSheet = info->hComPropSheet;
  c->ComPropSheetFunction = reinterpret_cast<void*>(info->pfnComPropSheet);
}

// Frees what a failed INIT made before the service took the context.
void DropContext(UIContext* context, CMediator* mediator) {
  // The context holds a pointer to the mediator, so it goes first. The mediator must no longer be
  // owned by a smart pointer, which is why the INIT functions pass m.release().
  FreeUIContext(context);
  delete mediator;
}

}  // namespace

HMODULE DriverModule() { return g_module; }

// The group knows its window before AttachDialog runs. A tab without a group, or a context without
// a mediator, is passed over silently.
void AttachTabObservers(UIContext* c, int tab_id, HWND tab) {
  CObserverGroup* group = c && c->Mediator ? c->Mediator->GetObserverGroup(tab_id) : nullptr;
  if (!group) return;
  group->page_window = tab;
  c->Mediator->AttachDialog(tab_id, tab);
}
// Gives the group's own result, or -1 when there is no group to take the command.
int RouteTabCommand(UIContext* c, int tab_id, WPARAM wparam, LPARAM lparam) {
  CObserverGroup* group = c && c->Mediator ? c->Mediator->GetObserverGroup(tab_id) : nullptr;
  return group ? group->OnCommand(wparam, lparam) : -1;
}
void AttachContextToHandlers(UIContext* c) {
  if (c && c->Mediator) c->Mediator->AttachContext(c);
}
void SetDriverModule(HMODULE module) { g_module = module; }

// Turns the private duplex mode into the public value for the orientation of the finished sheet.
// Portrait with 2 pages per sheet counts as landscape, so mode 1 gives 3 (horizontal) where a
// single portrait page gives 2 (vertical). The turn is local: dmOrientation itself does not
// change.
void ApplyDuplexFromMode(DEVMODEW* dm, const BYTE* private_part) {
  ConstPrivateDevmode pd(private_part);
  int orientation = dm->dmOrientation;
  const int pages = pd.PagesPerSheet();
  if (pages == 2 || pages == 6 || pages == 8) orientation = orientation == 1 ? 2 : 1;
  // A dmDuplex of 0 stays 0 through both steps, so neither the mode nor the booklet brings in a
  // value.
  if (dm->dmDuplex != 0) {
    const std::uint32_t mode = pd.DuplexMode();
    static constexpr SHORT kPortrait[3] = {1, 2, 3}, kLandscape[3] = {1, 3, 2};
    // The check also bounds the table index: a mode above 2 leaves dmDuplex as it was.
    if (mode <= 2) dm->dmDuplex = orientation == 1 ? kPortrait[mode] : kLandscape[mode];
  }
  // A booklet overrides the table, so this has to come after it.
  if (dm->dmDuplex != 0 && pd.BookletMode() != 0) dm->dmDuplex = 3;
}

bool HasWatermarkFiles(HANDLE printer) {
  WCHAR folder[260] = {};
  if (!GetUserWorkFolder(folder, printer)) return false;
  std::u16string pattern = std::u16string(plat::U16View(folder)) + u"\\*.wmf";
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// "LPT1:" gives 0 but "LPT1" without its colon gives 1; "FILE:" and "USB001" give 0. Anything
// else, including a null or empty name, counts as a network port. The comparison is
// case-sensitive.
int16_t IsNetworkPortName(const WCHAR* port) {
  const std::u16string_view p = port ? plat::U16View(port) : std::u16string_view();
  if (p.rfind(u"LPT", 0) == 0 || p.rfind(u"COM", 0) == 0) return p.back() != u':' ? 1 : 0;
  if (p == u"FILE:" || p.rfind(u"USB", 0) == 0) return 0;
  return 1;
}

// ---- page registration

int AddPropertyPages(UIContext* c, PROPSHEETUI_INFO* info) {
  PrivateDevmode pd(c->PrivateDevmode);
  // A name already in the device mode is kept; only an empty one is filled in, with at most 31
  // characters.
  if (pd.DriverName().Get().empty()) {
    WCHAR driver[32] = {};
    GetPrinterDriverName(c->Printer, driver);
    pd.DriverName().Set(plat::U16View(driver), 31);
  }
  // From here the service's UserData leads to the context, and the DESTROY handling frees it. That
  // holds for the failure return below too, which does not free the context itself.
  info->UserData = reinterpret_cast<ULONG_PTR>(c);
  info->Result = 1;
  c->Mediator->AttachContext(c);
  PageTable table;
  ArrangePageTable(table, pd.StartPage());
  auto add = reinterpret_cast<PFNCOMPROPSHEET>(c->ComPropSheetFunction);
  for (const PageTableEntry& e : table.entries) {
    // An entry without a title ends the table; the entries behind it are not looked at.
    if (e.title_id == 0) break;
    // Both sheets share one table: page indexes 0 to 5 belong to the document sheet and 6 upwards
    // to the device sheet.
    const bool device_page = e.page_index >= 6;
    if (device_page != (c->IsDeviceSheet != 0)) continue;
    // The title is loaded into the context, not a local buffer, so that the text pszTitle points
    // to outlives this loop.
    LoadResourceString(c->PageTitles[e.page_index], static_cast<UINT>(e.title_id), nullptr, c);
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_USETITLE | PSP_HASHELP;
    page.hInstance = c->ResourceLibrary;
    const WORD id = e.page_index == 3 ? kEffectPageTemplate : e.page_index == 5 ? kOthersPageTemplate : kPageTemplate;
    page.pszTemplate = MAKEINTRESOURCEW(id);
    page.pszTitle = c->PageTitles[e.page_index];
    page.pfnDlgProc = e.proc;
    page.lParam = reinterpret_cast<LPARAM>(c);
    // Without a callback the handle is 0, which takes the same failure path as a page the service
    // refuses.
    const LONG_PTR handle =
        add ? add(c->ComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0) : 0;
    // Stored by page index, not by position in the table, since ArrangePageTable is given a start
    // page and the two may differ.
    c->PageHandles[static_cast<std::size_t>(e.page_index)] = reinterpret_cast<HANDLE>(handle);
    if (!handle) {
      info->Result = 0;
      // The context owns the library: released here once, and never again by FreeUIContext.
      if (c->ResourceLibrary) FreeLibrary(c->ResourceLibrary);
      c->ResourceLibrary = nullptr;
      return 0;
    }
  }
  return 1;
}

// ---- document sheet

LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam) {
  DOCUMENTPROPERTYHEADER* header = DocumentHeader(info, lparam);
  if (info && info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) info->Flags &= static_cast<WORD>(~2u);
  // A size query is answered before the reason is looked at: mode 0 or no output buffer gets the
  // needed size, both in cbOut and as the result.
  if (header && (header->fMode == 0 || !header->pdmOut)) {
    header->cbOut = kDevmodeTotalSize;
    return kDevmodeTotalSize;
  }
  // Without the property sheet service no sheet can be shown, so even a mode with DM_PROMPT takes
  // the path without one. With neither info nor header the result is -1.
  if (!info) return header ? DocumentPropertiesNoUI(header) : -1;
  // No sheet is wanted here, but a DESTROY must still free a context that UserData may hold.
  if (!header || !(header->fMode & DM_PROMPT)) {
    if (info->Reason == PROPSHEETUI_REASON_DESTROY) DestroyDocumentSheet(info);
    return 1;
  }
  LONG r = 1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: r = InitDocumentSheet(info, header); break;
    case PROPSHEETUI_REASON_DESTROY: DestroyDocumentSheet(info); break;
    case PROPSHEETUI_REASON_SET_RESULT: r = SetDocumentSheetResult(info, header); break;
    default: break;
  }
  info->Result = static_cast<ULONG_PTR>(r);
  return r;
}

LONG InitDocumentSheet(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* h) {
  // The sheet writes a whole device mode into pdmOut, now and at SET_RESULT: a buffer declared
  // smaller gets no sheet and no byte.
  if (h->cbOut < kDevmodeSize) return 0;
  std::unique_ptr<CMediator> m = MakeMediator(h->hPrinter);
  if (!m) return 0;
  // 2, 3: the source into pdmOut. An input too small for a whole device mode is never read
  // past its end: the printer's device mode takes its place.
  DevmodeBuffer current;
  // Decided once and used three times: it chooses the first source, guards the read of pdmIn, and
  // says whether there is an input to check below.
  const bool from_input = HoldsWholeDevmode(h->pdmIn);
  // Printer information that cannot be read gives no device mode: no sheet over an empty one.
  if (!from_input && !ReadPrinterDevmode(h->hPrinter, current, m.get())) return 0;
  CopyDevmode(h->pdmOut, from_input ? static_cast<const void*>(h->pdmIn) : current.bytes.data());
  if (!HasWatermarkFiles(h->hPrinter)) CreateDefaultWatermarkList(h->hPrinter, m.get());
  BYTE* out_private = reinterpret_cast<BYTE*>(h->pdmOut) + kPublicDevmodeSize;
  // The context works directly in the caller's output buffer, so pdmOut must live as long as the
  // sheet. The copy further down therefore reaches the context without its being made again.
  UIContext* c = CreateUIContext(h->hPrinter, h->hPrinter, h->pdmOut, out_private, m.get());
  if (!c) return 0;
  c->Printer = h->hPrinter;
  // 6: checks on a copy of the input; the caller's buffer is not changed.
  if (from_input) {
    DevmodeBuffer in;
    CopyDevmode(in.Public(), h->pdmIn);
    // A bad public part discards the whole input for the printer's device mode. A bad private part
    // alone is replaced by itself, so the caller's public settings survive.
    if (!ValidatePublicDevmode(in.Public(), m.get())) {
      GetCurrentOrDefaultDevmode(h->hPrinter, in.Public(), in.PrivateBytes(), m.get());
    } else if (!ValidatePrivateDevmode(h->hPrinter, in.PrivateBytes())) {
      DevmodeBuffer def;
      GetCurrentOrDefaultDevmode(h->hPrinter, def.Public(), def.PrivateBytes(), m.get());
      std::memcpy(in.PrivateBytes(), def.PrivateBytes(), kPrivateDevmodeSize);
    }
    CopyDevmode(h->pdmOut, in.bytes.data());
  }
  // Copies outside 1 to 999 become 1, such as 0 or 1000. This comes before LoadFromDevmode, so the
  // mediator starts from the corrected count.
  if (h->pdmOut->dmCopies < 1 || h->pdmOut->dmCopies > 999) h->pdmOut->dmCopies = 1;
  m->LoadFromDevmode(c);
  // Page titles and templates come from this library, so without it there is no sheet, and
  // everything made so far is freed here.
  if (!c->ResourceLibrary) {
    DropContext(c, m.release());
    return 0;
  }
  MarkSheetContext(c, info, h->pszPrinterName);
  // Here this is the caller's buffer, which DestroyDocumentSheet does not free. The device sheet
  // stores a buffer of its own in the same field.
  c->SheetDevmode = h->pdmOut;
  m.release();  // the context's mediator from here on, destroyed with the sheet
  return AddPropertyPages(c, info);
}

LONG SetDocumentSheetResult(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* h) {
  auto* c = reinterpret_cast<UIContext*>(info->UserData);
  if (!h || !c || !c->SheetDevmode || !c->PublicDevmode || !c->PrivateDevmode || !c->Mediator ||
      !c->Mediator->GetDefaults())
    return 0;
  DEVMODEW* dm = c->PublicDevmode;
  PrivateDevmode pd(c->PrivateDevmode);
  // The whole area is zeroed before the prefix is written, so no bytes of an earlier job header
  // remain behind it.
  std::memset(pd.JobHeaderArea().data(), 0, pd.JobHeaderArea().size());
  WritePjlAreaPrefix(pd.JobHeaderArea().data());
  FillPaperDimensions(dm, pd, c->Mediator);
  // Duplex by orientation, then the booklet's (no later step changes either).
  ApplyDuplexFromMode(dm, pd.data());
  DropFirstInsertForDuplex(pd);
  pd.PagesPerSheetCopy() = static_cast<int16_t>(pd.PagesPerSheet() & 0xFFFF);
  // Overlay mode 4 needs a file name: without one the mode falls back to 0 and the name becomes
  // "#".
  if (pd.OverlayMode() != 0) {
    pd.OverlayBufferSize() = 1024;
    if (pd.OverlayMode() == 4 && pd.OverlayFile().Get().empty()) {
      pd.OverlayMode() = 0;
      pd.OverlayFile().Set(u"#");
    }
  } else {
    pd.OverlayBufferSize() = 0;
  }
  pd.KitPresetA() = -100;
  pd.KitPresetB() = -100;
  dm->dmICMMethod = 1;
  pd.ColourModel() = IsColourModel(c->Mediator) ? 1 : 0;
  // Has to follow FillPaperDimensions, which writes cover sizes and would otherwise run over the
  // zeros set here.
  ClearJobPaperCovers(pd);
  UpdatePrivateChecksum(pd.data());
  return 1;
}

// UserData is cleared so that a second DESTROY finds nothing to free. The mediator pointer is read
// out first, because the context that holds it is freed before it.
void DestroyDocumentSheet(PROPSHEETUI_INFO* info) {
  auto* c = info ? reinterpret_cast<UIContext*>(info->UserData) : nullptr;
  if (!c) return;
  CMediator* m = c->Mediator;
  info->UserData = 0;
  DropContext(c, m);
}

LONG DocumentPropertiesNoUI(DOCUMENTPROPERTYHEADER* h) {
  if (!h->hPrinter) return 1;
  std::unique_ptr<CMediator> m = MakeMediator(h->hPrinter);
  if (!m) return -1;
  DevmodeBuffer source;
  // Says whether `source` holds a device mode fit to hand out. It stays false for a cbOut that is
  // too small or a DM_MODIFY input that is not whole; the output is then left untouched and the
  // result is still 1.
  bool chosen = false;
  if (h->cbOut >= kDevmodeSize) {
    if ((h->fMode & DM_MODIFY) && h->pdmIn) {
      if (HoldsWholeDevmode(h->pdmIn)) {
        CopyDevmode(source.Public(), h->pdmIn);
        if (!ValidatePublicDevmode(source.Public(), m.get())) {
          GetCurrentOrDefaultDevmode(h->hPrinter, source.Public(), source.PrivateBytes(), m.get());
        } else if (!ValidatePrivateDevmode(h->hPrinter, source.PrivateBytes())) {
          DevmodeBuffer def;
          GetCurrentOrDefaultDevmode(h->hPrinter, def.Public(), def.PrivateBytes(), m.get());
          std::memcpy(source.PrivateBytes(), def.PrivateBytes(), kPrivateDevmodeSize);
        } else {
          // The driver name is checked only when both parts were valid, as no part has then been
          // replaced by the printer's own.
          CheckDevmodeDriverName(h->hPrinter, source.Public(), source.PrivateBytes());
        }
        chosen = true;
      }
    } else {
      // An empty device mode is never handed out as the printer's.
      if (!ReadPrinterDevmode(h->hPrinter, source, m.get())) return -1;
      chosen = true;
    }
  }
  // Output is written only when the mode asks for it, a buffer exists and a source was chosen. The
  // finishing steps then work on the caller's copy, not on `source`.
  if ((h->fMode & (DM_UPDATE | DM_COPY)) && h->pdmOut && chosen) {
    CopyDevmode(h->pdmOut, source.bytes.data());
    FinishNoUIOutput(h->hPrinter, h->pdmOut, m.get());
  }
  return 1;
}

LONG DocumentProperties(HWND, HANDLE printer, LPWSTR device_name, DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  // The header can live on the stack because the null info leads to the path without a sheet,
  // which is done with it before returning.
  DOCUMENTPROPERTYHEADER h = MakeDocumentPropertyHeader(printer, device_name, out, in, mode);
  return DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
}

// ---- device sheet

LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM) {
  if (!info) return 0;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      const LONG r = InitDeviceSheet(info, reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit));
      info->Result = static_cast<ULONG_PTR>(r);
      return r;
    }
    case PROPSHEETUI_REASON_SET_RESULT: return SetDeviceSheetResult(info);
    case PROPSHEETUI_REASON_DESTROY: DestroyDeviceSheet(info); return 1;
    default: return 1;
  }
}

LONG InitDeviceSheet(PROPSHEETUI_INFO* info, DEVICEPROPERTYHEADER* h) {
  if (!h) return 0;
  std::unique_ptr<CMediator> m = MakeMediator(h->hPrinter);
  if (!m) return 0;
  // On the heap because the context keeps pointers into it after this function returns, until
  // DestroyDeviceSheet.
  std::unique_ptr<DevmodeBuffer> buffer(new (std::nothrow) DevmodeBuffer());
  if (!buffer) return 0;
  GetCurrentOrDefaultDevmode(h->hPrinter, buffer->Public(), buffer->PrivateBytes(), m.get());
  UIContext* c = CreateUIContext(h->hPrinter, h->hPrinter, buffer->Public(), buffer->PrivateBytes(), m.get());
  if (!c) return 0;
  std::unique_ptr<PrinterInfo2Copy> p2 = GetPrinterInfo2(h->hPrinter);
  // The port name comes from this information, so the sheet cannot go on without it. The context
  // already exists and is dropped by hand, while the buffer is still freed by its smart pointer.
  if (!p2) {
    DropContext(c, m.release());
    return 0;
  }
  m->AttachContext(c);
  MarkSheetContext(c, info, h->pszPrinterName);
  // Must be set before AddPropertyPages, which uses it to choose the device pages.
  c->IsDeviceSheet = 1;
  c->Printer = h->hPrinter;
  c->NetworkPort = IsNetworkPortName((*p2)->pPortName);
  // Ownership passes to the context only after the last early return, so each failure above still
  // frees the buffer.
  c->SheetDevmode = buffer.release();
  m.release();
  return AddPropertyPages(c, info);
}

// Stores the device information only; the device mode in the sheet's buffer is not written back.
// Missing information or a failed store gives 0.
LONG SetDeviceSheetResult(PROPSHEETUI_INFO* info) {
  auto* c = reinterpret_cast<UIContext*>(info->UserData);
  if (!c || !c->DeviceInfo) return 0;
  return StoreDeviceInfo(c->Printer, *c->DeviceInfo) ? 1 : 0;
}

void DestroyDeviceSheet(PROPSHEETUI_INFO* info) {
  auto* c = reinterpret_cast<UIContext*>(info->UserData);
  if (!c) return;
  ResetClusterDriverFiles(c->Printer);
  // The field must hold the DevmodeBuffer from InitDeviceSheet. As a local owner it is freed on
  // return, after DropContext, so the context's pointers into it stay valid while the context is
  // being freed.
  std::unique_ptr<DevmodeBuffer> buffer(static_cast<DevmodeBuffer*>(c->SheetDevmode));
  CMediator* m = c->Mediator;
  info->UserData = 0;
  DropContext(c, m);
}
