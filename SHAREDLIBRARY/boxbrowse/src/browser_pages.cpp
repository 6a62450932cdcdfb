// The browser window's document display: a folder's documents or a document's pages in the
// list, the chosen pages handed to the hosts, the transfer, save and properties commands, and
// the deletion of pages and documents.
#include <win/fileapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>

#include <plat/unicode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/dialogs.h"
#include "boxbrowse/download.h"
#include "boxbrowse/properties.h"
#include "boxbrowse/savedialog.h"
#include "texts.h"

// Both chain builders set this to zero first, and AppendChosenPage adds one for each node it
// links. OnTransfer then copies it into g_nChosenPageCount, even when building failed part way.
DWORD g_nBuiltPageCount = 0;
// Created by SaveChosenPages and deleted either when the download ends or at the start of the next
// transfer, so at most one progress window exists at a time.
CSHLIBDownLoadInProgress* g_pDownloadProgress = nullptr;

namespace {

using boxui::Text;

std::u16string Utf16(const std::string& text) { return plat::FromUtf8(text); }

// Tree and row data is either a small number or a record pointer. Values below kRootItemData are
// box positions and kRootItemData marks the root; both give null here, as does data zeroed before
// an item is deleted. Callers use the null to tell a box or the root from a folder or document.
TreeItemRecord* RecordOf(DWORD_PTR data) {
  return data > kRootItemData ? reinterpret_cast<TreeItemRecord*>(data) : nullptr;
}

// Codes that are themselves about the connection: no "connection lost" line after them.
bool SaysConnectionLost(DWORD code) { return code != 1460 && code != 4351 && code != 12008 && code != 12012; }

// Decides whether ErrorText adds text 356. Each value but kNever still requires the exception to
// report an invalid connection; kUnlessConnectionCode also leaves the line out for the four codes
// listed above, whose own message already speaks of it.
enum class Lost { kNever, kAlways, kUnlessConnectionCode };

// "<text>\n<message>" and a line feed when `line_feed`, then text 356 by the rule.
std::u16string ErrorText(UINT text, CSHLIBException& error, bool line_feed, Lost rule) {
  std::u16string m = Text(text) + u"\n" + Utf16(error.BuildMessage());
  if (line_feed) m += u"\n";
  // Callers that ask for no line feed also pass kNever, so text 356 starts on a line of its own
  // wherever it is added.
  if (!error.IsConnectionValid() &&
      (rule == Lost::kAlways || (rule == Lost::kUnlessConnectionCode && SaysConnectionLost(error.GetCode()))))
    m += Text(356);
  return m;
}

// Takes the handle's address so that the owner's copy becomes null and a second call does nothing.
// The unlock drops a lock that may still be held; on a block that is not locked it has no effect.
void FreeHandle(HGLOBAL* h) {
  if (!h || !*h) return;
  GlobalUnlock(*h);
  GlobalFree(*h);
  *h = nullptr;
}

// The index is checked against g_nPageCount, not against the size of the block, so the list passed
// in must be the one that count was set for.
const PageProperty* PageOf(HGLOBAL list, DWORD i) {
  if (!list || i >= g_nPageCount) return nullptr;
  auto* pages = static_cast<const PageProperty*>(GlobalLock(list));
  GlobalUnlock(list);
  return pages ? &pages[i] : nullptr;
}

// The item shows no expand button.
void MarkChildless(CTreeCtrl& tree, HTREEITEM item) {
  // The mask names just the child count, so the item's text, image and data are left as they are.
  TVITEMW childless{};
  childless.mask = TVIF_CHILDREN;
  childless.hItem = item;
  childless.cChildren = 0;
  tree.SetItem(&childless);
}

// The summary flags after one more chosen page.
void NoteChosenPage(const PageProperty& page) {
  const DWORD s = page.sourceKind, c = page.colourKind;
  // The three "all" flags start at 1 and can only be cleared here, so the order of the pages does
  // not matter. One page of colour kind 2 and one of kind 0 leave all three at 0; with no pages
  // all three stay 1.
  if (c != 2) g_bAllMonochrome = 0;
  if (c != 0) g_bAllColourKind0 = 0;
  if (c != 1) g_bAllColourKind1 = 0;
  // The two source flags work the other way: they start at 0 and one page is enough to set them.
  // Source kinds 2 and 3 leave both untouched whatever their colour.
  if (s != 2 && s != 3) {
    g_bOtherSource = 1;
    if (c != 2) g_bOtherSourceNotMono = 1;
  }
}

}  // namespace

// ---- Showing a folder or a document ----

void CSHLIBSharedLibrary::ShowSelectedNode() {
  // The selected item's data decides the path: no record means a box or the root and just updates
  // commands, a record with a nonzero kind shows a document's pages, and kind 0 reloads a folder
  // and lists its documents.
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  if (!boxui::LanguagePresent(m_hWnd)) return;
  TreeItemRecord* record = RecordOf(m_treeBoxes.GetItemData(item));
  if (!record) {
    EnableCommands(1, 0x4 | 0x8000, 1);
    return;
  }
  if (!record->item) return;
  // The worker fills the rows cleared here.
  WaitForWorker();
  // The cache goes before the rows, and both go before any id or level changes, so the old rows
  // are not read under the new node's level.
  ClearListCache(FALSE);
  m_listDocuments.DeleteAllItems();
  HTREEITEM parent = m_treeBoxes.GetParentItem(item);
  if (record->item->kind != 0) {
    m_listDocuments.RedrawWindow();
    m_treeBoxes.RedrawWindow();
    // Removes the single-selection style, because a document's pages can be chosen several at a
    // time for transfer and deletion.
    m_listDocuments.ModifyStyle(LVS_SINGLESEL, 0);
    EnableCommands(1, 0x4000, 0);
    EnableCommands(1, 0x80 | 0x200, 1);
    EnableCommands(1, 0x1 | 0x2 | 0x8, 1);
    g_nListLevel = 3;
    m_bDocumentShown = 1;
    g_nDocumentId = record->document;
    g_nFolderId = record->folder;
    m_bDocumentStatus = record->item->status != 0 ? 1 : 0;
    if (!m_bDocumentStatus && !g_bDeviceConnectionValid) ShowConnectionPicture(277);
    // A document hangs either under a folder or directly under a box. The parent is taken as the
    // box until its record shows it to be a folder; then the box is one level further up.
    HTREEITEM box_item = parent;
    const TreeItemRecord* parent_record = parent ? RecordOf(m_treeBoxes.GetItemData(parent)) : nullptr;
    if (parent_record && parent_record->item && parent_record->item->kind == 0) {
      g_strFolderName = parent_record->item->name;
      box_item = m_treeBoxes.GetParentItem(parent);
    } else {
      g_strFolderName.clear();
    }
    // The flags are kept by the box's position in the box list.
    const DWORD_PTR position = box_item ? m_treeBoxes.GetItemData(box_item) : kRootItemData;
    // The bound keeps the root marker and large positions from indexing past the flag array.
    if (position < static_cast<DWORD_PTR>(kBoxFlagCount) && !g_abBoxChecked[position]) {
      // Set before the access check, whose error is dropped, so a box that refuses the password is
      // not checked again each time one of its documents is selected while the flag stands.
      g_abBoxChecked[position] = 1;
      m_hCollection = CachedCollection(record->box, 0);
      if (g_szBoxPassword[0]) {
        CSHLIBException unused;
        g_pBackEnd->CheckBoxAccess(record->box, g_szBoxPassword, &unused);
      }
    }
    g_nBoxNumber = record->box;
    BoxCollectionItem fetched{};
    CSHLIBException error;
    // The call is given no ids; each use of it in these methods comes after the box, folder and
    // document globals have been set. On failure the page count is zeroed and the selection moves
    // back to the parent, so the tree does not stay on a document that shows no pages.
    if (!g_pBackEnd->GetDocumentProperty(&error, &fetched)) {
      g_nPageCount = 0;
      SetStatusText(u"", 1);
      MessageBoxW(m_hWnd, ErrorText(442, error, true, Lost::kAlways).c_str(), Text(355).c_str(), MB_ICONSTOP);
      if (parent) m_treeBoxes.SelectItem(parent);
      return;
    }
    // The stamps are compared as formatted text, so a difference the format does not show counts
    // as no change. When they differ, ShowDocumentPages replaces the record's stored properties as
    // well as its page list.
    const bool changed = FormatDateTime(record->item->lastUpdate) != FormatDateTime(fetched.lastUpdate);
    ShowDocumentPages(record, FALSE, changed ? TRUE : FALSE);
    // Read after ShowDocumentPages, which may have overwritten the record's item with fresh
    // properties.
    g_strDocumentName = record->item->name;
    ShowCountText(0, 2);
  } else {
    EnableCommands(1, 0x4000, 1);
    EnableCommands(1, 0x80 | 0x200, 1);
    g_strFolderName = record->item->name;
    EnableCommands(0, 0x1 | 0x2 | 0x8, 1);
    g_nListLevel = 2;
    // Data below kRootItemData is the parent box's position in the box list, which is what
    // g_nBoxIndex holds.
    if (parent && m_treeBoxes.GetItemData(parent) < kRootItemData)
      g_nBoxIndex = static_cast<int>(m_treeBoxes.GetItemData(parent));
    // The old document nodes go first, because AddFolderChildren puts in the whole set again and
    // would otherwise double them.
    DeleteChildren(item);
    g_nBoxNumber = record->box;
    m_hCollection = CachedCollection(record->box, 0);
    // Stays false when the fetch throws or returns FALSE. The folder then remains without children
    // and with an empty list, while the count text and the commands below are still updated.
    bool loaded = false;
    try {
      loaded = FetchCollection(record->box, record->folder) != FALSE;
    } catch (CSHLIBException& error) {
      const std::u16string message = ErrorText(334, error, true, Lost::kUnlessConnectionCode);
      ShowConnectionPicture(error.IsConnectionValid() ? 276 : 277);
      MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
    }
    if (loaded) {
      AddFolderChildren(record, item);
      ShowFolderDocuments(record, FALSE);
    }
    ShowCountText(0, 1);
  }
  EnableCommands(1, 0x4 | 0x8000, 1);
}

// Prepares everything the loading worker needs, then starts it and returns TRUE without waiting
// for the rows. With `use_cached` the record's present page list and g_nPageCount are kept; with
// `refresh_document` the record's properties are read again first. FALSE means the steps so far
// were undone by `fail`.
BOOL CSHLIBSharedLibrary::ShowDocumentPages(TreeItemRecord* record, BOOL use_cached, BOOL refresh_document) {
  if (!boxui::LanguagePresent(m_hWnd)) return TRUE;
  bool progress = false;
  CImageList* images = nullptr;
  // The common way out for each failed step. `images` and `progress` record how far the method
  // got, so just what was set up is taken down. A null error means there is nothing to report and
  // the list is left as it is.
  auto fail = [&](CSHLIBException* error) {
    if (error) {
      const std::u16string message = ErrorText(334, *error, true, Lost::kUnlessConnectionCode);
      MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
      ShowConnectionPicture(error->IsConnectionValid() ? 276 : 277);
      m_listDocuments.DeleteAllItems();
    }
    // The list control is detached before the image list is destroyed, since it would otherwise
    // keep drawing from a dead handle.
    if (images) {
      m_listDocuments.SetImageList(nullptr, LVSIL_NORMAL);
      m_imagesLarge.DeleteImageList();
    }
    if (g_hWorkerEvent) CloseHandle(g_hWorkerEvent);
    g_hWorkerEvent = nullptr;
    EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8, 1);
    if (progress) {
      m_wndProgressBar.EndProgress();
      m_wndProgressBar.ShowWindow(SW_HIDE);
    }
    SetStatusText(Text(120), 0);
    return FALSE;
  };
  if (!SetColumns()) return fail(nullptr);
  SetStatusText(Text(144), 0);
  if (!record || !record->item) return fail(nullptr);
  // The worker reads the page list replaced below.
  WaitForWorker();
  // The collection and the three ids are set before the back end is asked for anything, so a
  // refresh and the page list concern the same document.
  m_hCollection = CachedCollection(record->box, record->folder);
  g_nBoxNumber = record->box;
  g_nFolderId = record->folder;
  g_nDocumentId = record->document;
  CSHLIBException error;
  if (refresh_document) {
    BoxCollectionItem fresh{};
    if (!g_pBackEnd->GetDocumentProperty(&error, &fresh)) return fail(&error);
    *record->item = fresh;
  }
  if (!use_cached) {
    int count = 0;
    HGLOBAL block = nullptr;
    PageProperty* list =
        g_pBackEnd->GetPagePropertyList(record->document, record->folder, record->box, &error, &count, &block);
    // A list that arrives together with an error code is treated as a failure. The record then
    // keeps its earlier page list, and a newly delivered block is released.
    if (!list || error.GetCode() != 0) {
      if (block && block != record->list) FreeHandle(&block);
      return fail(&error);
    }
    // The record owns its page list: the old block is freed before the new one is stored. Row data
    // points into this block, which is why the worker had to finish first.
    FreeHandle(&record->list);
    record->list = block;
    // A negative count becomes 0, since the unsigned global would otherwise turn it into a huge
    // number of pages.
    g_nPageCount = count > 0 ? static_cast<DWORD>(count) : 0;
  }
  ApplyLongListRule(*this, g_nPageCount);
  m_bDocumentStatus = record->item->status != 0 ? 1 : 0;
  if (!m_bDocumentStatus && !g_bDeviceConnectionValid) ShowConnectionPicture(277);
  images = PrepareImageLists(TRUE);
  // One image slot is reserved per page before the worker starts.
  if (!images || !images->SetImageCount(g_nPageCount)) return fail(nullptr);
  // The size test also guards the array index: sizes run from 1 to 3, so size 2 checks command
  // 32824.
  if (m_nView == kViewIcons && !g_bThumbsSuspended && m_nThumbSize >= 1 && m_nThumbSize <= 3) {
    const UINT sizes[] = {32823, 32824, 32825};
    if (CMenu* bar = GetMenu()) bar->CheckMenuItem(sizes[m_nThumbSize - 1], MF_BYCOMMAND | MF_CHECKED);
  }
  g_nDocumentId = record->document;
  g_nFolderId = record->folder;
  g_nBoxNumber = record->box;
  // The progress display over pane 1 of the main status bar.
  CRect pane, bar;
  // The pane's rectangle is relative to the status bar, while the progress bar is placed in
  // browser coordinates. With the bar at (0, 400) in the browser and the pane at (200, 2), the
  // progress bar goes to (200, 402).
  m_wndStatusBar.GetItemRect(1, &pane);
  m_wndStatusBar.GetWindowRect(&bar);
  ScreenToClient(&bar);
  pane.OffsetRect(bar.left, bar.top);
  m_wndProgressBar.SetWindowPos(nullptr, pane.left, pane.top, pane.Width(), pane.Height(),
                                SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Ten units are counted per page, so 7 pages give an upper end of 70. An empty document gets
  // 100, which keeps the range from being zero wide.
  m_wndProgressBar.StartProgress(0, g_nPageCount ? static_cast<int>(g_nPageCount) * 10 : 100, 10);
  progress = true;
  if (g_hWorkerEvent) CloseHandle(g_hWorkerEvent);
  // An auto-reset event that starts unsignalled: one signal releases one wait and then clears
  // itself.
  g_hWorkerEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_hWorkerEvent) return fail(nullptr);
  WaitForWorker();
  // Set before the thread exists, so the worker finds the flag standing from its first instruction
  // and nothing it does to the flag is overwritten here. It is taken back if the thread cannot be
  // created.
  m_bWorkerRunning = 1;
  g_hWorkerThread = CreateThread(nullptr, 0, &CSHLIBSharedLibrary::LoadingWorker, this, 0, nullptr);
  if (!g_hWorkerThread) {
    m_bWorkerRunning = 0;
    return fail(nullptr);
  }
  return TRUE;
}

// Fills the six text columns of rows that already exist. It adds no rows, and returns TRUE even
// when there is nothing to write.
BOOL CSHLIBSharedLibrary::WritePageReportTexts(TreeItemRecord* record) {
  [[maybe_unused]] CWaitCursor wait;
  CDC* dc = m_listDocuments.GetDC();
  if (!dc) return TRUE;
  if (!record || !m_hLangLib || !record->list) {
    m_listDocuments.ReleaseDC(dc);
    return TRUE;
  }
  // Column widths are measured through this device context, so it must carry the list's own font.
  // The earlier font is put back before the context is released.
  CFont* old = dc->SelectObject(m_listDocuments.GetFont());
  char cell[600];
  const std::string x = g_pBackEnd->LoadText(261), dpi = g_pBackEnd->LoadText(215), kb = g_pBackEnd->LoadText(272);
  const int rows = m_listDocuments.GetItemCount();
  for (DWORD i = 0; i < g_nPageCount; ++i) {
    const PageProperty* page = PageOf(record->list, i);
    if (!page) break;
    // The row of this page: the rows may have been sorted.
    LVFINDINFOW find{};
    // Each page row carries the address of its page record as item data, so the search by that
    // value finds the row wherever sorting has put it. A page without a row is skipped.
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(page);
    const int row = m_listDocuments.FindItem(&find, -1);
    if (row < 0 || row >= rows) continue;
    std::u16string cells[6];
    cells[0] = Utf16(g_pBackEnd->SourceTypeText(page->sourceKind));
    // Resolutions are stored in tenths: a stored 6000 is shown as 600, horizontal before vertical.
    std::snprintf(cell, sizeof cell, "%d %s %d %s", static_cast<int>(page->horizontalResolution / 10), x.c_str(),
                  static_cast<int>(page->verticalResolution / 10), dpi.c_str());
    cells[1] = Utf16(cell);
    cells[2] = ColourText(page->colourKind);
    // Here the height comes first and the width second.
    std::snprintf(cell, sizeof cell, "%d %s %d", static_cast<int>(page->height), x.c_str(),
                  static_cast<int>(page->width));
    cells[3] = Utf16(cell);
    cells[4] = Utf16(g_pBackEnd->PaperSizeText(page->paperSize));
    // Rounds up to whole units of 1024 bytes: 1 and 1024 both show 1, 1025 shows 2, and 0 stays 0.
    // The sum is made in 64 bits so that adding 1023 to a size near 4 GB cannot wrap.
    std::snprintf(cell, sizeof cell, "%d %s",
                  static_cast<int>((static_cast<unsigned long long>(page->dataSize) + 1023) / 1024), kb.c_str());
    cells[5] = Utf16(cell);
    // Column 0 is left alone; cell 0 belongs to column 1 and cell 5 to column 6.
    for (int c = 0; c < 6; ++c) {
      FitColumn(cells[c], c + 1, dc);
      m_listDocuments.SetItemText(row, c + 1, cells[c].c_str());
    }
  }
  dc->SelectObject(old);
  m_listDocuments.ReleaseDC(dc);
  return TRUE;
}

// ---- The chosen pages ----

namespace {

// Appends a copy of `page` behind `*tail` (or as the list's head); false after the message.
bool AppendChosenPage(HWND owner, const PageProperty& page, SelectedPageNode** tail) {
  // The node as the list's release expects it; the page copy by the run-time allocator.
  auto* node = new (std::nothrow) SelectedPageNode{};
  auto* copy = node ? static_cast<PageProperty*>(std::malloc(sizeof(PageProperty))) : nullptr;
  if (!node || !copy) {
    // If the copy could not be allocated the node may still exist and must go; deleting a null
    // node does nothing.
    delete node;
    if (boxui::LanguagePresent(owner)) MessageBoxW(owner, Text(39).c_str(), Text(355).c_str(), MB_ICONSTOP);
    return false;
  }
  // A copy is needed because the record's page list can be freed and fetched again while the chain
  // is still in use.
  std::memcpy(copy, &page, sizeof page);
  // The ids come from the globals, not from the page, so a caller must have set them for the
  // document the page belongs to.
  node->folderId = g_nFolderId;
  node->documentId = g_nDocumentId;
  node->pageNumber = page.pageNumber;
  node->page = copy;
  node->next = nullptr;
  // A node is linked only behind the true end of the chain, or as its head when there is no tail.
  // A tail that already has a successor is refused, because linking there would lose the nodes
  // behind it.
  if (*tail && !(*tail)->next) (*tail)->next = node;
  else if (!*tail) g_pChosenPages = node;
  else {
    std::free(copy);
    delete node;
    return false;
  }
  *tail = node;
  ++g_nBuiltPageCount;
  return true;
}

}  // namespace

// Takes the first selected row plus one, so that 0 can mean no selection: a first selected row 4
// arrives as 5. With a null tail the first node becomes g_pChosenPages, so the caller must have
// freed the earlier chain. On FALSE the nodes already linked stay there until the next transfer
// frees them.
BOOL CSHLIBSharedLibrary::BuildChosenPages(int first_selected_plus_one, SelectedPageNode* tail) {
  g_nBuiltPageCount = 0;
  g_bAllMonochrome = 1;
  g_bAllColourKind0 = 1;
  g_bAllColourKind1 = 1;
  g_bOtherSource = 0;
  g_bOtherSourceNotMono = 0;
  if (first_selected_plus_one == 0) return TRUE;
  // The first selected row itself, then the rows after it.
  int row = first_selected_plus_one - 1;
  if (!(m_listDocuments.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
    row = m_listDocuments.GetNextItem(row, LVNI_SELECTED);
  for (; row != -1; row = m_listDocuments.GetNextItem(row, LVNI_SELECTED)) {
    const auto* page = reinterpret_cast<const PageProperty*>(m_listDocuments.GetItemData(row));
    if (!page) return FALSE;
    // The pages belong to the document selected in the tree, so a lost selection, or a record
    // without its item, stops the build.
    HTREEITEM item = m_treeBoxes.GetSelectedItem();
    if (!item) return FALSE;
    const DWORD_PTR data = m_treeBoxes.GetItemData(item);
    if (const TreeItemRecord* record = RecordOf(data); record && !record->item) return FALSE;
    NoteChosenPage(*page);
    if (!AppendChosenPage(m_hWnd, *page, &tail)) return FALSE;
  }
  return TRUE;
}

// Chains every page of one document. The record may come from the tree or from a list row, and its
// page list may be replaced on the way.
BOOL CSHLIBSharedLibrary::BuildChosenDocument(TreeItemRecord* node, SelectedPageNode* tail) {
  g_nBuiltPageCount = 0;
  g_bAllMonochrome = 1;
  g_bAllColourKind0 = 1;
  g_bAllColourKind1 = 1;
  if (!boxui::LanguagePresent(m_hWnd)) return FALSE;
  if (!node || !node->item) return FALSE;
  // Right for the document being shown; a freshly fetched list brings its own count below.
  DWORD count = g_nPageCount;
  // A document chosen as a row of a box or folder: its page list is fetched afresh. The page
  // rows of a shown document point into its page list, which stays.
  if (g_bListFocus && m_listDocuments.GetNextItem(-1, LVNI_SELECTED) != -1 && g_nListLevel != 3) {
    // Freed before the fetch, so after a failed fetch the record has no page list rather than an
    // outdated one.
    FreeHandle(&node->list);
    CSHLIBException error;
    int n = 0;
    HGLOBAL block = nullptr;
    g_nBoxNumber = node->box;
    PageProperty* list = g_pBackEnd->GetPagePropertyList(node->document, node->folder, node->box, &error, &n, &block);
    if (!list || error.GetCode() != 0) {
      const std::u16string message = ErrorText(425, error, true, Lost::kUnlessConnectionCode);
      ShowConnectionPicture(error.IsConnectionValid() ? 276 : 277);
      MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
      EnableCommands(0, 15, 1);
      FreeHandle(&block);
      return FALSE;
    }
    node->list = block;
    count = n > 0 ? static_cast<DWORD>(n) : 0;
  }
  if (!node->list) return FALSE;
  g_bOtherSource = 0;
  g_bOtherSourceNotMono = 0;
  // An empty document counts as success and leaves the chain empty. The signed test also stops a
  // count above the int range.
  if (static_cast<int>(count) <= 0) return TRUE;
  auto* pages = static_cast<const PageProperty*>(GlobalLock(node->list));
  GlobalUnlock(node->list);
  if (!pages) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    // AppendChosenPage copies these two into each node, and the chosen document need not be the
    // one last shown.
    g_nFolderId = node->folder;
    g_nDocumentId = node->document;
    NoteChosenPage(pages[i]);
    if (!AppendChosenPage(m_hWnd, pages[i], &tail)) return FALSE;
  }
  return TRUE;
}

// ---- Transfer, save and properties ----

namespace {

// Deletes the progress window of an earlier download.
void DeleteDownloadProgress() {
  // The window is destroyed before its object. The object can exist without a window when its
  // creation failed, hence the handle test.
  if (!g_pDownloadProgress) return;
  if (g_pDownloadProgress->GetSafeHwnd()) g_pDownloadProgress->DestroyWindow();
  delete g_pDownloadProgress;
  g_pDownloadProgress = nullptr;
}

}  // namespace

// Decides what is to be transferred, asks, builds the chain of pages and hands it on: in host mode
// 1 by locking the document and ending the dialog, otherwise through SaveChosenPages.
void CSHLIBSharedLibrary::OnTransfer() {
  if (!boxui::LanguagePresent(m_hWnd)) return;
  DeleteDownloadProgress();
  // The global head must be null before building, because the builders start a new chain with a
  // null tail.
  CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
  g_pChosenPages = nullptr;
  const int first = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
  // Row plus one, or 0 when the tree has the focus; selected rows are then ignored and the tree's
  // document is taken.
  const int n = g_bListFocus ? first + 1 : 0;
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  TreeItemRecord* tree_record = item ? RecordOf(m_treeBoxes.GetItemData(item)) : nullptr;
  const bool pages = m_bChooseFromList != 0;
  TreeItemRecord* chosen = nullptr;
  // Three cases: chosen pages belong to the tree's document, a document choice or a missing row
  // selection also means the tree's record, and otherwise the first selected row carries the
  // record itself.
  if (pages) {
    if (n == 0) return;
    chosen = tree_record;
  } else if (n == 0 || m_bDocumentChoice) {
    chosen = tree_record;
  } else {
    chosen = RecordOf(m_listDocuments.GetItemData(first));
  }
  // The flag brackets the message box, whose own message loop lets other handlers of this window
  // run while the question is open.
  m_bQuestionOpen = 1;
  const int answer =
      MessageBoxW(m_hWnd, Text(31).c_str(), Text(g_nHostMode == 1 ? 35 : 6).c_str(), MB_ICONQUESTION | MB_YESNOCANCEL);
  m_bQuestionOpen = 0;
  // Kept because it becomes the dialog's result in host mode 1, where the caller can tell Yes from
  // No. Any other answer leaves here before a page is chained.
  g_nTransferAnswer = answer;
  if (answer != IDYES && answer != IDNO) return;
  [[maybe_unused]] CWaitCursor wait;
  const BOOL built = pages ? BuildChosenPages(n, nullptr) : BuildChosenDocument(chosen, nullptr);
  g_bWholeDocument = pages ? 0 : 1;
  // The progress and save dialogs read the count in both modes.
  g_nChosenPageCount = static_cast<int>(g_nBuiltPageCount);
  if (!built) return;
  if (g_nHostMode == 1) {
    CSHLIBException error;
    // A missing document is turned into an error so that it goes through the same message as a
    // failed lock.
    if (!chosen || !chosen->item || chosen->document == 0) {
      error.SetError(kBackEndSource, 262, 87);
    } else {
      g_nBoxNumber = chosen->box;
      g_nFolderId = chosen->folder;
      g_nDocumentId = chosen->document;
      g_pBackEnd->LockDocumentChecked(chosen->folder, &error, chosen->item);
      if (error.GetCode() == 0) {
        // The document stays locked when the dialog ends here; this path does not unlock it.
        EndDialog(g_nTransferAnswer);
        return;
      }
    }
    const std::u16string message = ErrorText(425, error, true, Lost::kUnlessConnectionCode);
    if (!error.IsConnectionValid()) ShowConnectionPicture(277);
    MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
    // Error code 20 reloads what is on screen. The refill follows the tree's selection, not the
    // chosen record, which may have been a single row; a selected box has no record and is handled
    // by the second branch.
    if (error.GetCode() == 20 && tree_record) {
      ShowConnectionPicture(276);
      DeleteCacheBitmaps(g_strTempFolder);
      m_listDocuments.DeleteAllItems();
      if (g_nListLevel == 3) ShowDocumentPages(tree_record, FALSE, FALSE);
      else if (tree_record->item && tree_record->item->kind == 0) ShowFolderDocuments(tree_record, FALSE);
    } else if (error.GetCode() == 20 && item && m_treeBoxes.GetItemData(item) < kRootItemData) {
      ShowConnectionPicture(276);
      DeleteCacheBitmaps(g_strTempFolder);
      m_listDocuments.DeleteAllItems();
      ShowBoxContents(FALSE);
    }
    return;
  }
  if (SaveChosenPages(chosen)) ShowConnectionPicture(276);
}

// Asks for the save settings, locks the document and opens the progress window. TRUE means a
// download window is up, or that the list was refilled after error code 20. A cancelled save
// dialog returns before anything is locked.
BOOL CSHLIBSharedLibrary::SaveChosenPages(TreeItemRecord* record) {
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return FALSE;
  const DWORD_PTR tree_data = m_treeBoxes.GetItemData(item);
  if (!record) record = RecordOf(tree_data);
  // A box selected in the tree carries no record, a folder no document: nothing to lock.
  const bool document = record && record->item && record->document != 0;
  if (!RunSaveDialog(this, document ? record->item->name : std::string())) return FALSE;
  UpdateWindow();
  if (m_hLangLib) {
    SetStatusText(Text(349), 0);
    m_wndStatusBar.UpdatePanes(TRUE, TRUE);
  } else {
    MessageBoxW(m_hWnd, u"Loading boxlang.dll is failed", u"Error", MB_ICONSTOP);
  }
  CSHLIBException error;
  BOOL locked = FALSE;
  {
    [[maybe_unused]] CWaitCursor wait;
    if (document) {
      g_nBoxNumber = record->box;
      g_nFolderId = record->folder;
      g_nDocumentId = record->document;
      locked = g_pBackEnd->LockDocumentChecked(record->folder, &error, record->item);
    } else {
      error.SetError(kBackEndSource, 262, 87);
    }
  }
  if (locked && error.GetCode() == 0) {
    // The progress window is not modal, so the browser is disabled while it runs. OnDownloadEnded
    // enables it again.
    EnableWindow(FALSE);
    if (!g_pDownloadProgress) g_pDownloadProgress = new (std::nothrow) CSHLIBDownLoadInProgress(this);
    if (g_pDownloadProgress) {
      // Given before the window is created, so the name is already there while it is being set up.
      g_pDownloadProgress->SetFolderName(g_strFolderName);
      if (g_pDownloadProgress->Create(4082, this)) {
        g_pDownloadProgress->ShowWindow(SW_SHOW);
        return TRUE;
      }
    }
    // Nothing will download: the browser is usable again and the document unlocked.
    EnableWindow(TRUE);
    // A separate exception takes the unlock's result, which is not reported. The ids are the ones
    // set just before the lock.
    CSHLIBException unused;
    g_pBackEnd->UnlockDocument(g_nDocumentId, g_nFolderId, 0, &unused);
    return FALSE;
  }
  std::u16string message = Text(425) + u"\n" + Utf16(error.BuildMessage()) + u"\n";
  if (!error.IsConnectionValid()) {
    ShowConnectionPicture(277);
    if (SaysConnectionLost(error.GetCode())) message += Text(356);
  }
  MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
  if (error.GetCode() != 20) return FALSE;
  ShowConnectionPicture(276);
  DeleteCacheBitmaps(g_strTempFolder);
  m_listDocuments.DeleteAllItems();
  // The refill follows the tree's selection.
  TreeItemRecord* shown = RecordOf(tree_data);
  // A box is known by its small data value and has no record, so it is tested before the record.
  // The root passes this test and ends at the next one.
  if (tree_data < kRootItemData) return ShowBoxContents(FALSE);
  if (!shown || !shown->item) return FALSE;
  if (shown->item->kind == 0) return ShowFolderDocuments(shown, FALSE);
  return ShowDocumentPages(shown, FALSE, FALSE);
}

// A selected row counts while the list has the focus; otherwise the tree item does. Either way the
// globals naming the box, folder and document are set before a folder, document or page sheet
// opens, since the sheets are not handed the record.
void CSHLIBSharedLibrary::OnProperties() {
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  if (!boxui::LanguagePresent(m_hWnd)) return;
  const int first = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
  const int n = first + 1;
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  TreeItemRecord* tree_record = RecordOf(data);
  const bool hosted = g_nHostMode == 1;
  // In these helpers the pages are local objects added by address; that holds because DoModal does
  // not return until the sheet is closed.
  auto run_box = [&] {
    CSHLIBPropertySheet sheet(Text(296).c_str(), hosted, this);
    CBoxProperty page(this);
    sheet.AddPage(&page);
    sheet.DoModal();
  };
  auto run_folder = [&] {
    CSHLIBPropertySheet sheet(Text(336).c_str(), hosted, this);
    CSHLIBFolderProperty page(this);
    sheet.AddPage(&page);
    sheet.DoModal();
  };
  auto run_document = [&] {
    g_nPropertyPageIndex = 0;
    CSHLIBPropertySheet sheet(Text(29).c_str(), hosted, this);
    CDocumentProperty document(this);
    CSHLIBPageProperty page;
    sheet.AddPage(&document);
    sheet.AddPage(&page);
    if (sheet.DoModal() == 0) ShowConnectionPicture(277);
  };
  if (n != 0 && g_bListFocus) {
    // What the row's data means depends on the list level: at 3 it is a page record, at 1 and 2 a
    // tree record, and at 0 it is not read as either.
    const DWORD_PTR row = m_listDocuments.GetItemData(first);
    const int level = g_nListLevel;
    if (level == 3) {
      if (!tree_record || !row) return;
      g_nBoxNumber = tree_record->box;
      g_nFolderId = tree_record->folder;
      g_nDocumentId = tree_record->document;
      // The fetched copy is not used; the call serves to find out whether the document can still
      // be read before the sheet opens.
      BoxCollectionItem fetched{};
      CSHLIBException error;
      if (!g_pBackEnd->GetDocumentProperty(&error, &fetched)) {
        MessageBoxW(m_hWnd, ErrorText(442, error, true, Lost::kAlways).c_str(), Text(355).c_str(), MB_ICONSTOP);
        return;
      }
      // Page numbers start at 1 and the index at 0, so page 3 opens index 2.
      g_nPropertyPageIndex = static_cast<int>(reinterpret_cast<const PageProperty*>(row)->pageNumber) - 1;
      CSHLIBPropertySheet sheet(Text(113).c_str(), hosted, this);
      CSHLIBPageProperty page;
      sheet.AddPage(&page);
      sheet.DoModal();
    } else if (level == 1 || level == 2) {
      TreeItemRecord* record = RecordOf(row);
      if (!record || !record->item) return;
      g_nBoxNumber = record->box;
      g_nFolderId = record->folder;
      if (record->item->kind == 0) {
        run_folder();
      } else {
        g_nDocumentId = record->document;
        // A nonzero folder means the document lies in the folder selected in the tree. Documents
        // directly in a box have folder 0 and leave the name unchanged.
        if (record->folder != 0) g_strFolderName = plat::ToUtf8(m_treeBoxes.GetItemText(item).str());
        run_document();
      }
    } else if (level == 0) {
      run_box();
    }
    return;
  }
  if (data == kRootItemData) return;
  if (data < kRootItemData) {
    run_box();
    return;
  }
  if (!tree_record || !tree_record->item) return;
  HTREEITEM parent = m_treeBoxes.GetParentItem(item);
  g_nBoxNumber = tree_record->box;
  g_nFolderId = tree_record->folder;
  if (tree_record->item->kind == 0) {
    if (parent && m_treeBoxes.GetItemData(parent) < kRootItemData)
      g_nBoxIndex = static_cast<int>(m_treeBoxes.GetItemData(parent));
    run_folder();
    return;
  }
  g_nDocumentId = tree_record->document;
  HTREEITEM box_item = parent;
  // With a nonzero folder the parent is that folder and the box is its parent; with folder 0 the
  // parent is already the box.
  if (tree_record->folder != 0 && parent) {
    g_strFolderName = plat::ToUtf8(m_treeBoxes.GetItemText(parent).str());
    box_item = m_treeBoxes.GetParentItem(parent);
  }
  if (box_item && m_treeBoxes.GetItemData(box_item) < kRootItemData)
    g_nBoxIndex = static_cast<int>(m_treeBoxes.GetItemData(box_item));
  run_document();
}

// ---- Deleting ----

BOOL CSHLIBSharedLibrary::DeleteCacheBitmaps(const std::string& folder) {
  // With no folder the pattern below would become \*.bmp and reach the root of the current drive.
  if (folder.empty()) return FALSE;
  const std::u16string base = Utf16(folder) + u"\\";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((base + u"*.bmp").c_str(), &found);
  // Finding no bitmap counts as success; any other reason for a failed search does not.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
  BOOL result = TRUE;
  for (;;) {
    // A bitmap that cannot be deleted is passed over and does not change the result, which tells
    // whether the search itself ran to its end.
    DeleteFileW((base + found.cFileName).c_str());
    if (!FindNextFileW(search, &found)) {
      result = GetLastError() == ERROR_NO_MORE_FILES ? TRUE : FALSE;
      break;
    }
  }
  FindClose(search);
  return result;
}

void CSHLIBSharedLibrary::OnDeleteCommand() { DeleteSelection(0); }

// Runs the same deletion as the command but without the question; the flag is also handed on to
// the back end.
LRESULT CSHLIBSharedLibrary::OnDeleteAfterTransfer(WPARAM, LPARAM) {
  DeleteSelection(1);
  return 0;
}

LRESULT CSHLIBSharedLibrary::OnDownloadEnded(WPARAM, LPARAM) {
  DeleteDownloadProgress();
  // Must come before the focus is set, because a disabled window's controls cannot take keyboard
  // input.
  EnableWindow(TRUE);
  SetStatusText(Text(120), 0);
  if (g_bListFocus == 1) m_listDocuments.SetFocus();
  else m_treeBoxes.SetFocus();
  m_wndStatusBar.UpdatePanes(TRUE, TRUE);
  return 0;
}

// Three paths share this method: selected pages of the shown document, a document chosen as a list
// row, and the document selected in the tree. Each asks the back end first and changes the display
// once that has succeeded.
void CSHLIBSharedLibrary::DeleteSelection(BYTE silent) {
  [[maybe_unused]] CWaitCursor wait;
  if (!boxui::LanguagePresent(m_hWnd)) return;
  auto finish = [&] {
    if (g_bDeviceConnectionValid == 1) ShowConnectionPicture(276);
  };
  auto show = [&](const std::u16string& text) { MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP); };
  auto unexpected = [&](UINT text) {
    show(Text(text) + u"\n" + Text(330));
    finish();
  };
  const int first = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
  const int selected = static_cast<int>(m_listDocuments.GetSelectedCount());
  const int level = g_nListLevel;
  const bool row_chosen = first != -1 && g_bListFocus;
  bool page_path = row_chosen;
  UINT question = 85;
  // Text 30 asks about pages and 85 about a document. At other list levels there is no question,
  // and the method ends further down without deleting.
  if (row_chosen) question = level == 3 ? 30 : level == 1 || level == 2 ? 85 : 0;
  if (silent == 0 && question != 0 &&
      MessageBoxW(m_hWnd, Text(question).c_str(), Text(86).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    finish();
    return;
  }
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return unexpected(level == 3 ? 341 : 352);
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  TreeItemRecord* record = RecordOf(data);
  // After this check a record that is not null also has its item, which the code below relies on.
  if (data > kRootItemData && (!record || !record->item)) return unexpected(level == 3 ? 341 : 352);
  const bool tree_is_document = record && record->item->kind != 0;
  if (page_path && tree_is_document && static_cast<DWORD>(selected) == g_nPageCount) {
    // Every page selected: the whole document goes.
    m_bChooseFromList = 0;
    page_path = false;
  }
  CMenu* bar = GetMenu();
  if (page_path && level == 3) {
    if (!record) return unexpected(341);
    // Every selected page, however many.
    std::vector<std::uint32_t> numbers;
    // The numbers are collected before the back end is called, since the rows and the page records
    // they point to are replaced after the deletion.
    for (int row = first; row != -1; row = m_listDocuments.GetNextItem(row, LVNI_SELECTED)) {
      const auto* page = reinterpret_cast<const PageProperty*>(m_listDocuments.GetItemData(row));
      if (!page) return unexpected(341);
      numbers.push_back(page->pageNumber);
    }
    g_nBoxNumber = record->box;
    g_nFolderId = record->folder;
    g_nDocumentId = record->document;
    CSHLIBException error;
    if (!g_pBackEnd->DeletePagesChecked(static_cast<DWORD>(numbers.size()), numbers.data(), &error, record->item,
                                        silent)) {
      if (!error.IsConnectionValid()) ShowConnectionPicture(277);
      show(ErrorText(341, error, false, Lost::kNever));
      if (error.GetCode() == 20) {
        ShowConnectionPicture(276);
        DeleteCacheBitmaps(g_strTempFolder);
        m_listDocuments.DeleteAllItems();
        ShowDocumentPages(record, FALSE, FALSE);
      }
      finish();
      return;
    }
    if (selected == m_listDocuments.GetItemCount() && bar) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_UNCHECKED);
    EnableCommands(1, 0x8004, 1);
    ShowConnectionPicture(276);
    DeleteCacheBitmaps(g_strTempFolder);
    WaitForWorker();
    m_listDocuments.DeleteAllItems();
    // Both the page list and the document's own properties are read again, because deleting pages
    // changes them too.
    ShowDocumentPages(record, FALSE, TRUE);
    finish();
    return;
  }
  if (page_path && level != 3 && level != 1 && level != 2) {
    finish();
    return;
  }
  if (page_path && (level == 1 || level == 2)) {
    // At these levels the first selected row is the one deleted.
    TreeItemRecord* row = RecordOf(m_listDocuments.GetItemData(first));
    if (!row || !row->item) return unexpected(352);
    g_nFolderId = row->folder;
    g_nBoxNumber = row->box;
    CSHLIBException error;
    // A FALSE result with error code 0 is treated as done; it takes both a FALSE result and an
    // error code to stop here.
    if (!g_pBackEnd->DeleteDocumentChecked(&error, row->item, silent) && error.GetCode() != 0) {
      if (!error.IsConnectionValid()) ShowConnectionPicture(277);
      show(ErrorText(352, error, false, Lost::kNever));
      finish();
      return;
    }
    EnableCommands(1, 0x8004, 1);
    EnableCommands(0, 3, 1);
    if (level == 2) m_treeBoxes.Expand(item, TVE_COLLAPSE);
    // Taken now because the list cache and the tree's children are cleared next; nothing after
    // this reads the row's record.
    const DWORD box = level == 1 ? static_cast<DWORD>(g_nBoxNumber) : row->box;
    const DWORD folder = level == 1 ? static_cast<DWORD>(g_nFolderId) : row->folder;
    WaitForWorker();
    ClearListCache(FALSE);
    m_listDocuments.DeleteAllItems();
    DeleteChildren(item);
    // FetchCollection reports by throwing. The document is already deleted by then, so the message
    // adds text 53 and the list and children stay as far as they were refilled.
    try {
      if (level == 1) {
        g_nFolderId = 0;
        FetchCollection(box, 0);
        FillBoxChildren(item);
        ShowBoxContents(FALSE);
        ShowCountText(0, 0);
      } else {
        FetchCollection(box, folder);
        if (record) AddFolderChildren(record, item);
        // The last document may just have gone, and the folder must then lose its expand button.
        if (!m_treeBoxes.GetChildItem(item)) MarkChildless(m_treeBoxes, item);
        ShowFolderDocuments(record, FALSE);
        ShowCountText(0, 1);
        m_listDocuments.Arrange(LVA_DEFAULT);
      }
    } catch (CSHLIBException& error) {
      show(Text(352) + u"\n" + Text(53) + u"\n" + Utf16(error.BuildMessage()));
      if (!error.IsConnectionValid()) ShowConnectionPicture(277);
    }
    finish();
    return;
  }
  // The document selected in the tree.
  if (!tree_is_document) return unexpected(352);
  // Both neighbours are looked up while the item still exists, since they decide the new
  // selection.
  HTREEITEM next = m_treeBoxes.GetNextSiblingItem(item);
  HTREEITEM parent = m_treeBoxes.GetParentItem(item);
  g_nBoxNumber = record->box;
  g_nFolderId = record->folder;
  g_nDocumentId = record->document;
  CSHLIBException error;
  if (!g_pBackEnd->DeleteDocumentChecked(&error, record->item, silent) && error.GetCode() != 0) {
    if (!error.IsConnectionValid()) ShowConnectionPicture(277);
    // When the user had selected every page row the message is the one for pages, although the
    // whole document was to go.
    show(ErrorText(row_chosen ? 341 : 352, error, false, Lost::kNever));
    finish();
    return;
  }
  DeleteCacheBitmaps(g_strTempFolder);
  WaitForWorker();
  m_listDocuments.DeleteAllItems();
  if (bar) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_UNCHECKED);
  // Worked out before the item is deleted: it must be the parent's first child and have no sibling
  // after it.
  const bool only_child = parent && m_treeBoxes.GetChildItem(parent) == item && !next;
  FreeHandle(&record->list);
  // Zeroed before the record is deleted, so a handler that runs while the tree removes the item
  // gets null from RecordOf instead of a dangling pointer.
  m_treeBoxes.SetItemData(item, 0);
  delete record;
  // The tree's own choice of a new selection is not shown: the one made below is.
  m_bTreeChanging = 1;
  m_treeBoxes.DeleteItem(item);
  // With nothing selected, the choice below is a real change and is announced by the tree. Had the
  // tree moved to the same item by itself, selecting it again would bring no notification.
  m_treeBoxes.SelectItem(nullptr);
  m_bTreeChanging = 0;
  if (only_child && parent) {
    // The parent held only this document: it has nothing left to expand.
    m_treeBoxes.Expand(parent, TVE_COLLAPSE);
    MarkChildless(m_treeBoxes, parent);
  }
  // Preference goes to the next sibling. When the last of several documents is deleted the parent
  // is selected, not the document before it.
  if (next) m_treeBoxes.SelectItem(next);
  else if (parent) m_treeBoxes.SelectItem(parent);
  finish();
}
