// The sheets' context, their start and end, the pages added to the common property-sheet
// service and the page procedures that route the sheet's notifications to the page objects.
#include "sheet.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "cover.h"
#include "drvbase/drawing.h"
#include "drvbase/driver_file.h"
#include "drvbase/printer_info.h"
#include "faxdriver.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/htmlhelp.h"
#include "win/libloaderapi.h"
#include "win/prsht.h"
#include "win/winresource.h"
#include "win/winspool.h"

namespace fax {

namespace {

// The page table: caption, procedure, document-sheet template, device-sheet template (0
// none) and help context.
struct FaxPageRow {
  UINT caption;
  DLGPROC proc;
  WORD document_template;
  WORD device_template;
  DWORD help_context;
};
// The row order must match kSendPage to kAboutPage, because the slot also indexes the captions,
// the page handles and the help contexts. Only the About row has a device template, so it is the
// device sheet's single page.
const FaxPageRow kFaxPageTable[4] = {{1000, SendPageProc, 107, 0, 4096},
                                     {1100, CoverPageProc, 108, 0, 8192},
                                     {1200, SenderPageProc, 109, 0, 12288},
                                     {1300, AboutPageProc, 110, 110, 16384}};

// The size handed to FindDriverFile is in bytes, 520 for the 260 characters. A file that is not
// found gives an empty string.
std::u16string FindFile(HANDLE printer, const char16_t* name) {
  WCHAR path[260] = {};
  return FindDriverFile(printer, name, path, sizeof path) ? std::u16string(FieldText(path, 260)) : std::u16string();
}

// The sender text and comments of the last apply.
void LoadStickyTexts(FaxSheetContext* c) {
  char16_t texts[2][501] = {};
  // When the read fails, the settings keep the texts they have, which are empty for a new sheet.
  if (!ReadStickyTexts(c->printer, texts)) return;
  std::copy_n(texts[0], 501, c->settings->sender_text);
  std::copy_n(texts[1], 501, c->settings->cover->comments);
}

// The slot of a page procedure's page.
FaxSheetContext* PageContext(HWND page) { return ContextOf(page); }

void OpenHelp(FaxSheetContext* c, int slot) {
  HtmlHelpW(nullptr, c->help_file, HH_HELP_CONTEXT, kFaxPageTable[slot].help_context);
}

// The common start of every page procedure: the object made, kept and attached.
template <class Page>
Page* StartPage(HWND page, LPARAM lparam, std::unique_ptr<Page> FaxSheetContext::*slot) {
  // For a property-sheet page, WM_INITDIALOG passes the PROPSHEETPAGEW record, whose lParam
  // AddFaxPages set to the context.
  const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
  auto* c = psp ? reinterpret_cast<FaxSheetContext*>(psp->lParam) : nullptr;
  // Stored before the window is subclassed, so later messages find the context through ContextOf.
  // A null is stored too, and the page procedures then return FALSE for everything.
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
  if (!c) return nullptr;
  auto object = std::make_unique<Page>(c);
  Page* p = object.get();
  (c->*slot) = std::move(object);
  // If subclassing fails, the context still owns the object, and the null result only keeps the
  // caller from running OnInitDialog on a page without a window.
  return p->SubclassWindow(page) ? p : nullptr;
}

// Only WM_NOTIFY carries an NMHDR pointer in lparam; for other messages it must not be read as
// one.
const NMHDR* Notification(UINT message, LPARAM lparam) {
  return message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lparam) : nullptr;
}

}  // namespace

// The constructor and destructor are defined here because the unique_ptr members point to page
// classes that are only forward-declared where the context is declared.
FaxSheetContext::FaxSheetContext() = default;

std::u16string WindowText(HWND window) {
  const int n = ::GetWindowTextLengthW(window);
  // One extra element makes room for the terminator that GetWindowTextW writes. The second resize
  // drops it and also corrects the length, since GetWindowTextLengthW may report more than is
  // finally copied.
  std::u16string s(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  const int got = ::GetWindowTextW(window, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(got, 0)));
  return s;
}

// The result is a view into the caller's array and is valid only as long as that array. A field
// without a zero yields all `capacity` characters.
std::u16string_view FieldText(const char16_t* s, std::size_t capacity) {
  return {s, static_cast<std::size_t>(std::find(s, s + capacity, u'\0') - s)};
}
FaxSheetContext::~FaxSheetContext() = default;

std::u16string SheetString(const FaxSheetContext* c, UINT id, int max) {
  if (!c || !c->resources) return {};
  std::u16string s(static_cast<std::size_t>(max) + 1, u'\0');
  // LoadStringW counts the terminator in its limit, hence max + 1. A missing string returns 0, and
  // the resize then makes the result empty.
  const int n = LoadStringW(c->resources, id, s.data(), max + 1);
  s.resize(static_cast<std::size_t>(std::max(n, 0)));
  return s;
}

int IsApplicationHost() {
  WCHAR path[1024] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  // A path cut off at the buffer's end reports 1024, so the count is limited to 1023 to leave out
  // the terminator. A failed call reports 0; the empty path then counts as an application.
  std::u16string lower(path, path + std::min<DWORD>(n, 1023));
  // Only ASCII letters are lowered, which is enough for the name searched for and leaves other
  // characters of the path unchanged.
  for (char16_t& ch : lower)
    if (ch < 128) ch = static_cast<char16_t>(std::towlower(ch));
  return lower.find(u"explorer.exe") == std::u16string::npos ? 1 : 0;
}

std::unique_ptr<FaxDeviceInfo> ReadFaxDeviceInfo(HANDLE printer) {
  auto info = std::make_unique<FaxDeviceInfo>();
  // Read into a separate array first, so that a value of the wrong size cannot overwrite part of
  // the defaults already in `info`.
  std::uint32_t values[4] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"DeviceInfo"), &type, reinterpret_cast<BYTE*>(values), sizeof values,
                      &needed) == ERROR_SUCCESS &&
      needed == sizeof values)
    std::copy_n(values, 4, info->values);
  return info;
}

FaxSheetContext* ContextOf(HWND window) {
  return window ? reinterpret_cast<FaxSheetContext*>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
}

// Builds the context around device-mode parts that it only borrows: both must outlive it. The
// caller owns the result and releases it with FreeFaxSheetContext. Null means that "faxres.dll"
// was not found.
FaxSheetContext* CreateFaxSheetContext(HANDLE printer, DEVMODEW* public_part, BYTE* private_part) {
  auto c = std::make_unique<FaxSheetContext>();
  c->application_sheet = IsApplicationHost();
  c->shell_sheet = !c->application_sheet;
  c->printer = printer;
  c->public_part = public_part;
  c->devmode = reinterpret_cast<BYTE*>(public_part);
  c->private_part = private_part;
  c->block = private_part + kBlockOffset;
  c->device_info = ReadFaxDeviceInfo(printer);
  // Puts the values just read, or the defaults, into the block, replacing whatever copy the device
  // mode brought along.
  std::memcpy(c->block + FaxSettingsBlock::kDeviceInfoCopy, c->device_info->values, sizeof c->device_info->values);
  const std::u16string resources = FindFile(printer, u"faxres.dll");
  if (resources.empty()) return nullptr;
  // This may leave `resources` null while the context is still returned; StartDocumentSheet tests
  // for that separately.
  c->resources = LoadLibraryW(resources.c_str());
  c->settings = std::make_unique<FaxSheetSettings>();
  // The cover settings must exist before the load, which writes through this pointer.
  c->settings->cover = std::make_unique<CoverSheetSettings>();
  LoadSheetSettings(c->block, *c->settings);
  c->working = std::make_unique<RecipientNode>();
  // Without the help file only the help is missing: the texts and recipients of the last
  // sheet still load, so that an apply never empties "SenderInfo".
  PutText(c->help_file, FindFile(printer, u"faxhelp.chm"));
  LoadStickyTexts(c.get());
  // A result below 2 discards whatever the read put into the list and starts again with a fresh
  // node.
  if (ReadSenderInfo(*c->working, printer) < 2) c->working = std::make_unique<RecipientNode>();
  return c.release();
}

void FreeFaxSheetContext(FaxSheetContext* c) {
  if (!c) return;
  // The page objects first: their windows may still refer to the context.
  c->direct_dial.reset();
  c->send_page.reset();
  c->cover_page.reset();
  c->sender_page.reset();
  c->about_page.reset();
  c->output.reset();
  c->working.reset();
  c->settings.reset();
  // The library goes after the page objects, which take their texts and bitmaps from it. A device
  // sheet's own device mode is freed with the context itself.
  if (c->resources) FreeLibrary(c->resources);
  delete c;
}

void PrepareSheetDevmode(const DEVMODEW* in, HANDLE printer, BYTE* out) {
  BYTE* out_private = out + kPublicSize;
  // The public part is assembled in a copy and written to `out` last. If `in` and `out` are the
  // same buffer, the input's sizes can therefore still be read below after the private part has
  // been moved.
  std::vector<BYTE> public_copy(kPublicSize, 0);
  bool public_ok = false, private_ok = false;
  if (in) {
    std::memcpy(public_copy.data(), in, kPublicSize);
    // The check gets the copy through a non-const pointer, so the caller's input stays out of its
    // reach.
    public_ok = CheckFaxPublicDevmode(reinterpret_cast<DEVMODEW*>(public_copy.data())) != 0;
    // The input's own sizes say where its private part is; it is read only when they are this
    // driver's.
    const BYTE* in_private = reinterpret_cast<const BYTE*>(in) + in->dmSize;
    private_ok = public_ok && in->dmDriverExtra >= kPrivateSize && CheckFaxSignature(in_private);
    if (private_ok) std::memmove(out_private, in_private, kPrivateSize);
  }
  // If only the private part fails, the input's public part is kept and just the private part
  // comes from the printer. If the public part fails, `private_ok` is false as well, so both are
  // replaced and parts of different origin are not mixed.
  if (!public_ok || !private_ok) {
    std::vector<BYTE> defaults(kDevmodeSize, 0);
    GetPrinterFaxDevmode(printer, reinterpret_cast<DEVMODEW*>(defaults.data()), defaults.data() + kPublicSize);
    if (!public_ok) std::memcpy(public_copy.data(), defaults.data(), kPublicSize);
    std::memcpy(out_private, defaults.data() + kPublicSize, kPrivateSize);
  }
  std::memcpy(out, public_copy.data(), kPublicSize);
}

// Fills the caller's output device mode, then opens the sheet on it. The context points straight
// into `pdmOut`, so a commit writes there without another copy, and the buffer must stay valid
// while the sheet is open.
int StartDocumentSheet(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* header) {
  // The sheet works in the whole output device mode: a smaller one is never written past.
  if (!header->pdmOut || header->cbOut < kDevmodeSize) return 0;
  auto* out = reinterpret_cast<BYTE*>(header->pdmOut);
  DEVMODEW* out_public = header->pdmOut;
  BYTE* out_private = out + kPublicSize;
  PrepareSheetDevmode(header->pdmIn, header->hPrinter, out);

  const std::u16string folder = GetFaxUserFolder(header->hPrinter);
  if (!CreateFolderPath(folder)) return 0;
  FaxSheetContext* c = CreateFaxSheetContext(header->hPrinter, out_public, out_private);
  if (!c || !c->resources) {
    // FreeFaxSheetContext accepts null, so one exit serves both a missing context and one whose
    // library did not load.
    FreeFaxSheetContext(c);
    return 0;
  }
  const std::uint16_t folder_offset = 68;
  // Copied bytewise, since a position within a byte buffer gives no alignment guarantee for a
  // 16-bit store.
  std::memcpy(out_private + 1578, &folder_offset, 2);
  FaxSettingsBlock(c->block).FaxFolder().Set(folder);
  PutText(c->printer_name, header->pszPrinterName ? std::u16string_view(header->pszPrinterName) : u"");
  c->service_handle = info->hComPropSheet;
  c->service = info->pfnComPropSheet;
  c->device_check_due = 1;
  c->model_flag = IsSupportedModel(c);
  return AddFaxPages(c, info);
}

// Works on a private copy of the printer's device mode, so nothing done in this sheet reaches a
// device mode of the caller. Until the move below, the local vector owns the buffer, and a failed
// start releases it on return.
int StartDeviceSheet(PROPSHEETUI_INFO* info, DEVICEPROPERTYHEADER* header) {
  std::vector<BYTE> devmode(kDevmodeSize, 0);
  GetPrinterFaxDevmode(header->hPrinter, reinterpret_cast<DEVMODEW*>(devmode.data()), devmode.data() + kPublicSize);
  FaxSheetContext* c = CreateFaxSheetContext(header->hPrinter, reinterpret_cast<DEVMODEW*>(devmode.data()),
                                             devmode.data() + kPublicSize);
  if (!c) return 0;
  // The vector's buffer stays where it is when moved, so the pointers remain valid.
  c->owned_devmode = std::move(devmode);
  // Must be set before AddFaxPages, which chooses the template column by it.
  c->device_sheet = 1;
  PutText(c->printer_name, header->pszPrinterName ? std::u16string_view(header->pszPrinterName) : u"");
  c->service_handle = info->hComPropSheet;
  c->service = info->pfnComPropSheet;
  return AddFaxPages(c, info);
}

void EndDeviceSheet(PROPSHEETUI_INFO* info) {
  auto* c = reinterpret_cast<FaxSheetContext*>(info->UserData);
  // Cleared before the context is freed, so the record keeps no dangling pointer; a repeated call
  // finds null and does nothing.
  info->UserData = 0;
  // The cluster's driver-file release has nothing to do on this system.
  FreeFaxSheetContext(c);
}

int AddFaxPages(FaxSheetContext* c, PROPSHEETUI_INFO* info) {
  FaxSettingsBlock block(c->block);
  // A driver name already in the block is kept; only an empty one is filled from the printer.
  if (block.DriverName().Get().empty()) {
    WCHAR driver[32] = {};
    GetPrinterDriverName(c->printer, driver);
    block.DriverName().Set(FieldText(driver, 32));
  }
  // Set before the first page is added and left in place when adding fails. The context is not
  // freed here, so it stays reachable through the info record.
  info->UserData = reinterpret_cast<ULONG_PTR>(c);
  info->Result = 1;
  for (int slot = 0; slot < 4; ++slot) {
    const FaxPageRow& row = kFaxPageTable[slot];
    const WORD templ = c->device_sheet ? row.device_template : row.document_template;
    // On a device sheet the first three slots are skipped, and their captions and handles stay
    // empty; About still uses slot 3.
    if (!templ) continue;
    // The caption is kept in the context because `pszTitle` points to it, and that storage
    // outlasts this call, unlike `page`.
    LoadStringW(c->resources, row.caption, c->captions[slot], 256);
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    // PSP_USETITLE takes the caption from `pszTitle` instead of the template, and PSP_HASHELP
    // enables the Help button that leads to PSN_HELP.
    page.dwFlags = PSP_USETITLE | PSP_HASHELP;
    page.hInstance = c->resources;
    page.pszTemplate = MAKEINTRESOURCEW(templ);
    page.pszTitle = c->captions[slot];
    page.pfnDlgProc = row.proc;
    page.lParam = reinterpret_cast<LPARAM>(c);
    const LONG_PTR handle =
        c->service ? c->service(c->service_handle, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0) : 0;
    // A missing service gives 0 and so ends like a refused page: one failure gives up the whole
    // sheet, even if earlier pages were added.
    if (!handle) {
      info->Result = 0;
      return 0;
    }
    // CommitSheetSettings needs this handle to report the page's result.
    c->page_handles[slot] = reinterpret_cast<HANDLE>(handle);
  }
  return 1;
}

void MarkPageChanged(HWND sheet, HWND page) {
  ::SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  // SendPageProc's apply does nothing unless this flag is 1, so a change to the send page that
  // bypasses this function would not be applied.
  if (FaxSheetContext* c = ContextOf(page)) c->changed_since_apply = 1;
}

// Leaves `changed_since_apply` alone: the flag is shared by all pages, and the cover and sender
// pages call this after their own apply.
void MarkPageUnchanged(HWND sheet, HWND page) {
  ::SendMessageW(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
}

LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM) {
  if (!info) return 0;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // Only the start needs the header; the end works from UserData alone.
      if (!header) return 0;
      const int r = StartDeviceSheet(info, header);
      // Overwrites the Result that AddFaxPages set, which also covers a start that failed before
      // reaching it.
      info->Result = static_cast<ULONG_PTR>(r);
      return r;
    }
    case PROPSHEETUI_REASON_DESTROY: EndDeviceSheet(info); return 1;
    default: return 1;
  }
}

// ---- page procedures

INT_PTR SendPageProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    CFaxSendPage* p = StartPage(page, lparam, &FaxSheetContext::send_page);
    // Passes on the page's own focus answer, while the other page procedures return FALSE after
    // their start.
    return p ? p->OnInitDialog() : FALSE;
  }
  // Messages that arrive before WM_INITDIALOG find no context yet and get the default handling.
  FaxSheetContext* c = PageContext(page);
  if (!c) return FALSE;
  if (const NMHDR* n = Notification(message, lparam)) {
    switch (n->code) {
      case PSN_HELP: OpenHelp(c, kSendPage); return TRUE;
      case PSN_APPLY:
        // The flag is cleared before the code is checked, so a repeated apply without a new change
        // does nothing. After a refusal, the PSN_SETACTIVE branch sets it again through
        // MarkPageChanged.
        if (c->changed_since_apply == 1 && c->send_page) {
          c->changed_since_apply = 0;
          if (c->send_page->CheckAccessCode()) {
            c->send_page->Apply();
          } else {
            // PSNRET_INVALID keeps the sheet open on this page. The dialog procedure must return
            // TRUE for the value in DWLP_MSGRESULT to count, as the shared return below does.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID);
          }
        }
        return TRUE;
      case PSN_SETACTIVE:
        // Any state other than "passed" marks the page as changed, which lets the next apply run
        // the check again. At 0, the focus also goes to the access code. It is posted, not sent,
        // so it takes effect after the activation has finished; the 1 says that wParam is a window
        // handle.
        if (c->access_check != -1) {
          MarkPageChanged(::GetParent(page), page);
          if (c->access_check == 0)
            if (HWND code = ::GetDlgItem(page, ids::kAccessCode))
              ::PostMessageW(::GetParent(code), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(code), 1);
        }
        return FALSE;
      default: return FALSE;
    }
  }
  // Only the tables are released with the window; the page object itself lives until
  // FreeFaxSheetContext.
  if (message == WM_DESTROY && c->send_page) c->send_page->ReleaseTables();
  return FALSE;
}

INT_PTR CoverPageProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (CFaxCoverPage* p = StartPage(page, lparam, &FaxSheetContext::cover_page)) p->OnInitDialog();
    return FALSE;
  }
  FaxSheetContext* c = PageContext(page);
  if (!c) return FALSE;
  if (const NMHDR* n = Notification(message, lparam)) {
    if (n->code == PSN_HELP) OpenHelp(c, kCoverPage);
    if (n->code == PSN_APPLY && c->cover_page) {
      c->cover_page->Apply();
      // Follows Apply, so change marks raised while applying are withdrawn as well.
      MarkPageUnchanged(::GetParent(page), page);
    }
    // TRUE marks the notification as handled; others, such as PSN_SETACTIVE, fall through to the
    // default handling.
    return n->code == PSN_HELP || n->code == PSN_APPLY;
  }
  if (message == WM_DESTROY && c->cover_page) c->cover_page->ReleaseTable();
  return FALSE;
}

INT_PTR SenderPageProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (CFaxSenderPage* p = StartPage(page, lparam, &FaxSheetContext::sender_page)) p->OnInitDialog();
    return FALSE;
  }
  FaxSheetContext* c = PageContext(page);
  if (!c) return FALSE;
  if (const NMHDR* n = Notification(message, lparam)) {
    if (n->code == PSN_HELP) OpenHelp(c, kSenderPage);
    // Runs at each activation and not just at the start, so the page can take up what was changed
    // on another page in the meantime.
    if (n->code == PSN_SETACTIVE && c->sender_page) c->sender_page->OnSetActive();
    if (n->code == PSN_APPLY && c->sender_page) {
      c->sender_page->Apply();
      MarkPageUnchanged(::GetParent(page), page);
    }
    return n->code == PSN_HELP || n->code == PSN_APPLY;
  }
  return FALSE;
}

INT_PTR AboutPageProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (CFaxAboutPage* p = StartPage(page, lparam, &FaxSheetContext::about_page)) p->OnInitDialog();
    return FALSE;
  }
  FaxSheetContext* c = PageContext(page);
  if (!c) return FALSE;
  // The page has nothing to store, so help is the only notification it answers.
  if (const NMHDR* n = Notification(message, lparam))
    if (n->code == PSN_HELP) {
      OpenHelp(c, kAboutPage);
      return TRUE;
    }
  return FALSE;
}

// ---- pages' common parts

CFaxPage::~CFaxPage() {
  // A window that is still subclassed would go on sending its messages to the destroyed object, so
  // it gets its old procedure back first.
  if (GetSafeHwnd()) UnsubclassWindow();
}

void CFaxPage::SetItemString(int control, UINT id) {
  ::SetDlgItemTextW(GetSafeHwnd(), control, SheetString(context_, id).c_str());
}

HWND CFaxPage::Sheet() const { return ::GetParent(GetSafeHwnd()); }

// ---- About page

LRESULT CAboutPictureArea::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The base class must finish its painting first. Its pass also validates the update region, so
  // the bitmap is then drawn through GetDC rather than a second BeginPaint.
  const LRESULT r = CStatic::WindowProc(message, wparam, lparam);
  if (message != WM_PAINT || !context_ || !context_->resources) return r;
  HWND area = GetSafeHwnd();
  if (HBITMAP bitmap = LoadBitmapW(context_->resources, MAKEINTRESOURCEW(17008))) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    RECT rect{};
    ::GetClientRect(area, &rect);
    HDC dc = ::GetDC(area);
    // Centred across the area and 40 pixels from its top: an area 300 wide and a bitmap 200 wide
    // give a left edge of 50. A wider bitmap gets a negative left edge and is clipped on both
    // sides.
    drvbase::DrawTransparentBitmap(dc, (rect.right - bm.bmWidth) / 2, 40, bm.bmWidth, bm.bmHeight, bitmap, 0, 0,
                                   RGB(255, 0, 0));
    ::ReleaseDC(area, dc);
    DeleteObject(bitmap);
  }
  return r;
}

BOOL CFaxAboutPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // Attaches the picture control to `area_`, without which CAboutPictureArea::WindowProc would
  // never see its WM_PAINT.
  area_.SubclassDlgItem(ids::kAboutPicture, this);
  ::ShowWindow(::GetDlgItem(GetSafeHwnd(), ids::kAboutHidden), SW_HIDE);
  const struct {
    int control;
    UINT text;
  } texts[] = {{17100, 1607}, {17101, 1605}, {17102, 1606}, {17103, 1608}, {17104, 1517},
               {17105, 9999}, {17106, 1610}, {17107, 1616}, {17108, 1617}};
  // A string missing from the library empties its control, because SheetString then returns an
  // empty text.
  for (const auto& t : texts) SetItemString(t.control, t.text);
  return TRUE;
}

LRESULT CFaxAboutPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return CFaxPage::WindowProc(message, wparam, lparam);
  // The default painting comes first, since it would otherwise cover the bitmap that Paint draws.
  const LRESULT r = CFaxPage::WindowProc(message, wparam, lparam);
  Paint();
  return r;
}

void CFaxAboutPage::Paint() {
  HWND page = GetSafeHwnd();
  if (!context_ || !context_->resources) return;
  constexpr COLORREF kRed = RGB(255, 0, 0);
  if (HWND frame = ::GetDlgItem(page, ids::kAboutFrame)) {
    if (HBITMAP bitmap = LoadBitmapW(context_->resources, MAKEINTRESOURCEW(17007))) {
      BITMAP bm{};
      GetObjectW(bitmap, sizeof bm, &bm);
      WINDOWPLACEMENT place{};
      // GetWindowPlacement requires the length to be set before the call.
      place.length = sizeof place;
      ::GetWindowPlacement(frame, &place);
      HDC dc = ::GetDC(page);
      // The frame's position is used directly as page coordinates, 10 pixels inward: a frame at
      // (20, 30) puts the bitmap at (30, 40).
      drvbase::DrawTransparentBitmap(dc, place.rcNormalPosition.left + 10, place.rcNormalPosition.top + 10, bm.bmWidth,
                                     bm.bmHeight, bitmap, 0, 0, kRed);
      ::ReleaseDC(page, dc);
      // The bitmap is loaded anew for each paint, so it must be deleted each time or every repaint
      // would leak a GDI object.
      DeleteObject(bitmap);
    }
  }
}

}  // namespace fax
