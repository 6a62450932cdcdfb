// The browser window's document list: columns and rows of each level, the report texts, the
// thumbnail cache files, the image lists and the loading worker that fills rows and pictures.
#include <win/fileapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/sysinfo.h>
#include <win/sysinfoapi.h>

#include <cstdint>

#include <plat/unicode.h>

#include <cstdio>
#include <cstring>

#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/properties.h"
#include "texts.h"

// Fills the document list for whatever the tree has selected. The box level is filled directly by
// FillBoxLevelRows; boxes and folders go through ShowFolderDocuments, which sets columns, image
// lists and slots and then starts LoadingWorker. The worker inserts row after row and reports to
// the window by kWorkerNotice and kWorkerCount, and OnWorkerNotice finishes with report texts,
// sorting and status. Row data is a box index at the box level, a pointer into m_pThumbSlots for
// folders and documents, and a pointer into the page list for pages. An old worker must have ended
// before the slots are replaced.
int g_nSortStyle = -1;
BYTE g_bSortAscending = 0;
// Set while a long list has forced the smallest thumbnail size; rows then show an icon for their
// source kind, and m_nSavedThumbSize holds the size to go back to.
int g_bThumbsSuspended = 0;
DWORD g_nPageCount = 0;
// Signalling the event makes the worker stop before its next row. WaitForWorker closes the thread
// handle.
HANDLE g_hWorkerEvent = nullptr, g_hWorkerThread = nullptr;

namespace {

// Thrown by a refresh or row step that fails; its caller turns it into a result.
struct StepFailed {};

constexpr const char16_t* kNoLanguage = u"Loading boxlang.dll is failed";

std::u16string Utf16(const std::string& text) { return plat::FromUtf8(text); }

// Item data up to kRootItemData is a box index or the root marker, not an address, and must not be
// followed; those values give null.
TreeItemRecord* RecordOf(DWORD_PTR data) {
  return data > kRootItemData ? reinterpret_cast<TreeItemRecord*>(data) : nullptr;
}

// Pads the number to three digits: 7 gives "007 name", 42 gives "042 name", and 0 gives the name
// alone. The limit of 255 characters keeps number and name within the buffer.
std::u16string BoxRowText(const BoxListEntry& box) {
  char text[300];
  const int number = static_cast<int>(box.boxNumber);
  if (number > 0)
    std::snprintf(text, sizeof text, "%s%d %.255s", number < 10 ? "00" : number < 100 ? "0" : "", number, box.boxName);
  else std::snprintf(text, sizeof text, "%.255s", box.boxName);
  return plat::FromUtf8(text);
}

// A date that can't be converted, such as one with month 0, counts as not later, so it never moves
// the newest date on.
bool LaterThan(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  FILETIME fa{}, fb{};
  if (!SystemTimeToFileTime(&a, &fa) || !SystemTimeToFileTime(&b, &fb)) return false;
  const std::uint64_t x = (static_cast<std::uint64_t>(fa.dwHighDateTime) << 32) | fa.dwLowDateTime;
  const std::uint64_t y = (static_cast<std::uint64_t>(fb.dwHighDateTime) << 32) | fb.dwLowDateTime;
  return x > y;
}

// Starts at the earliest time a FILETIME can hold and lasts between fills, so m_bBoxesChanged is
// set on a later fill only when some box has a newer date than was seen before.
SYSTEMTIME g_newestBoxDate{1601, 1, 1, 1, 0, 0, 0, 0};

}  // namespace

// A null item is treated as kind 0 and gets the default image.
int SourceKindImage(const BoxCollectionItem* item) {
  switch (item ? item->sourceKind : 0) {
    case 1: return 4;
    case 2: return 5;
    case 3: return 3;
    case 10: return 2;
    default: return 1;
  }
}

std::string CSHLIBSharedLibrary::CacheFile(int number) const {
  char name[32];
  std::snprintf(name, sizeof name, "Dummy%d.bmp", number);
  return g_strTempFolder + "\\" + name;
}

std::string CSHLIBSharedLibrary::FolderBitmapPath() const {
  if (g_nHostMode != 1) return m_strFolderBitmap;
  char16_t windows[MAX_PATH + 1] = {};
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
  return plat::ToUtf8(std::u16string(windows, n)) + "\\twain_32\\ZKkvscan\\folder.bmp";
}

// ---- Columns, box rows, report texts ----

BOOL CSHLIBSharedLibrary::SetColumns() {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return FALSE;
  }
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  const DWORD_PTR data = item ? m_treeBoxes.GetItemData(item) : kRootItemData;
  // Level 0 is the root or no selection, 1 a box, 2 a folder (kind 0) and 3 a document. A record
  // without an item has no level, and the caller must then give up its fill.
  int level = data == kRootItemData ? 0 : 1;
  if (data > kRootItemData) {
    const TreeItemRecord* record = RecordOf(data);
    if (!record || !record->item) return FALSE;
    level = record->item->kind == 0 ? 2 : 3;
  }
  struct Column {
    UINT caption;
    int format;
  };
  // Levels 1 and 2 share their columns.
  // clang-format off
  static const Column kLevels[3][7] = {
      {{180, LVCFMT_LEFT}, {285, LVCFMT_LEFT}, {70, LVCFMT_LEFT}, {154, LVCFMT_RIGHT}, {58, LVCFMT_RIGHT},
       {292, LVCFMT_LEFT}, {283, LVCFMT_LEFT}},
      {{180, LVCFMT_LEFT}, {60, LVCFMT_LEFT}, {154, LVCFMT_RIGHT}, {61, LVCFMT_LEFT}, {58, LVCFMT_RIGHT},
       {292, LVCFMT_LEFT}, {283, LVCFMT_LEFT}},
      {{55, LVCFMT_LEFT}, {70, LVCFMT_LEFT}, {64, LVCFMT_LEFT}, {61, LVCFMT_LEFT}, {66, LVCFMT_LEFT},
       {68, LVCFMT_RIGHT}, {58, LVCFMT_RIGHT}}};
  // clang-format on
  CDC* dc = m_listDocuments.GetDC();
  if (!dc) return FALSE;
  CFont* old = dc->SelectObject(m_listDocuments.GetFont());
  TEXTMETRICW tm{};
  dc->GetTextMetrics(&tm);
  for (int c = 0; c < 7; ++c) {
    // Three column sets serve four levels: 0 takes set 0, 1 and 2 take set 1, and 3 takes set 2.
    const Column& column_of_level = kLevels[level == 3 ? 2 : level == 2 ? 1 : level][c];
    const std::u16string caption = Text(column_of_level.caption);
    // The caption's width plus one widest character. With a caption of 40 and a widest character
    // of 12 this is 52; the first column is 120 instead, or 68 when pages are listed.
    int width = dc->GetTextExtent(caption.c_str(), static_cast<int>(caption.size())).cx + tm.tmMaxCharWidth;
    if (c == 0 && level < 3) width = 120;
    if (c == 0 && level == 3) width += 16;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    column.fmt = column_of_level.format;
    column.cx = width;
    column.pszText = const_cast<char16_t*>(caption.c_str());
    // SetColumn changes columns that exist and inserts none, so the list must already have its
    // seven.
    m_listDocuments.SetColumn(c, &column);
  }
  dc->SelectObject(old);
  m_listDocuments.ReleaseDC(dc);
  return TRUE;
}

// Columns only grow here, and only in report view. Without a DC the width counts as 0 and the
// column stays as it is.
void CSHLIBSharedLibrary::FitColumn(const std::u16string& text, int column, CDC* dc) {
  if (m_nView != kViewReport) return;
  const int width = dc ? dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx : 0;
  if (width > m_listDocuments.GetColumnWidth(column)) m_listDocuments.SetColumnWidth(column, width);
}

std::u16string CSHLIBSharedLibrary::ColourText(DWORD kind) const {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return {};
  }
  switch (kind) {
    case 0: return Text(211);
    case 1: return Text(212);
    case 2: return Text(213);
    case 10: return Text(214);
    default: return {};
  }
}

// Must run before the rows are deleted, since the row count tells which cache files to remove and
// the row data leads to the lists.
void CSHLIBSharedLibrary::ClearListCache(BOOL keep_lists) {
  const int rows = m_listDocuments.GetItemCount();
  const int level = g_nListLevel;
  for (int i = 0; i < rows; ++i) {
    // At level 0 the row data is a box index and at level 3 it points to a PageProperty, so
    // neither may be read as a TreeItemRecord.
    if (level != 0 && level != 3 && !keep_lists) {
      if (TreeItemRecord* record = RecordOf(m_listDocuments.GetItemData(i))) {
        // Only a document's own page list is freed; a folder row has document 0 and is passed
        // over.
        if (record->document != 0 && record->list) {
          GlobalUnlock(record->list);
          GlobalFree(record->list);
          record->list = nullptr;
        }
      }
    }
    DeleteFileW(Utf16(CacheFile(i + 1)).c_str());
  }
}

void CSHLIBSharedLibrary::FillBoxLevelRows() {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  ClearListCache(TRUE);
  m_listDocuments.DeleteAllItems();
  CImageList* images = PrepareImageLists(TRUE);
  if (!images) return;
  CBitmap boxes;
  // Goes into the large list that PrepareImageLists has just emptied, so its pictures start at
  // index 0, where the rows below expect them.
  if (!boxes.LoadBitmap(4250) || images->Add(&boxes, RGB(255, 0, 255)) < 0) return;
  if (!m_hBoxList || !g_pBoxEntries || !SetColumns()) return;
  CDC* dc = m_listDocuments.GetDC();
  if (!dc) return;
  CFont* old = dc->SelectObject(m_listDocuments.GetFont());
  for (DWORD i = 0; i < m_nBoxCount; ++i) {
    const BoxListEntry& box = g_pBoxEntries[i];
    // Raises the newest date as it goes, so one pass ends with the latest date of all boxes.
    if (LaterThan(box.lastUpdate, g_newestBoxDate)) {
      g_newestBoxDate = box.lastUpdate;
      m_bBoxesChanged = 1;
    }
    const bool locked = box.isProtected == 1;
    // The row data is the index into g_pBoxEntries, not a pointer.
    const int row = m_listDocuments.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, static_cast<int>(i),
                                               BoxRowText(box).c_str(), 0, 0, locked ? 0 : 1, static_cast<LPARAM>(i));
    const std::u16string cells[6] = {
        Text(locked ? 285 : 286), Text(293), u"------", u"------", u"------", Utf16(FormatDateTime(box.lastUpdate))};
    for (int c = 0; c < 6; ++c) {
      FitColumn(cells[c], c + 1, dc);
      m_listDocuments.SetItemText(row, c + 1, cells[c].c_str());
    }
  }
  dc->SelectObject(old);
  m_listDocuments.ReleaseDC(dc);
}

BOOL CSHLIBSharedLibrary::WriteDocumentReportTexts() { return WriteReportTexts(FALSE); }

// A box can hold folders next to documents, so folder rows get dashes in the four columns that
// describe a document.
BOOL CSHLIBSharedLibrary::WriteBoxReportTexts() { return m_hCollection ? WriteReportTexts(TRUE) : FALSE; }

BOOL CSHLIBSharedLibrary::WriteReportTexts(BOOL dashed_folders) {
  [[maybe_unused]] CWaitCursor wait;
  if (!m_hLangLib) return FALSE;
  CDC* dc = m_listDocuments.GetDC();
  if (!dc) return FALSE;
  CFont* old = dc->SelectObject(m_listDocuments.GetFont());
  BOOL ok = TRUE;
  const int rows = m_listDocuments.GetItemCount();
  for (int i = 0; i < rows; ++i) {
    const TreeItemRecord* record = RecordOf(m_listDocuments.GetItemData(i));
    if (!record || !record->item) {
      // Leaves the loop rather than the method, so that the font is put back and the DC released.
      // Rows already written keep their texts.
      ok = FALSE;
      break;
    }
    const BoxCollectionItem& item = *record->item;
    std::u16string cells[6];
    if (dashed_folders && item.kind == 0) {
      for (int c = 0; c < 4; ++c) cells[c] = u"------";
    } else {
      cells[0] = Utf16(g_pBackEnd->SourceTypeText(item.sourceKind));
      cells[1] = Utf16(std::to_string(item.pageCount));
      cells[2] = ColourText(item.colourKind);
      cells[3] = Utf16(g_pBackEnd->FormatDocumentSize(&item));
    }
    cells[4] = Utf16(FormatDateTime(item.creationTime));
    cells[5] = Utf16(FormatDateTime(item.lastUpdate));
    for (int c = 0; c < 6; ++c) {
      FitColumn(cells[c], c + 1, dc);
      m_listDocuments.SetItemText(i, c + 1, cells[c].c_str());
    }
  }
  dc->SelectObject(old);
  m_listDocuments.ReleaseDC(dc);
  return ok;
}

// ---- Image lists ----

CImageList* CSHLIBSharedLibrary::PrepareImageLists(BOOL with_small) {
  // The control lets go of the list before it is destroyed, so it never draws from a deleted one.
  m_listDocuments.SetImageList(nullptr, LVSIL_NORMAL);
  m_imagesLarge.DeleteImageList();
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  const bool root = item && m_treeBoxes.GetItemData(item) == kRootItemData && !g_bListFocus;
  // The side in pixels: 128 at the root, otherwise 85, 127 or 255 for thumbnail sizes 1, 2 and 3.
  const int side = root ? 128 : m_nThumbSize == 1 ? 85 : m_nThumbSize == 2 ? 127 : 255;
  if (!m_imagesLarge.Create(side, side, ILC_COLOR24, 0, 10)) return nullptr;
  m_listDocuments.SetImageList(&m_imagesLarge, LVSIL_NORMAL);
  if (with_small) {
    m_listDocuments.SetImageList(nullptr, LVSIL_SMALL);
    m_imagesSmall.DeleteImageList();
    if (m_imagesSmall.Create(16, 16, ILC_COLOR32 | ILC_MASK, 12, 1)) {
      CBitmap small;
      if (small.LoadBitmap(root ? 4255 : 4291)) m_imagesSmall.Add(&small, RGB(255, 0, 255));
      m_listDocuments.SetImageList(&m_imagesSmall, LVSIL_SMALL);
    }
  }
  // -1 for both brings back the default spacing, so the tight spacing of size 1 does not stay on
  // after a change of size.
  m_listDocuments.SetIconSpacing(-1, -1);
  if (m_nThumbSize == 1) {
    CDC* dc = m_listDocuments.GetDC();
    TEXTMETRICW tm{};
    if (dc) {
      CFont* old = dc->SelectObject(m_listDocuments.GetFont());
      dc->GetTextMetrics(&tm);
      dc->SelectObject(old);
      m_listDocuments.ReleaseDC(dc);
    }
    // Gives 85 + 28 + 1 = 114 across. Down, it leaves room for two lines of text: 117 with a font
    // height of 16, or just 85 when no DC was to be had.
    m_listDocuments.SetIconSpacing(85 + 85 / 3 + 1, 85 + 2 * tm.tmHeight);
    RECT area{0, 0, 5 * 113, 0};
    m_listDocuments.SetWorkAreas(1, &area);
  }
  return &m_imagesLarge;
}

// ---- The refresh of a box's or folder's view, and the worker ----

void CSHLIBSharedLibrary::WaitForWorker() {
  HANDLE thread = g_hWorkerThread;
  if (!thread) return;
  // The worker sends its notices to this thread: keep answering them while waiting.
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
    MSG m;
    // PeekMessageW delivers waiting sent messages as a side effect; PM_NOREMOVE leaves the posted
    // ones in the queue for the normal loop.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    // When no further sent message has arrived, a short wait on the thread keeps the loop from
    // spinning.
    if (r == WAIT_OBJECT_0 + 1 && !(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) WaitForSingleObject(thread, 5);
  }
  CloseHandle(thread);
  g_hWorkerThread = nullptr;
}

// The refresh's long-list rule and its menu and command states.
void ApplyLongListRule(CSHLIBSharedLibrary& w, DWORD n) {
  CMenu* bar = w.GetMenu();
  auto check = [&](UINT id, bool on) {
    if (bar) bar->CheckMenuItem(id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
  };
  const UINT sizes[] = {32823, 32824, 32825};
  // Changes the control's style but not m_nView, which is how a later short list knows that it has
  // to return to icons.
  auto to_list_view = [&] {
    check(32820, false);
    for (UINT id : sizes) check(id, false);
    check(32821, true);
    w.m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    g_bThumbsSuspended = 1;
    w.m_nThumbSize = 1;
  };
  if (n <= static_cast<DWORD>(kLongList)) {
    // Undoes the switch. For example, size 3 in icon view becomes size 1 in list style for a long
    // list; the next short list restores size 3, the icon style and the check mark on 32825.
    if (g_bThumbsSuspended) {
      w.m_nThumbSize = w.m_nSavedThumbSize;
      g_bThumbsSuspended = 0;
      if (w.m_nView == kViewIcons) {
        check(32821, false);
        w.m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
        if (w.m_nThumbSize >= 1 && w.m_nThumbSize <= 3) check(sizes[w.m_nThumbSize - 1], true);
      }
    }
    if (g_bWin9x) {
      w.m_wndToolBar.GetToolBarCtrl().EnableButton(32831, TRUE);
      w.EnableCommands(1, 0x380, 1);
    } else {
      w.EnableCommands(1, 0x200, 1);
    }
    return;
  }
  // A long list after a long list keeps the size chosen before the first one.
  if (!g_bThumbsSuspended) w.m_nSavedThumbSize = w.m_nThumbSize;
  if (g_bWin9x) {
    if (w.m_nView == kViewIcons) {
      to_list_view();
    } else if (w.m_nThumbSize == 3) {
      g_bThumbsSuspended = 1;
      w.m_nThumbSize = 1;
    }
    w.m_wndToolBar.GetToolBarCtrl().EnableButton(32831, FALSE);
    w.EnableCommands(0, 0x380, 1);
  } else {
    // On this platform only the largest size gives way to a long list; sizes 1 and 2 keep their
    // thumbnails.
    if (w.m_nThumbSize == 3) {
      if (w.m_nView == kViewIcons) {
        to_list_view();
      } else {
        g_bThumbsSuspended = 1;
        w.m_nThumbSize = 1;
      }
    }
    w.EnableCommands(0, 0x200, 1);
  }
}

BOOL CSHLIBSharedLibrary::ShowBoxContents(BOOL keep_slots) {
  [[maybe_unused]] CWaitCursor wait;
  if (!m_hCollection) return 1;
  return ShowFolderDocuments(nullptr, keep_slots);
}

// Returns once the worker has started, not when the rows are there; the end comes through
// OnWorkerNotice. Failing steps throw StepFailed, and the handler puts the status text back and
// returns 0.
BOOL CSHLIBSharedLibrary::ShowFolderDocuments(TreeItemRecord* node, BOOL keep_slots) {
  // The box's own level when `node` is null.
  try {
    if (!SetColumns()) throw StepFailed{};
    SetStatusText(Text(144), 0);
    DWORD n = 0;
    if (node) {
      n = CachedCount(node->box, node->folder);
    } else {
      n = CachedCount(g_nBoxNumber, 0);
    }
    // Has to come before PrepareImageLists, which takes the picture size from the m_nThumbSize
    // this may change.
    ApplyLongListRule(*this, n);
    CImageList* images = PrepareImageLists(TRUE);
    // Gives each row a picture place in advance, because the row steps use Replace, which needs an
    // existing index.
    if (!images || !images->SetImageCount(n)) throw StepFailed{};
    if (m_nView == kViewIcons && !g_bThumbsSuspended && m_nThumbSize >= 1 && m_nThumbSize <= 3) {
      const UINT sizes[] = {32823, 32824, 32825};
      if (CMenu* bar = GetMenu()) bar->CheckMenuItem(sizes[m_nThumbSize - 1], MF_BYCOMMAND | MF_CHECKED);
    }
    // The previous worker reads the slots: it ends before they are replaced.
    WaitForWorker();
    // Kept slots save looking the items up again, but only if there are enough of them. Rows hold
    // pointers into this array as their data, so it has to outlive them.
    if (!keep_slots || static_cast<DWORD>(m_nSlotCount) < n) {
      delete[] m_pThumbSlots;
      m_pThumbSlots = new TreeItemRecord[n ? n : 1];
      m_nSlotCount = static_cast<int>(n);
    }
    if (g_hWorkerEvent) CloseHandle(g_hWorkerEvent);
    // Resets itself and starts unsignalled, so a stop meant for an earlier worker can't reach this
    // one.
    g_hWorkerEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_hWorkerEvent) throw StepFailed{};
    // Stays set until the end notice is handled. If the thread can't be created no notice will
    // come, so the flag is reset right there.
    m_bWorkerRunning = 1;
    g_hWorkerThread = CreateThread(nullptr, 0, &CSHLIBSharedLibrary::LoadingWorker, this, 0, nullptr);
    if (!g_hWorkerThread) {
      m_bWorkerRunning = 0;
      throw StepFailed{};
    }
    return 1;
  } catch (const StepFailed&) {
    if (g_hWorkerEvent) CloseHandle(g_hWorkerEvent);
    g_hWorkerEvent = nullptr;
    SetStatusText(Text(120), 0);
    return 0;
  }
}

// Works out what to load from the tree's selection: variant 1 is a box, 2 a folder, 3 the pages of
// a document, and 0 anything else, which loads nothing. Every path with a valid argument sends
// notice 2, also after a stop or a failed row, because the window relies on it to clear
// m_bWorkerRunning.
DWORD WINAPI CSHLIBSharedLibrary::LoadingWorker(void* argument) {
  auto* w = static_cast<CSHLIBSharedLibrary*>(argument);
  if (!w) return 0;
  HWND dialog = w->m_hWnd;
  HTREEITEM item = w->m_treeBoxes.GetSelectedItem();
  if (!::IsWindow(dialog) || !w->m_imagesLarge.GetSafeHandle() || !item) {
    ::SendMessageW(dialog, kWorkerNotice, 2, 0);
    return 0;
  }
  const DWORD_PTR data = w->m_treeBoxes.GetItemData(item);
  int variant = 0, kind = 0;
  DWORD n = 0;
  TreeItemRecord* record = RecordOf(data);
  HGLOBAL collection = nullptr;
  if (data < kRootItemData) {
    variant = 1;
    kind = 0;
    n = w->CachedCount(g_nBoxNumber, 0);
    collection = w->CachedCollection(g_nBoxNumber, 0);
  } else if (record) {
    if (!record->item) {
      ::SendMessageW(dialog, kWorkerNotice, 2, 0);
      return 0;
    }
    if (record->item->kind == 0) {
      variant = 2;
      kind = 1;
      n = w->CachedCount(record->box, record->folder);
      collection = w->CachedCollection(record->box, record->folder);
      // FillFolderRow takes its items from this list, so it must be set before the loop.
      record->list = collection;
    } else {
      variant = 3;
      kind = 2;
      n = g_nPageCount;
    }
  }
  // Without a collection there is nothing to read; the loop is skipped and the end notice still
  // goes out.
  if ((variant == 1 || variant == 2) && !collection) n = 0;
  CImageList* images = &w->m_imagesLarge;
  // Notices are sent, so the worker waits until the window has handled them; counts are posted and
  // do not hold it up.
  for (DWORD i = 0; i < n; ++i) {
    // A wait of zero only polls, so a stop takes effect between rows and never halfway through
    // one.
    if (WaitForSingleObject(g_hWorkerEvent, 0) == WAIT_OBJECT_0) break;
    BOOL ok = FALSE;
    if (variant == 3) {
      if (!w->FillDocumentRow(record, static_cast<int>(i), FALSE, images)) break;
      ::SendMessageW(dialog, kWorkerNotice, 1, 0);
      continue;
    }
    if (variant == 1)
      ok = w->FillBoxRow(static_cast<int>(i), static_cast<BoxCollectionItem*>(GlobalLock(collection)), images);
    else ok = w->FillFolderRow(static_cast<int>(i), record, images);
    if (variant == 1) GlobalUnlock(collection);
    if (!ok) break;
    ::PostMessageW(dialog, kWorkerCount, n, kind);
  }
  ::SendMessageW(dialog, kWorkerNotice, 2, variant);
  ::PostMessageW(dialog, kWorkerCount, n, kind);
  return 0;
}

BOOL CSHLIBSharedLibrary::FillBoxRow(int i, BoxCollectionItem* collection, CImageList* images) {
  if (i >= m_nSlotCount) return 0;
  TreeItemRecord& slot = m_pThumbSlots[i];
  // 0xFFFF marks a slot not filled yet. A slot kept from an earlier fill skips this and uses its
  // stored item.
  if (slot.picture == 0xFFFF) {
    g_nListLevel = 1;
    if (!collection) return 0;
    slot.box = g_nBoxNumber;
    slot.item = &collection[i];
    slot.folder = slot.document = 0;
    slot.list = nullptr;
    slot.position = static_cast<DWORD>(i);
    slot.picture = 1;
  }
  const BoxCollectionItem* item = slot.item;
  if (!item) return 0;
  if (item->kind == 0) {
    int image = 6;
    if (m_nView == kViewIcons) {
      const std::u16string cache = Utf16(CacheFile(i + 1));
      // The copy overwrites an old cache file. It also takes over the source's attributes, so the
      // next line clears them; a read-only copy could be neither overwritten nor deleted later.
      CopyFileW(Utf16(FolderBitmapPath()).c_str(), cache.c_str(), FALSE);
      SetFileAttributesW(cache.c_str(), FILE_ATTRIBUTE_NORMAL);
      HBITMAP picture = g_pBackEnd->MakeThumbnailBitmap(m_nThumbSize, CacheFile(i + 1).c_str(), TRUE);
      if (!picture) return 0;
      CBitmap bitmap;
      // The CBitmap now owns the handle and deletes it at the end of the block; the image list
      // keeps its own copy of the pixels.
      bitmap.Attach(picture);
      images->Replace(i, &bitmap, nullptr);
      image = i;
    }
    slot.folder = item->id;
    const std::u16string name = Utf16(item->name);
    const int row = m_listDocuments.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE, i, name.c_str(), 0, 0,
                                               image, reinterpret_cast<LPARAM>(&slot));
    m_listDocuments.Arrange(LVA_DEFAULT);
    m_listDocuments.SetItemData(row, reinterpret_cast<DWORD_PTR>(&slot));
    ::SendMessageW(m_hWnd, kWorkerNotice, 0, 0);
    return 1;
  }
  // Must be set before the call, as FillDocumentRow copies it to g_nDocumentId.
  slot.document = item->id;
  if (!FillDocumentRow(&slot, i, TRUE, images)) return 0;
  ::SendMessageW(m_hWnd, kWorkerNotice, 0, 0);
  return 1;
}

// Unlike a box's rows, these take the folder from the selected record, and each is handled as a
// document. A missing item returns 0, which ends the worker's loop.
BOOL CSHLIBSharedLibrary::FillFolderRow(int i, TreeItemRecord* record, CImageList* images) {
  if (!record || i >= m_nSlotCount) return 0;
  TreeItemRecord& slot = m_pThumbSlots[i];
  if (slot.picture == 0xFFFF) {
    const DWORD count = CachedCount(record->box, record->folder);
    const BoxCollectionItem* item = CollectionItem(record->list, count, static_cast<DWORD>(i));
    if (!item) return 0;
    slot.item = const_cast<BoxCollectionItem*>(item);
    slot.box = g_nBoxNumber;
    slot.folder = record->folder;
    slot.position = static_cast<DWORD>(i);
    slot.document = item->id;
    slot.list = nullptr;
    slot.picture = 1;
  }
  return FillDocumentRow(&slot, i, TRUE, images);
}

// Serves two kinds of row. A document asks for its thumbnail with a temporary request that carries
// only a path; a page uses its own entry in the record's page list. Returning 0 makes the worker
// stop.
BOOL CSHLIBSharedLibrary::FillDocumentRow(TreeItemRecord* record, int i, BOOL is_document, CImageList* images) {
  if (!record) return 0;
  std::u16string text;
  int image = 0, number = i + 1;
  PageProperty request{};
  PageProperty* page = &request;
  const bool thumbs = m_nView == kViewIcons && !g_bThumbsSuspended;
  if (is_document) {
    if (!record->item) return 0;
    text = Utf16(record->item->name);
    image = thumbs ? i : SourceKindImage(record->item);
    g_nBoxNumber = record->box;
    g_nFolderId = record->folder;
    g_nDocumentId = record->document;
    std::snprintf(request.thumbnailPath, sizeof request.thumbnailPath, "%s", record->item->thumbnailPath);
  } else {
    if (!record->list) return 0;
    // The page address is used after the unlock and becomes the row's data, so the block must stay
    // in place as long as the rows do.
    auto* pages = static_cast<PageProperty*>(GlobalLock(record->list));
    GlobalUnlock(record->list);
    if (!pages || static_cast<DWORD>(i) >= g_nPageCount) return 0;
    page = &pages[i];
    text = Utf16(g_pBackEnd->FormatPageLabel(static_cast<int>(page->pageNumber)));
    // A page's cache file is named by its page number, a document's by its row number plus one.
    number = static_cast<int>(page->pageNumber);
    image = thumbs ? i : 0;
  }
  const std::string cache = CacheFile(number);
  if (m_nView == kViewIcons) {
    CSHLIBException error;
    HGLOBAL thumbnail = g_pBackEnd->GetThumbnail(page, &error);
    if (error.GetCode() == 0 && thumbnail) {
      ::SendMessageW(m_hWnd, kWorkerNotice, 0, 0);
      CSHLIBException save;
      g_pBackEnd->SaveBitmapAsBmp(thumbnail, cache.c_str(), &save);
      if (save.GetCode() != 0) GlobalFree(thumbnail);
    } else {
      if (thumbnail) GlobalFree(thumbnail);
      std::u16string message = Text(90) + u"\n" + Utf16(error.BuildMessage()) + u"\n";
      // The extra text is added only when the connection is no longer valid and the code is not
      // one of these four; notice 3 changes the connection picture in either case.
      if (!error.IsConnectionValid()) {
        const DWORD code = error.GetCode();
        if (code != 1460 && code != 4351 && code != 12008 && code != 12012) message += Text(356);
        ::SendMessageW(m_hWnd, kWorkerNotice, 3, 0);
      }
      ::MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
    }
    // Also reached after a failed fetch, once the message is closed. Only a missing picture ends
    // the row, and with it the loading.
    HBITMAP picture = g_pBackEnd->MakeThumbnailBitmap(m_nThumbSize, cache.c_str(), FALSE);
    if (!picture) return 0;
    CBitmap bitmap;
    bitmap.Attach(picture);
    images->Replace(i, &bitmap, nullptr);
  }
  const int row = m_listDocuments.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_STATE, i, text.c_str(), 0, 0, image, 0);
  ::SendMessageW(m_hWnd, kWorkerNotice, 0, 0);
  m_listDocuments.Arrange(LVA_DEFAULT);
  // A document row points to its record, because the request above lives only until this call
  // returns; a page row points into the page list.
  m_listDocuments.SetItemData(row,
                              is_document ? reinterpret_cast<DWORD_PTR>(record) : reinterpret_cast<DWORD_PTR>(page));
  return 1;
}

// Runs in the window's thread while the worker waits in SendMessage. Notices 0, 1 and 3 only
// update pictures and progress; notice 2 ends the loading and carries the variant.
LRESULT CSHLIBSharedLibrary::OnWorkerNotice(WPARAM what, LPARAM variant) {
  switch (what) {
    case 0: ShowConnectionPicture(276); return 0;
    case 1: m_wndProgressBar.StepProgress(); return 0;
    case 3:
      ShowConnectionPicture(277);
      m_wndStatusBar.UpdatePanes(TRUE, TRUE);
      return 0;
    case 2: break;
    default: return 0;
  }
  if (variant == 1 || variant == 2) {
    if (variant == 1) WriteBoxReportTexts();
    else WriteDocumentReportTexts();
    if (g_nSortStyle != -1) SortAndMark();
  } else if (variant == 3 || (variant == 0 && g_nListLevel == 3)) {
    m_wndProgressBar.EndProgress();
    m_wndProgressBar.ShowWindow(SW_HIDE);
    if (variant == 3) {
      HTREEITEM item = m_treeBoxes.GetSelectedItem();
      WritePageReportTexts(item ? RecordOf(m_treeBoxes.GetItemData(item)) : nullptr);
      // Pages are sorted even when no order was chosen, by style 4, but the sort marks come back
      // only for a chosen one.
      m_listDocuments.SortItems(&CompareListItems, static_cast<DWORD_PTR>(g_nSortStyle != -1 ? g_nSortStyle : 4));
      if (g_nSortStyle != -1) RestoreSortMarks();
    }
  }
  SetStatusText(Text(120), 0);
  m_wndStatusBar.UpdatePanes(TRUE, TRUE);
  m_bWorkerRunning = 0;
  return 0;
}

LRESULT CSHLIBSharedLibrary::OnWorkerCount(WPARAM count, LPARAM kind) {
  if (kind == -1) SetStatusText(Text(144), 0);
  else ShowCountText(static_cast<int>(count), static_cast<int>(kind));
  return 0;
}

// Kinds 0 to 2 look their numbers up again and do not show `count`; only kind 3 displays it,
// followed by the number of rows.
void CSHLIBSharedLibrary::ShowCountText(int count, int kind) {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  auto joined = [&](UINT id, DWORD n) { return Text(id) + u" " + Utf16(std::to_string(n)); };
  auto chosen_record = [&]() -> TreeItemRecord* {
    if (g_bListFocus && m_listDocuments.GetNextItem(-1, LVNI_SELECTED) != -1)
      return RecordOf(m_listDocuments.GetItemData(count));
    HTREEITEM item = m_treeBoxes.GetSelectedItem();
    return item ? RecordOf(m_treeBoxes.GetItemData(item)) : nullptr;
  };
  switch (kind) {
    case 0: SetStatusText(joined(342, CachedCount(g_nBoxNumber, 0)), 1); break;
    case 1: {
      const TreeItemRecord* record = chosen_record();
      if (!record || !record->item) return;
      // A loaded list gives the cached count; before that, the number stored with the item has to
      // do.
      const DWORD n = record->list ? CachedCount(record->box, record->folder) : record->item->documentCount;
      SetStatusText(joined(346, n), 1);
      m_wndStatusBar.UpdatePanes(TRUE, TRUE);
      break;
    }
    case 2: {
      const TreeItemRecord* record = chosen_record();
      if (!record || !record->item) return;
      const DWORD n = record->list ? g_nPageCount : record->item->pageCount;
      // With no pages the pane is cleared instead of showing a zero.
      SetStatusText(n ? joined(345, n) : std::u16string(), 1);
      break;
    }
    case 3: {
      const std::u16string text = Utf16(std::to_string(count)) + u" " + Text(343) + u" " +
                                  Utf16(std::to_string(m_listDocuments.GetItemCount())) + u" " + Text(344);
      SetStatusText(text, 1);
      break;
    }
    default: break;
  }
}
