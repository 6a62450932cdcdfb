// The property sheet and its box, folder, document and page pages, and the bitmap-file reader.
#include "boxbrowse/properties.h"

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/htmlhelp.h>
#include <win/libloaderapi.h>
#include <win/memoryapi.h>
#include <win/sysinfo.h>
#include <win/winnls.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "pictures.h"
#include "texts.h"

// Shows the properties of a box, folder, document or page on the pages of a property sheet. Each
// page takes its own reference to the language module when built, sets its labels in OnInitDialog,
// asks the back end for one record and fills its controls, or closes the sheet when that fails.
// Pictures are drawn again on each paint. The page's thumbnail travels through a bitmap file in
// the temporary folder, which SaveBitmapAsBmp writes and CDib reads. What is shown depends on
// globals such as the box index and this zero-based page index, so they must be set before the
// sheet opens.
std::atomic<int> g_nPropertyPageIndex{0};
std::atomic<int> g_bListFocus{0};

namespace {

using boxui::Text;

constexpr COLORREF kMagenta = RGB(255, 0, 255);
// Together 54 bytes, the smallest offset at which the pixels of an accepted file can start.
constexpr DWORD kBmpFileHeader = 14, kInfoHeader = 40;

std::string Utf8(const std::u16string& text) { return plat::ToUtf8(text); }
// UTF-8 counterpart of boxui::Text, for pieces that go through Format; empty without a back end.
std::string T(UINT id) { return g_pBackEnd ? g_pBackEnd->LoadText(id) : std::string(); }

// The attribute lets the compiler check the arguments against the format, so strings must be
// passed with c_str().
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer results are cut to 1023 bytes, since vsnprintf keeps room for the terminator.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// The caller must balance a non-null result with FreeLibrary. Loading by path raises the count of
// the module already in memory, so it stays usable even if the back end lets go of its own
// reference.
HMODULE LoadLanguage() {
  char16_t path[MAX_PATH + 1] = {};
  HMODULE own = g_pBackEnd ? g_pBackEnd->GetLanguageModule() : nullptr;
  // A reference of its own to the library the back end found.
  if (own && GetModuleFileNameW(own, path, MAX_PATH + 1)) return LoadLibraryW(path);
  return nullptr;
}

bool Missing(HWND owner, HMODULE language) {
  if (language) return false;
  MessageBoxW(owner, u"Loading boxlang.dll is failed", u"Error", MB_ICONSTOP);
  return true;
}

// A status other than 0 or 1 gives an empty text.
std::string StatusText(std::uint32_t status) { return status == 0 ? T(88) : status == 1 ? T(89) : std::string(); }

}  // namespace

// Takes kilobytes, not bytes, and changes unit where FormatDocumentSize does: 9999 keeps text 272,
// while 10000 becomes 10 with text 518.
std::string SizeText(std::uint64_t kilobytes) {
  if (kilobytes >= 10000) return std::to_string(kilobytes / 1000) + " " + T(518);
  return std::to_string(kilobytes) + " " + T(272);
}

// A date that Windows rejects, such as a zeroed record with month 0, gives an empty text, so an
// unset time shows as blank. If only the clock part fails, the date is kept.
std::string FormatDateTime(const SYSTEMTIME& time) {
  char16_t date[101] = {}, clock[101] = {};
  if (GetDateFormatW(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE, &time, nullptr, date, 101) <= 0)
    return std::string();
  std::u16string text = date;
  text += u' ';
  if (GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &time, nullptr, clock, 101) > 0) text += clock;
  return Utf8(text);
}

// ----------------------------------------------------------------------------------- CDib

void CDib::Empty() {
  if (m_hPalette) DeleteObject(m_hPalette);
  m_hPalette = nullptr;
  // Both blocks stay locked for as long as they are held, so each is unlocked before it is freed.
  // Clearing handle and pointer makes a repeated call harmless.
  for (auto [handle, pointer] : {std::pair{&m_hBits, &m_pBits}, std::pair{&m_hInfo, &m_pInfo}}) {
    if (*handle) {
      GlobalUnlock(*handle);
      GlobalFree(*handle);
    }
    *handle = nullptr;
    *pointer = nullptr;
  }
}

DWORD CDib::Read(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD n = Read(file);
  CloseHandle(file);
  return n;
}

// Reads from the current file position, which must be the start, and leaves the handle open.
// Returns the file length, or 0 with the object empty; an earlier picture is dropped in either
// case.
DWORD CDib::Read(HANDLE file) {
  Empty();
  auto read_all = [file](void* buffer, DWORD size) {
    DWORD got = 0;
    // A short read counts as a failure, so a truncated file is not taken for a whole one.
    return ReadFile(file, buffer, size, &got, nullptr) && got == size;
  };
  unsigned char header[kBmpFileHeader];
  BITMAPINFOHEADER info{};
  const DWORD length = GetFileSize(file, nullptr);
  if (length == INVALID_FILE_SIZE || !read_all(header, sizeof header) || header[0] != 'B' || header[1] != 'M' ||
      !read_all(&info, kInfoHeader))
    return 0;
  DWORD offset;
  // The offset of the pixels sits at byte 10 of the header, which is not aligned for a DWORD,
  // hence the copy.
  std::memcpy(&offset, header + 10, sizeof offset);
  // The colour table lies between the two headers and the pixels: an offset below 54 or past
  // the file would make it negative or the pixels a read past the file's end.
  if (offset < kBmpFileHeader + kInfoHeader || offset > length) return 0;
  const DWORD table = offset - kBmpFileHeader - kInfoHeader, bits = length - offset;
  // The drawing step reads the whole colour table and every row of the picture.
  const std::uint64_t colours =
      info.biBitCount <= 8 ? (info.biClrUsed ? info.biClrUsed : (1ull << info.biBitCount)) : info.biClrUsed;
  // Negative heights mark rows stored from the top down. Negating in 64 bits keeps the lowest
  // 32-bit value from overflowing.
  const std::uint64_t height = info.biHeight < 0 ? -static_cast<std::int64_t>(info.biHeight) : info.biHeight;
  // Rows are padded to four bytes: 85 pixels of 24 bits take 255 bytes, and (2040 + 31) / 32 * 4
  // gives 256.
  const std::uint64_t stride =
      ((static_cast<std::uint64_t>(info.biWidth > 0 ? info.biWidth : 0) * info.biBitCount + 31) / 32) * 4;
  // MakeThumbnailBitmap and the page's OnPaint rely on these limits and do not check again. The
  // products are 64-bit, so huge dimensions cannot wrap round to a small size and pass.
  if (info.biWidth <= 0 || height == 0 || info.biBitCount == 0 || info.biBitCount > 32 || colours * 4 > table ||
      stride * height > bits || info.biCompression != BI_RGB)
    return 0;
  m_hInfo = GlobalAlloc(GHND, kInfoHeader + table);
  m_hBits = GlobalAlloc(GHND, bits ? bits : 1);
  m_pInfo = m_hInfo ? GlobalLock(m_hInfo) : nullptr;
  m_pBits = m_hBits ? GlobalLock(m_hBits) : nullptr;
  if (!m_pInfo || !m_pBits) {
    Empty();
    return 0;
  }
  std::memcpy(m_pInfo, &info, kInfoHeader);
  // GDI finds the colour table by biSize, and the table is stored right behind these 40 bytes, so
  // the size must say 40 whatever the file held.
  static_cast<BITMAPINFOHEADER*>(m_pInfo)->biSize = kInfoHeader;
  // The order follows the file: after 54 bytes of headers come the table and then the pixels, so
  // no seek is needed.
  if (!read_all(static_cast<char*>(m_pInfo) + kInfoHeader, table) || !read_all(m_pBits, bits)) {
    Empty();
    return 0;
  }
  return length;
}

// ---------------------------------------------------------------------------------- sheet

CSHLIBPropertySheet::CSHLIBPropertySheet(const char16_t* caption, BOOL hosted_by_twain, CWnd* parent, UINT select)
    : CPropertySheet(caption, parent, select), m_bHostedByTwain(hosted_by_twain) {
  // The pages only display values, so there is no Apply button.
  m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
}

BOOL CSHLIBPropertySheet::OnInitDialog() {
  // The base call comes first, since the buttons handled below are looked up as controls of the
  // finished sheet.
  CPropertySheet::OnInitDialog();
  HMODULE language = LoadLanguage();
  if (Missing(m_hWnd, language)) return TRUE;
  HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL), ok = ::GetDlgItem(m_hWnd, IDOK);
  if (!cancel) {
    MessageBoxW(m_hWnd, Text(87).c_str(), Text(355).c_str(), MB_ICONSTOP);
  } else {
    ::ShowWindow(cancel, SW_HIDE);
  }
  if (!ok) {
    MessageBoxW(m_hWnd, Text(267).c_str(), Text(355).c_str(), MB_ICONSTOP);
  } else {
    if (cancel) {
      // OK takes the place of the hidden Cancel button. The rectangle is converted from screen to
      // sheet coordinates, which SetWindowPos expects for a child window.
      RECT r;
      ::GetWindowRect(cancel, &r);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      ::SetWindowPos(ok, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetWindowTextW(ok, Text(10).c_str());
    ::SetFocus(ok);
  }
  ::SetDlgItemTextW(m_hWnd, IDHELP, Text(101).c_str());
  // Gives back the reference LoadLanguage took for this method; the pages hold their own.
  FreeLibrary(language);
  return TRUE;
}

void CSHLIBPropertySheet::ShowHelp(HWND owner, DWORD context) {
  if (!boxui::LanguagePresent(owner)) return;
  const std::u16string name = Text(348);
  std::u16string file;
  // Host mode 1 uses the folder below the Windows directory that RunDiscovery uses too; otherwise
  // the application's help path serves as the folder.
  if (g_nHostMode == 1) {
    char16_t windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryW(windows, MAX_PATH + 1);
    file = std::u16string(windows) + u"\\twain_32\\ZKkvscan\\" + name;
  } else {
    const CWinApp* app = AfxGetApp();
    file = std::u16string(app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : u"") + u"\\" + name;
  }
  // Opening the help may change the current directory: in the scanner source's process it is
  // the host program's, and is given back.
  char16_t current[MAX_PATH + 1] = {};
  const bool keep = g_nHostMode == 1 && GetCurrentDirectoryW(MAX_PATH + 1, current) > 0;
  HtmlHelpW(nullptr, file.c_str(), HH_HELP_CONTEXT, context);
  if (keep) SetCurrentDirectoryW(current);
}

// ---------------------------------------------------------------------------------- pages

CBoxSheetPage::CBoxSheetPage(UINT templ, UINT title) : CPropertyPage(templ) {
  m_hLanguage = LoadLanguage();
  m_strTitle = m_hLanguage ? Text(title) : std::u16string();
  if (m_hLanguage) {
    m_psp.dwFlags |= PSP_USETITLE;
    // The sheet structure keeps only the pointer, so m_strTitle must not change or go away while
    // the page is in use. Without the language module the flag stays off and the template's own
    // title is shown.
    m_psp.pszTitle = m_strTitle.c_str();
  }
  m_psp.dwFlags |= PSP_HASHELP;
}

CBoxSheetPage::~CBoxSheetPage() {
  if (m_hLanguage) FreeLibrary(m_hLanguage);
}

// Posted rather than sent, so that the OnInitDialog that calls it can finish before the sheet is
// destroyed.
void CBoxSheetPage::EndSheet() { ::PostMessageW(::GetParent(m_hWnd), PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }

// Joins the given text with the error's own message, and adds text 356 when the connection is no
// longer valid. The sheet closes only after the user has dismissed the box.
void CBoxSheetPage::FailAndEnd(UINT text, CSHLIBException& error) {
  std::string message = Format("%s\n%s\n", T(text).c_str(), error.BuildMessage().c_str());
  if (!error.IsConnectionValid()) message += T(356);
  MessageBoxW(m_hWnd, plat::FromUtf8(message).c_str(), Text(355).c_str(), MB_ICONSTOP);
  EndSheet();
}

// Each pair holds a control id and then the id of its text.
void CBoxSheetPage::SetLabels(const std::pair<int, UINT>* labels, size_t count) {
  for (size_t i = 0; i < count; ++i) ::SetDlgItemTextW(m_hWnd, labels[i].first, Text(labels[i].second).c_str());
}

void CBoxSheetPage::SetValue(int control, const std::string& text) {
  ::SetDlgItemTextW(m_hWnd, control, plat::FromUtf8(text).c_str());
}

void CBoxSheetPage::DrawPicture(int frame, UINT id, int x, int y) {
  HWND control = ::GetDlgItem(m_hWnd, frame);
  // Id 0 means there is no picture, as PictureOf returns for an unknown source kind.
  if (!control || !id) return;
  HDC dc = ::GetDC(control);
  DrawKeyed(dc, id, kMagenta, x, y);
  ::ReleaseDC(control, dc);
}

std::string CBoxSheetPage::DeviceText() { return g_szDeviceName[0] ? g_szDeviceName : g_szDeviceAddress; }

std::string CBoxSheetPage::BoxName() {
  // Copied once, so that the range check and the access use the same index.
  const int i = g_nBoxIndex;
  if (!g_pBoxEntries || i < 0 || i >= g_nBoxCount) return std::string();
  // The name may fill its array without a terminator, so its length is bounded by the array size.
  return std::string(g_pBoxEntries[i].boxName, strnlen(g_pBoxEntries[i].boxName, sizeof g_pBoxEntries[i].boxName));
}

// Box page.

BEGIN_MESSAGE_MAP(CBoxProperty, CPropertyPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

std::string CBoxProperty::NumberAndName(std::uint32_t number, const char* name) {
  if (number < 1) return name;
  // Pads the number to three digits: 7 gives 007, 42 gives 042 and 120 stays as it is. Number 0
  // was handled above and shows the name alone.
  const char* zeros = number < 10 ? "00" : number < 100 ? "0" : "";
  return Format("%s%u %s", zeros, number, name);
}

BOOL CBoxProperty::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (Missing(m_hWnd, m_hLanguage)) return TRUE;
  static const std::pair<int, UINT> kLabels[] = {{4104, 297}, {4105, 298}, {4106, 299}, {4035, 26},
                                                 {4090, 264}, {4034, 25},  {4107, 218}, {4036, 27}};
  SetLabels(kLabels, std::size(kLabels));
  BoxProperty box{};
  CSHLIBException error;
  int state = 0;
  {
    // The inner block ends the wait cursor before an error box can appear.
    [[maybe_unused]] CWaitCursor wait;
    g_pBackEnd->AskBoxPassword(g_bListFocus, &error, &state, &box);
  }
  // Only state 1 brings a filled record. State 3 is reported with the error's text, and other
  // states close the sheet without a message.
  if (state != 1) {
    if (state == 3) {
      FailAndEnd(300, error);
    } else {
      EndSheet();
    }
    return TRUE;
  }
  // The texts are read up to their terminator below, so one is forced into the last byte in case
  // the record filled the whole array.
  box.boxName[sizeof box.boxName - 1] = '\0';
  box.warningNotice[sizeof box.warningNotice - 1] = '\0';
  SetValue(32811, NumberAndName(box.boxNumber, box.boxName));
  SetValue(32812, Format("%u %s %u %s", box.folderCount, T(301).c_str(), box.documentCount, T(302).c_str()));
  SetValue(32814, box.preservationPeriod ? Format("%u %s", box.preservationPeriod, T(303).c_str()) : std::string());
  SetValue(32813, SizeText(box.usedDisk));
  SetValue(4066, FormatDateTime(box.creationTime));
  SetValue(4068, FormatDateTime(box.lastUpdate));
  SetValue(32816, StatusText(box.reserved));
  SetValue(4070, T(box.isProtected == 1 ? 71 : 72));
  SetValue(4072, box.warningNotice);
  ::EnableWindow(::GetDlgItem(m_hWnd, 4072), box.warningNotice[0] != '\0');
  return TRUE;
}

void CBoxProperty::OnPaint() {
  // The default handling has to run first: it validates the window, without which WM_PAINT would
  // keep coming, and the picture is then drawn on top.
  Default();
  const int i = g_nBoxIndex;
  // The lock picture follows the entry in the box list, not the record fetched in OnInitDialog, so
  // it can be drawn even when that request failed.
  const bool locked = g_pBoxEntries && i >= 0 && i < g_nBoxCount && g_pBoxEntries[i].isProtected == 1;
  DrawPicture(4124, locked ? 4152 : 4151, 10, 30);
}

// Folder page.

BEGIN_MESSAGE_MAP(CSHLIBFolderProperty, CPropertyPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CSHLIBFolderProperty::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (Missing(m_hWnd, m_hLanguage)) return TRUE;
  static const std::pair<int, UINT> kLabels[] = {{4032, 23}, {4104, 297}, {4034, 25}, {4035, 26}, {4090, 264}};
  SetLabels(kLabels, std::size(kLabels));
  BoxCollectionItem folder{};
  CSHLIBException error;
  BOOL ok;
  {
    [[maybe_unused]] CWaitCursor wait;
    ok = g_pBackEnd->GetFolderProperty(&error, &folder);
  }
  if (!ok) {
    FailAndEnd(441, error);
    return TRUE;
  }
  folder.name[sizeof folder.name - 1] = '\0';
  SetValue(32811, folder.name);
  // Shows where the folder lies: the device, the joining text 266 and the box name.
  SetValue(32812, Format("%s %s %s", DeviceText().c_str(), T(266).c_str(), BoxName().c_str()));
  SetValue(32813, Format("%u %s", folder.documentCount, T(302).c_str()));
  SetValue(32814, StatusText(folder.status));
  SetValue(4041, FormatDateTime(folder.creationTime));
  SetValue(32816, FormatDateTime(folder.lastUpdate));
  return TRUE;
}

void CSHLIBFolderProperty::OnPaint() {
  Default();
  DrawPicture(4119, 4153, 10, 35);
}

// Document page.

BEGIN_MESSAGE_MAP(CDocumentProperty, CPropertyPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

UINT CDocumentProperty::PictureOf(std::uint32_t source_kind) {
  // Covers the same kinds as SourceTypeText, so a new kind needs an entry in both.
  switch (source_kind) {
    case 0: return 4277;
    case 1: return 4102;
    case 2: return 4280;
    case 3: return 4103;
    case 10: return 4108;
    default: return 0;
  }
}

BOOL CDocumentProperty::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (Missing(m_hWnd, m_hLanguage)) return TRUE;
  static const std::pair<int, UINT> kLabels[] = {{4088, 263}, {4032, 23},  {4033, 24}, {4034, 25}, {4035, 26},
                                                 {4090, 264}, {4091, 265}, {4036, 27}, {4089, 218}};
  SetLabels(kLabels, std::size(kLabels));
  BoxCollectionItem document{};
  CSHLIBException error;
  BOOL ok;
  {
    [[maybe_unused]] CWaitCursor wait;
    ok = g_pBackEnd->GetDocumentProperty(&error, &document);
  }
  if (!ok) {
    // Unlike the folder page, a failure here closes the sheet without a message.
    EndSheet();
    return TRUE;
  }
  document.name[sizeof document.name - 1] = '\0';
  // Kept for OnPaint, which runs later and no longer has the record.
  m_nPicture = PictureOf(document.sourceKind);
  SetValue(4078, document.name);
  SetValue(4092, g_pBackEnd->SourceTypeText(document.sourceKind));
  std::string where = Format("%s %s %s", DeviceText().c_str(), T(266).c_str(), BoxName().c_str());
  // The folder is added only for a document inside a named folder; otherwise the path ends with
  // the box.
  if (g_nFolderId != 0 && !g_strFolderName.empty())
    where = Format("%s %s %s", where.c_str(), T(266).c_str(), g_strFolderName.c_str());
  SetValue(4093, where);
  SetValue(4094, g_pBackEnd->FormatDocumentSize(&document));
  SetValue(4095, std::to_string(document.pageCount));
  SetValue(4096, StatusText(document.status));
  SetValue(4041, FormatDateTime(document.creationTime));
  SetValue(4097, FormatDateTime(document.lastUpdate));
  SetValue(4098, FormatDateTime(document.lastAccess));
  return TRUE;
}

void CDocumentProperty::OnPaint() {
  Default();
  DrawPicture(4119, m_nPicture, 10, 20);
}

// Page page.

BEGIN_MESSAGE_MAP(CSHLIBPageProperty, CPropertyPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CSHLIBPageProperty::CSHLIBPageProperty() : CBoxSheetPage(4045, 262) {
  m_strPicture = g_strTempFolder + "\\Property.bmp";
}

// The picture file is needed for each repaint, so it is removed only when the page object goes.
CSHLIBPageProperty::~CSHLIBPageProperty() { DeleteFileW(plat::FromUtf8(m_strPicture).c_str()); }

BOOL CSHLIBPageProperty::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (Missing(m_hWnd, m_hLanguage)) return TRUE;
  static const std::pair<int, UINT> kLabels[] = {{4088, 263}, {4101, 523}, {4069, 259}, {4083, 295}, {4084, 218}};
  SetLabels(kLabels, std::size(kLabels));
  [[maybe_unused]] CWaitCursor wait;
  CSHLIBException error;
  // The back end counts pages from 1 while the index starts at 0: index 0 asks for page 1.
  const PageProperty* page = g_pBackEnd->GetPageProperty(static_cast<DWORD>(g_nPropertyPageIndex + 1), &error);
  if (!page) {
    FailAndEnd(334, error);
    return TRUE;
  }
  // Copied, so that the values below do not depend on the back end's record staying unchanged
  // through later calls.
  const PageProperty p = *page;
  SetValue(4102, g_pBackEnd->SourceTypeText(p.sourceKind));
  // Resolutions arrive as tenfold values: 6000 is shown as 600.
  SetValue(4103, Format("%u %s %u %s", p.horizontalResolution / 10, T(261).c_str(), p.verticalResolution / 10,
                        T(215).c_str()));
  SetValue(4085, Format("%u %s %u", p.height, T(261).c_str(), p.width));
  SetValue(4086, g_pBackEnd->PaperSizeText(p.paperSize));
  // Bytes are rounded up, so 1025 show as 2; this field keeps the same unit however large the
  // value is.
  SetValue(4087, Format("%llu %s", (static_cast<unsigned long long>(p.dataSize) + 1023) / 1024, T(272).c_str()));
  PageProperty copy = p;
  HGLOBAL thumbnail = g_pBackEnd->GetThumbnail(&copy, &error);
  if (!thumbnail) {
    FailAndEnd(90, error);
    return TRUE;
  }
  // The picture file takes the bitmap over; when it cannot be made the bitmap stays ours.
  CSHLIBException saved;
  g_pBackEnd->SaveBitmapAsBmp(thumbnail, m_strPicture.c_str(), &saved);
  // Codes 110 and 87 are the two set before SaveBitmapAsBmp takes the bitmap. With other codes, a
  // failed write included, it has already been freed, and freeing it again would corrupt the heap.
  if (saved.GetCode() == 110 || saved.GetCode() == 87) GlobalFree(thumbnail);
  return TRUE;
}

void CSHLIBPageProperty::OnPaint() {
  Default();
  HWND frame = ::GetDlgItem(m_hWnd, 4145);
  CDib dib;
  // Read again on each paint; while no valid file exists the frame stays empty.
  if (!frame || !dib.Read(plat::FromUtf8(m_strPicture))) return;
  const BITMAPINFOHEADER& h = dib.Info()->bmiHeader;
  const int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  RECT area;
  ::GetClientRect(frame, &area);
  // Centres the picture; one larger than the frame gets a negative position and is cut off evenly
  // on both sides.
  const int x = (area.right - width) / 2, y = (area.bottom - height) / 2;
  HDC dc = ::GetDC(frame);
  HDC memory = ::CreateCompatibleDC(dc);
  void* bits = nullptr;
  // The picture is built in this off-screen section and then copied in one step to the screen.
  HBITMAP section = ::CreateDIBSection(dc, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory && section) {
    HGDIOBJ old = ::SelectObject(memory, section);
    ::SetStretchBltMode(memory, COLORONCOLOR);
    ::StretchDIBits(memory, 0, 0, width, height, 0, 0, width, height, dib.Bits(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
    ::BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    // The border one pixel outside: 1 pixel at the top and left, 2 at the right and bottom.
    HPEN thin = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), thick = ::CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    // The border is one continuous path from the lower left corner, up, right, down and back.
    // LineTo goes on from the last point, so the calls must keep their order, and the former pen
    // returns before the two new ones are deleted.
    HGDIOBJ pen = ::SelectObject(dc, thin);
    ::MoveToEx(dc, x - 1, y + height, nullptr);
    ::LineTo(dc, x - 1, y - 1);
    ::LineTo(dc, x + width, y - 1);
    ::SelectObject(dc, thick);
    ::LineTo(dc, x + width, y + height);
    ::LineTo(dc, x - 1, y + height);
    ::SelectObject(dc, pen);
    ::DeleteObject(thin);
    ::DeleteObject(thick);
  }
  // Each handle is tested by itself, since either creation may have failed while the other
  // succeeded.
  if (section) ::DeleteObject(section);
  if (memory) ::DeleteDC(memory);
  ::ReleaseDC(frame, dc);
}
