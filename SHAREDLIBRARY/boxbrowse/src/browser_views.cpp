// The browser window's views of the document list (thumbnails, report, list; the thumbnail
// sizes), its order (the arrange menu and the header clicks, with the header's arrow), and
// the opening of a list row.
#include <win/sysinfo.h>
#include <win/sysinfoapi.h>

#include <strings.h>

#include <cstdint>

#include <plat/unicode.h>

#include <cstdio>
#include <cstring>

#include "boxbrowse/browser.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/properties.h"
#include "texts.h"

namespace {

constexpr const char16_t* kNoLanguage = u"Loading boxlang.dll is failed";
// The three commands are consecutive, and OnThumbSize derives the size from the distance to the
// first: 32823 gives 1, 32824 gives 2, 32825 gives 3.
constexpr UINT kSizeCommands[] = {32823, 32824, 32825};

// "%d" texts compared without regard to case, as the list has always compared numbers.
int CompareNumberTexts(DWORD a, DWORD b) {
  // The order is that of text, not of value: 10 comes before 9 because '1' is less than '9'. Sizes
  // need the order of value and go through CompareUnsigned instead.
  char x[16], y[16];
  std::snprintf(x, sizeof x, "%d", static_cast<int>(a));
  std::snprintf(y, sizeof y, "%d", static_cast<int>(b));
  const int r = strcasecmp(x, y);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
// Letters compared without regard to case, byte by byte: a character of several bytes is
// never split into letters.
int CompareTexts(const char* a, const char* b) {
  // strcasecmp promises only the sign of its result; reducing it to -1, 0 or 1 gives the
  // comparisons one form that CompareListItems can negate.
  const int r = strcasecmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
int CompareDates(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  FILETIME fa{}, fb{};
  // A date that can't be converted, such as one with month 0, compares as equal. The two halves
  // are joined into 64 bits so that one comparison decides, with the high part weighing most.
  if (!SystemTimeToFileTime(&a, &fa) || !SystemTimeToFileTime(&b, &fb)) return 0;
  const std::uint64_t x = (static_cast<std::uint64_t>(fa.dwHighDateTime) << 32) | fa.dwLowDateTime;
  const std::uint64_t y = (static_cast<std::uint64_t>(fb.dwHighDateTime) << 32) | fb.dwLowDateTime;
  return x < y ? -1 : x > y ? 1 : 0;
}
// Compared rather than subtracted: 1 minus 4294967295 wraps to 2 in unsigned arithmetic and would
// give the wrong order.
int CompareUnsigned(DWORD a, DWORD b) { return a > b ? 1 : a == b ? 0 : -1; }

// The list level decides what a row's data is: at 0 an index into g_pBoxEntries, at 1 and 2 a
// TreeItemRecord, at 3 a PageProperty. g_nListLevel must therefore match the rows in the list when
// a sort runs, or the casts read the wrong type. Styles 0 to 3 come from the arrange menu, 4 is
// the original order, and those above 10 come from OnColumnClick.
int CompareRaw(LPARAM a, LPARAM b, int s) {
  switch (static_cast<int>(g_nListLevel)) {
    case 1:
    case 2: {
      const auto* ra = reinterpret_cast<const TreeItemRecord*>(a);
      const auto* rb = reinterpret_cast<const TreeItemRecord*>(b);
      if (!ra || !rb) return 0;
      // The original order needs just the position, so it is settled before the items are looked
      // at and works for records without one.
      if (s == 4) return static_cast<int>(ra->position) <= static_cast<int>(rb->position) ? -1 : 1;
      const BoxCollectionItem* A = ra->item;
      const BoxCollectionItem* B = rb->item;
      if (!A || !B) return 0;
      switch (s) {
        case 0:
        case 21:
        case 31: return CompareTexts(A->name, B->name);
        case 1:
        case 22:
        case 32: return CompareNumberTexts(A->sourceKind, B->sourceKind);
        // Style 2 comes from the menu and 25 from the header: level 1 or 2 gives 20, and column 4
        // adds 5. Creation time has a header code, 26, but no menu style.
        case 2:
        case 25:
        case 37: return CompareUnsigned(A->sizeBytes, B->sizeBytes);
        case 3:
        case 17:
        case 27: return CompareDates(A->lastUpdate, B->lastUpdate);
        case 26: return CompareDates(A->creationTime, B->creationTime);
        default: return 0;
      }
    }
    case 3: {
      const auto* A = reinterpret_cast<const PageProperty*>(a);
      const auto* B = reinterpret_cast<const PageProperty*>(b);
      if (!A || !B) return 0;
      switch (s) {
        case 0:
        case 11:
        case 21:
        case 31: return A->pageNumber > B->pageNumber ? 1 : -1;
        case 1:
        case 12:
        case 22:
        case 32: return CompareNumberTexts(A->sourceKind, B->sourceKind);
        case 2:
        case 25:
        case 37: return CompareUnsigned(A->dataSize, B->dataSize);
        // The fourth menu entry sorts pages by paper size, where documents and boxes use the last
        // update.
        case 3:
        case 36: return CompareNumberTexts(A->paperSize, B->paperSize);
        case 4: return static_cast<int>(A->pageNumber - 1) <= static_cast<int>(B->pageNumber - 1) ? -1 : 1;
        default: return 0;
      }
    }
    case 0: {
      const int count = g_nBoxCount;
      // The rows hold indexes, so both are checked against the current count before use. An index
      // outside it compares as equal.
      if (!g_pBoxEntries || a < 0 || b < 0 || a >= count || b >= count) return 0;
      const BoxListEntry A = g_pBoxEntries[a], B = g_pBoxEntries[b];
      switch (s) {
        case 0:
        case 11:
        case 21:
        case 31: return CompareTexts(A.boxName, B.boxName);
        case 1:
        case 12:
        case 22:
        case 32: return CompareNumberTexts(A.isProtected, B.isProtected);
        case 3:
        case 17:
        case 27: return CompareDates(A.lastUpdate, B.lastUpdate);
        default: return 0;
      }
    }
    default: return 0;
  }
}

}  // namespace

int CALLBACK CompareListItems(LPARAM a, LPARAM b, LPARAM style) {
  const int s = static_cast<int>(style);
  const int r = CompareRaw(a, b, s);
  // The direction applies to header styles alone. With style 21 and descending order a result of
  // -1 becomes 1, while styles 0 to 4 keep it whatever g_bSortAscending says.
  return s > 10 && !g_bSortAscending ? -r : r;
}

// ---- Sorting and the header's marks ----

void CSHLIBSharedLibrary::PutSortArrow(int column, BOOL on, BOOL ascending) {
  CHeaderCtrl* header = m_listDocuments.GetHeaderCtrl();
  if (!header) return;
  HDITEMW item{};
  item.mask = HDI_FORMAT | HDI_IMAGE;
  // The current format is read first and only the arrow bits are changed, so the column's text
  // alignment and other flags survive the SetItem.
  header->GetItem(column, &item);
  if (on) {
    item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    item.iImage = ascending ? 0 : 1;
  } else {
    item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
  }
  header->SetItem(column, &item);
}

void CSHLIBSharedLibrary::RestoreSortMarks() {
  CHeaderCtrl* header = m_listDocuments.GetHeaderCtrl();
  if (!header || !m_pSortImages.GetSafeHandle()) return;
  header->SetImageList(&m_pSortImages);
  // The old arrow is taken off before m_nSortColumn can change below; afterwards its column would
  // no longer be known.
  PutSortArrow(m_nSortColumn, FALSE, FALSE);
  const int s = g_nSortStyle;
  const int level = g_nListLevel;
  UINT check = 0;
  auto in = [s](std::initializer_list<int> set) {
    for (int v : set)
      if (v == s) return true;
    return false;
  };
  // The same style means different columns by level. Size is column 4 for documents and 6 for
  // pages, matching the header codes 25 (20 + 4 + 1) and 37 (30 + 6 + 1).
  if (level == 1 || level == 2) {
    if (in({0, 21, 31})) check = 32827;
    else if (in({1, 22, 32})) check = 32828;
    else if (in({2, 25, 37})) check = 32829, m_nSortColumn = 4;
    else if (in({3, 17, 27})) check = 32830, m_nSortColumn = 6;
    else if (s == 26) check = 32830;
  } else if (level == 0) {
    if (s > 32) return;
    if (in({0, 11, 21, 31})) check = 32827;
    else if (in({1, 12, 22, 32})) check = 32828;
    else if (in({3, 17, 27})) check = 32830, m_nSortColumn = 6;
  } else if (level == 3) {
    if (in({0, 11, 21, 31})) check = 32827;
    else if (in({1, 12, 22, 32})) check = 32828;
    else if (in({2, 25, 37})) check = 32829, m_nSortColumn = 6;
    else if (in({3, 36})) check = 32830, m_nSortColumn = 5;
  }
  // A style that doesn't exist at this level, such as size (2) in the list of boxes, leaves the
  // menu ticks as they are and no arrow, since the old one has gone.
  if (!check) return;
  if (CMenu* bar = GetMenu()) {
    for (UINT id = 32827; id <= 32830; ++id)
      bar->CheckMenuItem(id, MF_BYCOMMAND | (id == check ? MF_CHECKED : MF_UNCHECKED));
  }
  PutSortArrow(m_nSortColumn, TRUE, g_bSortAscending);
}

// The callers here first test that g_nSortStyle isn't -1, the value for no chosen order. The marks
// come after the sort and don't affect it.
void CSHLIBSharedLibrary::SortAndMark() {
  m_listDocuments.SortItems(&CompareListItems, static_cast<DWORD_PTR>(g_nSortStyle));
  RestoreSortMarks();
}

void CSHLIBSharedLibrary::OnArrange(UINT id) {
  CMenu* bar = GetMenu();
  if (bar)
    for (UINT i = 32827; i <= 32830; ++i) bar->CheckMenuItem(i, MF_BYCOMMAND | (i == id ? MF_CHECKED : MF_UNCHECKED));
  // The four arrange commands map to styles 0 to 3. The sort may run before g_bSortAscending is
  // set, because CompareListItems ignores the direction for styles up to 10.
  g_nSortStyle = static_cast<int>(id - 32827);
  m_listDocuments.SortItems(&CompareListItems, static_cast<DWORD_PTR>(g_nSortStyle));
  g_bSortAscending = 1;
  CHeaderCtrl* header = m_listDocuments.GetHeaderCtrl();
  if (!header) return;
  if (m_pSortImages.GetSafeHandle()) header->SetImageList(&m_pSortImages);
  PutSortArrow(m_nSortColumn, FALSE, FALSE);
  const bool pages = g_nListLevel == 3;
  // Indexed by the same distance as the style. Command 32829 is entry 2: column 6 in a page list,
  // column 4 elsewhere.
  const int columns[] = {0, 1, pages ? 6 : 4, pages ? 5 : 6};
  m_nSortColumn = columns[id - 32827];
  PutSortArrow(m_nSortColumn, TRUE, TRUE);
}

void CSHLIBSharedLibrary::OnColumnClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* notice = reinterpret_cast<NMLISTVIEW*>(header);
  if (!m_listDocuments.GetHeaderCtrl()) return;
  const int c = notice->iSubItem;
  const int level = g_nListLevel;
  // Turns the level into the tens digit of the style: boxes 1, the two document levels 2, pages 3.
  const int k = level == 0 ? 1 : level == 1 || level == 2 ? 2 : level == 3 ? 3 : 0;
  // Column 4 at level 1 gives 20 + 4 + 1 = 25, the size. Column 2 at level 0 gives 13, which isn't
  // in the table, so that click changes nothing.
  const int code = 10 * k + c + 1;
  static const int kSorting[] = {0, 1, 2, 3, 11, 12, 17, 21, 22, 25, 26, 27, 31, 32, 36, 37};
  bool sorts = false;
  for (int v : kSorting) sorts = sorts || v == code;
  if (!sorts) return;
  // A second click on the same column reverses the order and another column starts ascending. This
  // must precede SortItems, because the comparison reads the flag.
  g_bSortAscending = c == m_nSortColumn ? !g_bSortAscending : 1;
  g_nSortStyle = code;
  m_listDocuments.SortItems(&CompareListItems, static_cast<DWORD_PTR>(code));
  if (m_pSortImages.GetSafeHandle()) m_listDocuments.GetHeaderCtrl()->SetImageList(&m_pSortImages);
  PutSortArrow(c, TRUE, g_bSortAscending);
  // The test keeps the arrow just drawn when the same column was clicked twice. It has to use the
  // old m_nSortColumn, so the assignment follows it.
  if (m_nSortColumn != c) PutSortArrow(m_nSortColumn, FALSE, FALSE);
  m_nSortColumn = c;
  UINT check = 0;
  switch (code) {
    case 0:
    case 11:
    case 21:
    case 31: check = 32827; break;
    case 1:
    case 12:
    case 22:
    case 32: check = 32828; break;
    case 2:
    case 25:
    case 37:
      check = 32829;
      m_nSortColumn = level == 3 ? 6 : 4;
      break;
    case 3:
    case 17:
    case 27:
    case 36:
      check = 32830;
      m_nSortColumn = level == 3 ? 5 : 6;
      break;
    // Creation time shares the menu entry of the last update, but its arrow stays on the clicked
    // column.
    case 26: check = 32830; break;
    default: break;
  }
  // The menu has one tick among its four entries; a code without an entry leaves the ticks alone.
  if (CMenu* bar = GetMenu(); bar && check)
    for (UINT i = 32827; i <= 32830; ++i)
      bar->CheckMenuItem(i, MF_BYCOMMAND | (i == check ? MF_CHECKED : MF_UNCHECKED));
}

// ---- Views ----

namespace {

void StoreView(UINT text, CSHLIBSharedLibrary& w, const std::u16string& value) {
  (void)text;
  (void)w;
  // The view's name is kept as UTF-8 in g_szLastView, cut to the buffer's size, and
  // ShowThumbnailView falls back on it when no language library is loaded.
  std::snprintf(g_szLastView, sizeof g_szLastView, "%s", plat::ToUtf8(value).c_str());
  auto* v = new SettingValue;
  v->name = strdup("Last Selected View");
  v->value = reinterpret_cast<std::uintptr_t>(strdup(g_szLastView));
  // Kind 1 goes with a string pointer in value, whereas StoreSize uses kind 0 with the number
  // itself. A new setting has to keep kind and value in step.
  v->kind = 1;
  g_pBackEnd->QueueSetting(v);
  CSHLIBException error;
  // Queuing comes first, then the write. The error is not looked at: a failed write doesn't stop
  // the change of view.
  g_pBackEnd->WriteSettings(kLastSelectedKey, &error);
}

void StoreSize(int size) {
  auto* v = new SettingValue;
  v->name = strdup("Thumbnail Size");
  v->value = static_cast<std::uintptr_t>(size);
  v->kind = 0;
  g_pBackEnd->QueueSetting(v);
  CSHLIBException error;
  g_pBackEnd->WriteSettings(kLastSelectedKey, &error);
}

}  // namespace

void CSHLIBSharedLibrary::OnThumbSize(UINT id) {
  const int s = static_cast<int>(id - 32823) + 1;
  // Choosing the size already shown does nothing, unless thumbnails were suspended; then the same
  // choice has to fetch them again.
  if (s == m_nThumbSize && m_nView == kViewIcons && !g_bThumbsSuspended) return;
  CMenu* bar = GetMenu();
  if (bar) {
    for (UINT other : kSizeCommands) bar->CheckMenuItem(other, MF_BYCOMMAND | MF_UNCHECKED);
    if (m_nView != kViewIcons) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_UNCHECKED);
    bar->CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
  }
  // Stored before the view is rebuilt, because ShowThumbnailView makes its bitmaps in the size
  // m_nThumbSize holds.
  m_nThumbSize = s;
  StoreSize(s);
  ShowThumbnailView();
}

void CSHLIBSharedLibrary::ShowThumbnailView() {
  CMenu* bar = GetMenu();
  if (bar) {
    bar->CheckMenuItem(32821, MF_BYCOMMAND | MF_UNCHECKED);
    bar->CheckMenuItem(32820, MF_BYCOMMAND | MF_UNCHECKED);
  }
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  // Boxes have no document pictures, so at the root the change of style is enough and the rows
  // stay.
  if (data == kRootItemData) {
    m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_nView = kViewIcons;
    StoreView(187, *this, Text(187));
    return;
  }
  EnableCommands(1, 0x8004, 1);
  // Read before m_nView is overwritten. It separates a change of size, which refetches the
  // pictures, from a return out of the report or list view, which can use the cache files.
  const bool was_icons = m_nView == kViewIcons;
  if (was_icons) m_imagesLarge.SetImageCount(static_cast<UINT>(m_listDocuments.GetItemCount()));
  m_nView = kViewIcons;
  if (!m_hLangLib) MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
  StoreView(187, *this, m_hLangLib ? Text(187) : plat::FromUtf8(g_szLastView));
  auto* record = data > kRootItemData ? reinterpret_cast<TreeItemRecord*>(data) : nullptr;
  if (was_icons) {
    // Only the size changed: every picture is fetched again.
    WaitForWorker();
    m_listDocuments.DeleteAllItems();
    m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_listDocuments.Invalidate();
    if (data < kRootItemData) {
      ShowBoxContents(FALSE);
    } else if (record && record->item && record->item->kind == 0) {
      ShowFolderDocuments(record, TRUE);
    } else {
      ShowSelectedNode();  // a document's pages
    }
    return;
  }
  // From the report or list view: the pictures the worker left in the cache files.
  m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
  CImageList* images = PrepareImageLists(FALSE);
  const int rows = m_listDocuments.GetItemCount();
  // Replace needs a slot that already exists, so the image list first gets as many slots as there
  // are rows.
  if (images) images->SetImageCount(static_cast<UINT>(rows));
  const int level = g_nListLevel;
  bool complete = images != nullptr;
  for (int i = 0; i < rows && complete; ++i) {
    const DWORD_PTR row = m_listDocuments.GetItemData(i);
    int number = 0, slot = 0;
    BOOL keep = FALSE;
    // Slot and cache file follow the original order, not the row, because the list may be sorted.
    // A record at position 4 uses file 5 and slot 4 even when it stands in row 0; page 5 does the
    // same through its page number.
    if (level == 3) {
      const auto* page = reinterpret_cast<const PageProperty*>(row);
      if (!page) break;
      number = static_cast<int>(page->pageNumber);
      slot = number - 1;
    } else {
      const auto* r = reinterpret_cast<const TreeItemRecord*>(row);
      if (!r) break;
      number = static_cast<int>(r->position) + 1;
      slot = static_cast<int>(r->position);
      keep = r->item && r->item->kind == 0;
    }
    HBITMAP picture = g_pBackEnd->MakeThumbnailBitmap(m_nThumbSize, CacheFile(number).c_str(), keep);
    if (!picture) {
      // The first picture that can't be made ends the loop. Rows already handled keep theirs, and
      // the method returns without sorting.
      complete = false;
      break;
    }
    CBitmap bitmap;
    // CBitmap takes over the handle and deletes it at the end of each pass; the image list has its
    // own copy of the pixels by then.
    bitmap.Attach(picture);
    images->Replace(slot, &bitmap, nullptr);
    LVITEMW lv{};
    lv.mask = LVIF_IMAGE;
    lv.iItem = i;
    lv.iImage = slot;
    m_listDocuments.SetItem(&lv);
  }
  if (!complete) return;
  if (g_nSortStyle != -1) {
    SortAndMark();
  } else {
    // No order was chosen, so style 4 puts the rows back by position or page number.
    m_listDocuments.SortItems(&CompareListItems, 4);
  }
}

void CSHLIBSharedLibrary::OnThumbnailButton() {
  if (m_nView == kViewIcons) return;
  [[maybe_unused]] CWaitCursor wait;
  CMenu* bar = GetMenu();
  if (bar) {
    bar->CheckMenuItem(32821, MF_BYCOMMAND | MF_UNCHECKED);
    bar->CheckMenuItem(32820, MF_BYCOMMAND | MF_UNCHECKED);
    bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_UNCHECKED);
  }
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  auto* record = data > kRootItemData ? reinterpret_cast<TreeItemRecord*>(data) : nullptr;
  if (data > kRootItemData) {
    EnableCommands(1, 0x8004, 1);
    // Tested before m_nView changes, so a record without an item leaves the view as it was. The
    // use of record->item->kind further down relies on this.
    if (!record || !record->item) return;
  }
  m_nView = kViewIcons;
  StoreView(187, *this, Text(187));
  if (data == kRootItemData) {
    m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    const int rows = m_listDocuments.GetItemCount();
    for (int i = 0; i < rows; ++i) {
      // Row data is the box's index, not the row number, so the right lock picture is found after
      // sorting too. Picture 0 is a protected box, 1 any other, as in ShowTextView.
      const DWORD_PTR index = m_listDocuments.GetItemData(i);
      const bool locked = g_pBoxEntries && index < m_nBoxCount && g_pBoxEntries[index].isProtected == 1;
      LVITEMW lv{};
      lv.mask = LVIF_IMAGE;
      lv.iItem = i;
      lv.iImage = locked ? 0 : 1;
      m_listDocuments.SetItem(&lv);
    }
    if (g_nSortStyle != -1) SortAndMark();
    if (bar) bar->CheckMenuItem(32824, MF_BYCOMMAND | MF_CHECKED);
    return;
  }
  // Unlike ShowThumbnailView, this path doesn't reuse the cache files: the rows are dropped and
  // the contents shown anew, by box, folder or document.
  WaitForWorker();
  m_listDocuments.DeleteAllItems();
  m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
  m_listDocuments.Invalidate();
  if (data < kRootItemData) {
    EnableCommands(1, 0x8004, 1);
    ShowBoxContents(FALSE);
  } else if (record->item->kind == 0) {
    ShowFolderDocuments(record, TRUE);
  } else {
    ShowSelectedNode();
  }
}

namespace {

// Report and list views share their steps; only the report view measures the further columns.
void ShowTextView(CSHLIBSharedLibrary& w, int view, UINT command, UINT other, UINT text, LONG style) {
  CMenu* bar = w.GetMenu();
  // The tick of the select-all entry is noted before the view changes and put back at the end.
  const bool select_all = bar && (bar->GetMenuState(32836, MF_BYCOMMAND) & MF_CHECKED);
  if (bar) {
    bar->CheckMenuItem(command, MF_BYCOMMAND | MF_CHECKED);
    bar->CheckMenuItem(other, MF_BYCOMMAND | MF_UNCHECKED);
    for (UINT id : kSizeCommands) bar->CheckMenuItem(id, MF_BYCOMMAND | MF_UNCHECKED);
  }
  // Clearing LVS_TYPEMASK removes the former view's bits, so the new style doesn't mix with them.
  w.m_listDocuments.ModifyStyle(LVS_TYPEMASK, style);
  w.m_nView = view;
  StoreView(text, w, boxui::Text(text));
  const int level = g_nListLevel;
  CDC* dc = w.m_listDocuments.GetDC();
  // Text is measured in the list's own font, or FitColumn would get widths for the default one.
  // The old font is selected back before the device context is released.
  CFont* old = dc ? dc->SelectObject(w.m_listDocuments.GetFont()) : nullptr;
  const int rows = w.m_listDocuments.GetItemCount();
  for (int i = 0; i < rows; ++i) {
    const DWORD_PTR row = w.m_listDocuments.GetItemData(i);
    LVITEMW lv{};
    lv.mask = LVIF_IMAGE;
    lv.iItem = i;
    if (level == 0) {
      lv.iImage = g_pBoxEntries && row < w.m_nBoxCount && g_pBoxEntries[row].isProtected == 1 ? 0 : 1;
    } else if (level == 3) {
      lv.iImage = 0;
    } else if (const auto* r = reinterpret_cast<const TreeItemRecord*>(row); r && r->item) {
      // A folder has picture 6 here and a document the picture of its source kind;
      // DocumentTreeImage adds 5 to the latter for the tree.
      lv.iImage = r->item->kind == 0 ? 6 : SourceKindImage(r->item);
      const std::u16string name = plat::FromUtf8(r->item->name);
      lv.mask |= LVIF_TEXT;
      lv.pszText = const_cast<char16_t*>(name.c_str());
      // The item is written inside this block because pszText points into name, which ends with
      // it. The mask then drops the text flag, so the SetItem below doesn't read the expired
      // pointer.
      w.m_listDocuments.SetItem(&lv);
      lv.mask = LVIF_IMAGE;
    }
    w.m_listDocuments.SetItem(&lv);
    if (view == kViewReport && dc) {
      // Columns 1 to 6 are measured; the name in column 0 is left out.
      for (int c = 1; c < 7; ++c) {
        const CString cell = w.m_listDocuments.GetItemText(i, c);
        w.FitColumn(std::u16string(cell.GetString()), c, dc);
      }
    }
  }
  if (dc) {
    dc->SelectObject(old);
    w.m_listDocuments.ReleaseDC(dc);
  }
  if (bar && select_all) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_CHECKED);
}

}  // namespace

void CSHLIBSharedLibrary::OnReportView() {
  if (m_nView == kViewReport) return;
  ShowTextView(*this, kViewReport, 32820, 32821, 256, LVS_REPORT);
}

void CSHLIBSharedLibrary::OnListView() {
  if (m_nView == kViewList) return;
  ShowTextView(*this, kViewList, 32821, 32820, 188, LVS_LIST);
}

// ---- Opening a row ----

BOOL CSHLIBSharedLibrary::ChooseBox(int row) {
  [[maybe_unused]] CWaitCursor wait;
  // A sorted list no longer has box n in row n, so the index is taken from the row's data.
  const DWORD_PTR index = m_listDocuments.GetItemData(row);
  if (!g_pBoxEntries || index >= m_nBoxCount) return FALSE;
  const BoxListEntry& entry = g_pBoxEntries[index];
  // Set before AskPassword, so the dialog opens with the chosen box current.
  g_nBoxNumber = entry.boxNumber;
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return FALSE;
  }
  if (entry.isProtected != 1) {
    g_szBoxPassword[0] = '\0';
  } else if (!AskPassword()) {
    m_bSkipPasswordPrompt = 0;
    return FALSE;
  }
  // The password has been dealt with here. The flag keeps OnTreeSelChanged from asking a second
  // time when OpenSelectedRow selects the box in the tree; that handler clears it.
  m_bSkipPasswordPrompt = 1;
  return TRUE;
}

void CSHLIBSharedLibrary::OpenSelectedRow() {
  [[maybe_unused]] CWaitCursor wait;
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  const int row = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const int level = g_nListLevel;
  auto state = [&](HTREEITEM i) { return m_treeBoxes.GetItemState(i, 0xFFFF) & 0xFF; };
  if (level == 0) {
    m_treeBoxes.RedrawWindow();
    if (!ChooseBox(row)) return;
    HTREEITEM root = m_treeBoxes.GetRootItem();
    if (!root) return;
    // 0x42 is a selected root that was open before and is now closed; it is opened so that the box
    // to be selected can be seen.
    if (state(root) == 0x42) m_treeBoxes.Expand(root, TVE_EXPAND);
    const DWORD_PTR index = m_listDocuments.GetItemData(row);
    for (HTREEITEM c = m_treeBoxes.GetChildItem(root); c; c = m_treeBoxes.GetNextSiblingItem(c)) {
      // Box items carry their index as data, the same number as the row's, so equality finds the
      // box. Selecting it makes OnTreeSelChanged load and show the contents.
      if (m_treeBoxes.GetItemData(c) == index) {
        m_treeBoxes.SelectItem(c);
        return;
      }
    }
    return;
  }
  if (level == 1 || level == 2) {
    // At box level a block left by a cancelled password is lifted, or the expansion below would be
    // refused.
    if (level == 1) m_bBlockNextExpand = 0;
    else m_bSkipPasswordPrompt = 1;
    m_treeBoxes.RedrawWindow();
    const auto* record = reinterpret_cast<const TreeItemRecord*>(m_listDocuments.GetItemData(row));
    HTREEITEM selected = m_treeBoxes.GetSelectedItem();
    if (!record || !selected) return;
    for (HTREEITEM c = m_treeBoxes.GetChildItem(selected); c; c = m_treeBoxes.GetNextSiblingItem(c)) {
      const DWORD_PTR data = m_treeBoxes.GetItemData(c);
      // Items that hold an index instead of a record must be skipped before the cast.
      if (data <= kRootItemData) continue;
      const auto* child = reinterpret_cast<const TreeItemRecord*>(data);
      // Box level mixes folders and documents, so both ids must agree: the row of folder 7 has
      // folder 7 and document 0. Inside one folder the document id is enough.
      const bool match = level == 1 ? child->folder == record->folder && child->document == record->document
                                    : child->document == record->document;
      if (!match) continue;
      HTREEITEM parent = m_treeBoxes.GetParentItem(c);
      if (!parent) return;
      // 0x62 is selected and open. Toggling would close such an item, so the test comes first.
      if (state(parent) != 0x62) m_treeBoxes.Expand(parent, TVE_TOGGLE);
      m_bSkipPasswordPrompt = 1;
      m_treeBoxes.SelectItem(c);
      return;
    }
    return;
  }
  if (level != 3 || m_listDocuments.GetSelectedCount() != 1) return;
  // A page row: its property sheet, unless the document changed on the device since it was listed.
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  const DWORD_PTR data = item ? m_treeBoxes.GetItemData(item) : 0;
  TreeItemRecord* record = data > kRootItemData ? reinterpret_cast<TreeItemRecord*>(data) : nullptr;
  const auto* page = reinterpret_cast<const PageProperty*>(m_listDocuments.GetItemData(row));
  if (!record || !record->item || !page) return;
  // GetDocumentProperty takes no ids and works from these globals, so they must name the row's
  // document before the call.
  g_nBoxNumber = record->box;
  g_nFolderId = record->folder;
  g_nDocumentId = record->document;
  BoxCollectionItem fetched{};
  CSHLIBException error;
  if (!g_pBackEnd->GetDocumentProperty(&error, &fetched)) {
    std::u16string text = Text(442) + u"\n" + plat::FromUtf8(error.BuildMessage()) + u"\n";
    if (!error.IsConnectionValid()) text += Text(356);
    MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
    return;
  }
  // The dates are compared as formatted text, so a difference that the text doesn't show doesn't
  // count as a change. The sheet isn't opened for a document that has changed.
  if (FormatDateTime(record->item->lastUpdate) != FormatDateTime(fetched.lastUpdate)) {
    MessageBoxW(m_hWnd, (Text(448) + u"\n" + Text(449)).c_str(), Text(355).c_str(), MB_ICONSTOP);
    return;
  }
  // The index is zero-based: page 3 gives 2. It is set before the sheet is built, so the page
  // finds it in place.
  g_nPropertyPageIndex = static_cast<int>(page->pageNumber) - 1;
  CSHLIBPropertySheet sheet(Text(113).c_str(), g_nHostMode == 1, this);
  CSHLIBPageProperty sheet_page;
  sheet.AddPage(&sheet_page);
  sheet.DoModal();
}

// The common way to open a row; the open command and the double click come through here too. The
// focus returns to the list once OpenSelectedRow is done, after its modal sheet has closed.
void CSHLIBSharedLibrary::OnOK() {
  OpenSelectedRow();
  m_listDocuments.SetFocus();
}

void CSHLIBSharedLibrary::OnOpenRow() { OnOK(); }

void CSHLIBSharedLibrary::OnListDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // The clicked position isn't used: OpenSelectedRow takes the first selected row, and does
  // nothing when no row is selected.
  OnOK();
}

// ---- Menu prompts and tool-bar tips ----

namespace {

// The status prompt of a highlighted command; 0 for the others (text 120).
UINT PromptOf(UINT command) {
  const bool hosted = g_nHostMode == 1;
  switch (command) {
    case 333:
    case 32836: return 250;
    case 32783: return 177;
    case 32789:
    case 32884:
    case 32927:
    case 32928: return 252;
    case 32790:
    case 32882: return hosted ? 254 : 253;
    case 32791:
    case 32883: return 251;
    case 32795: return 176;
    case 32820: return 244;
    case 32821: return 168;
    case 32822: return 172;
    case 32823: return 232;
    case 32824: return 233;
    case 32825: return 234;
    case 32827: return 245;
    case 32828: return 246;
    case 32829: return 247;
    // The same menu entry sorts pages by paper size and other rows by date, so its prompt depends
    // on the level, as in CompareRaw.
    case 32830: return g_nListLevel == 3 ? 369 : 248;
    case 32831: return 169;
    case 32832: return 173;
    case 32833: return 174;
    case 32834: return hosted ? 122 : 121;
    case 32835: return 249;
    case 32843: return 268;
    case 32844: return 269;
    case 32964: return 412;
    case 32965: return 413;
    case 32966: return 414;
    case 57670: return hosted ? 171 : 170;
    default: return 0;
  }
}

}  // namespace

LRESULT CSHLIBSharedLibrary::OnMenuSelect(WPARAM wParam, LPARAM lParam) {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return 0;
  }
  const UINT item = LOWORD(wParam), flags = HIWORD(wParam);
  // Windows reports a closing menu with flags 0xFFFF and a null menu handle. 0xFFFF also contains
  // the popup and separator bits, so the case is named separately.
  const bool closing = flags == 0xFFFF && lParam == 0;
  UINT prompt = 0;
  // For an entry that opens a submenu the low word is its position, not a command, so it must not
  // be looked up. Position or separator, the status bar then shows text 120.
  if (!closing && !(flags & (MF_POPUP | MF_SEPARATOR))) prompt = PromptOf(item);
  SetStatusText(Text(prompt ? prompt : 120), 0);
  m_wndStatusBar.UpdatePanes(TRUE, TRUE);
  return 0;
}

BOOL CSHLIBSharedLibrary::OnToolTipText(UINT, NMHDR* header, LRESULT* result) {
  // The narrow form of the structure is filled, so the text is copied as bytes and cut to the size
  // of szText.
  auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(header);
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return FALSE;
  }
  struct Tip {
    UINT command, tip, prompt;
  };
  // Each entry holds the command, the tip text and the status prompt. The prompts repeat those of
  // PromptOf, so a changed number belongs in both places.
  static const Tip kTips[] = {{32821, 16, 168}, {32820, 238, 244}, {32789, 20, 252}, {32791, 19, 251},
                              {32831, 17, 169}, {32835, 102, 249}, {32832, 32, 173}, {32833, 111, 174}};
  for (const Tip& t : kTips) {
    if (t.command != header->idFrom) continue;
    const std::string text = g_pBackEnd->LoadText(t.tip);
    std::snprintf(tip->szText, sizeof tip->szText, "%s", text.c_str());
    // The tip points at the structure's own buffer, because text ends with this block.
    tip->lpszText = tip->szText;
    tip->hinst = AfxGetResourceHandle();
    SetStatusText(Text(t.prompt), 0);
    *result = 0;
    return TRUE;
  }
  // For a command without an entry the prompt goes back to the default, and FALSE reports the
  // notice as unhandled.
  SetStatusText(Text(120), 0);
  return FALSE;
}

// ---- The list's right click and select all ----

void CSHLIBSharedLibrary::OnListRightClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  // A one-time flag like m_bMultiplyKey for the tree: it drops a single notice and is reset.
  if (m_bContextKey) {
    m_bContextKey = FALSE;
    return;
  }
  if (m_listDocuments.GetItemCount() == 0) return;
  CMenu* bar = GetMenu();
  if (bar) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_UNCHECKED);
  m_bChooseFromList = 0;
  // The click's place in the list, as the notification carries it.
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  CPoint in_list(click->ptAction);
  // Two copies are needed: HitTest works in the list's own coordinates, TrackPopupMenu in those of
  // the screen.
  CPoint at = in_list;
  m_listDocuments.ClientToScreen(&at);
  const int hit = m_listDocuments.HitTest(in_list);
  const int selected = static_cast<int>(m_listDocuments.GetSelectedCount());
  if (!m_hLangLib) MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
  const int level = g_nListLevel;
  CMenu menu;
  CMenu* popup = nullptr;
  // Replaces an entry's caption with the language text and keeps its command id. It works on
  // popup, so a submenu must have been loaded before it is called.
  auto caption = [&](UINT id, UINT text, UINT extra = 0) {
    popup->ModifyMenu(id, MF_BYCOMMAND | MF_STRING | extra, id, Text(text).c_str());
  };
  if (hit >= 0 && selected >= 1) {
    g_bListFocus = 1;
    const int first = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
    const DWORD_PTR data = m_listDocuments.GetItemData(first);
    // Only rows at levels 1 and 2 hold records. At level 0 the data is an index and at level 3 a
    // page, so the cast is made under this test.
    const auto* record = level == 1 || level == 2 ? reinterpret_cast<const TreeItemRecord*>(data) : nullptr;
    if (level == 3) {
      m_bChooseFromList = 1;
      if (!m_treeBoxes.GetSelectedItem()) return;
      // 11 is 0x1 | 0x2 | 0x8.
      EnableCommands(1, 11, 1);
      const bool several = selected >= 2;
      // Bit 4 stands for work on a single page: it is on for one selected row and off for two or
      // more, and entry 32844 is greyed under the same condition.
      EnableCommands(several ? 0 : 1, 4, 1);
      m_bDocumentChoice = several ? 1 : 0;
      EnableCommands(0, 0x8000, 1);
      if (!menu.LoadMenu(4052) || !(popup = menu.GetSubMenu(0))) return;
      caption(32844, 20, several ? MF_GRAYED | MF_DISABLED : 0);
      caption(32843, 19);
      const bool all = selected == m_listDocuments.GetItemCount();
      caption(333, 114, all ? MF_CHECKED : 0);
      if (all && bar) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_CHECKED);
    } else if (level == 2 || (level == 1 && record && record->item && record->item->kind != 0)) {
      EnableCommands(1, 0x8007, 1);
      EnableCommands(0, 8, 1);
      if (!menu.LoadMenu(4128) || !(popup = menu.GetSubMenu(0))) return;
      caption(32882, g_nHostMode == 1 ? 37 : 18);
      caption(32883, 19);
      caption(32884, 20);
    } else if (level == 1) {
      EnableCommands(0, 11, 1);
      EnableCommands(1, 0x8004, 1);
      if (!menu.LoadMenu(4285) || !(popup = menu.GetSubMenu(0))) return;
      caption(32928, 20);
    } else if (level == 0) {
      // The right-clicked box becomes the current one, so a command from the menu acts on it
      // although the tree selection hasn't moved. The number is taken only if the index lies
      // within the entries.
      g_nBoxIndex = static_cast<int>(data);
      EnableCommands(0, 11, 1);
      EnableCommands(1, 0x8004, 1);
      if (g_pBoxEntries && data < m_nBoxCount) g_nBoxNumber = g_pBoxEntries[data].boxNumber;
      if (!menu.LoadMenu(4284) || !(popup = menu.GetSubMenu(0))) return;
      caption(32927, 20);
    }
    // The call returns once the menu is closed, so the local CMenu lives long enough; the chosen
    // command goes to this window.
    if (popup) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    return;
  }
  // A click beside the rows, or with none selected, has a menu for pages alone. The two entries
  // that need a page are greyed and select all stays available.
  if (level == 3) {
    if (!menu.LoadMenu(4052) || !(popup = menu.GetSubMenu(0))) return;
    caption(32844, 20, MF_GRAYED | MF_DISABLED);
    caption(32843, 19, MF_GRAYED | MF_DISABLED);
    caption(333, 114);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    ShowCountText(selected, 3);
  }
}

void CSHLIBSharedLibrary::OnSelectAll() {
  m_bDocumentChoice = 1;
  m_bSelectAllChecked = TRUE;
  const int rows = m_listDocuments.GetItemCount();
  // The mask names both bits but the value sets just the selection, so each row is selected and
  // loses the focus mark.
  for (int i = 0; i < rows; ++i) m_listDocuments.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
  g_bListFocus = 1;
  m_listDocuments.EnsureVisible(0, FALSE);
  if (CMenu* bar = GetMenu()) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_CHECKED);
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    m_wndStatusBar.UpdatePanes(TRUE, TRUE);
    return;
  }
  // 3 is 0x1 | 0x2. Bit 4 is added when there are fewer than two rows, in keeping with the
  // single-page rule in OnListRightClick.
  EnableCommands(1, 3, 1);
  if (rows < 2) EnableCommands(1, 4, 1);
  EnableCommands(0, 0x8000, 1);
  ShowCountText(rows, 3);
  m_wndStatusBar.UpdatePanes(TRUE, TRUE);
}
