// The browser window's tree: a box's folders and documents, the box password asked on the way
// into a protected box, expanding and collapsing, clicks, the tree item records and the
// collection cache that the tree and the list read.
#include <plat/unicode.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "boxbrowse/browser.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/dialogs.h"
#include "boxbrowse/properties.h"
#include "texts.h"

namespace {

// These are whole values of the low state byte, built from the tree control's bits: 0x02 selected,
// 0x20 expanded, 0x40 expanded at least once. So 0x62 is the selected, open item, 0x42 a selected
// item that was open once and is now closed, and 0x60 an open item that isn't selected.
constexpr UINT kStateSelectedExpanded = 0x62, kStateSelectedOnce = 0x42, kStateExpandedOnly = 0x60;
constexpr UINT kStateOnce = 0x40, kStateSelected = 0x02;

// The mask keeps the low byte and drops the overlay and state image numbers above it, so the
// result can be compared with the constants by ==. A null item gives 0, which equals none of them.
UINT WholeState(CTreeCtrl& tree, HTREEITEM item) { return item ? tree.GetItemState(item, 0xFFFF) & 0xFF : 0; }

// Item data has three forms told apart by size: below kRootItemData it is an index into
// g_pBoxEntries, equal to it the root, above it a TreeItemRecord pointer. Code that casts item
// data to a record has to make this test first.
bool IsRecord(DWORD_PTR data) { return data > kRootItemData; }
TreeItemRecord* RecordOf(DWORD_PTR data) { return IsRecord(data) ? reinterpret_cast<TreeItemRecord*>(data) : nullptr; }

// Clears the caller's variable after freeing, so a second call on it does nothing. Other copies of
// the handle aren't cleared; FetchCollection resets m_hCollection itself because it can hold the
// same handle as a cache entry.
void FreeHandle(HGLOBAL* h) {
  if (!h || !*h) return;
  GlobalUnlock(*h);
  GlobalFree(*h);
  *h = nullptr;
}

}  // namespace

// The tree's document pictures follow the list's small images, five places on.
int DocumentTreeImage(const BoxCollectionItem* item) { return SourceKindImage(item) + 5; }

// The result points into the collection's own block, so it lasts no longer than the cache entry
// that holds the block. A null handle, an empty collection or an index at or past count gives
// null, which the fill loops take as the end.
const BoxCollectionItem* CollectionItem(HGLOBAL collection, DWORD count, DWORD i) {
  if (!collection || i >= count) return nullptr;
  auto* items = static_cast<BoxCollectionItem*>(GlobalLock(collection));
  GlobalUnlock(collection);
  return items ? &items[i] : nullptr;
}

// ---- The collection cache ----

BOOL CSHLIBSharedLibrary::FetchCollection(DWORD box, DWORD folder) {
  RedrawWindow();
  [[maybe_unused]] CWaitCursor wait;
  // One entry is kept for each pair of box and folder, folder 0 being the box's top level. A match
  // doesn't spare the request: it supplies the password and a place for the new block.
  CollectionCacheEntry* entry = m_pCollectionCache;
  while (entry && !(entry->box == box && entry->folder == folder)) entry = entry->next;
  if (entry) {
    // A newly given password replaces the remembered one; otherwise the entry's password is put
    // back in the global. This lets the user return to a protected box after visiting another one
    // without losing its password.
    if (g_bPasswordChanged) std::snprintf(entry->password, sizeof entry->password, "%s", g_szBoxPassword);
    else std::snprintf(g_szBoxPassword, sizeof g_szBoxPassword, "%s", entry->password);
    // Released whenever it holds one: an empty box's block too.
    FreeHandle(&entry->collection);
    // With the count at 0 and the handle null, a fetch that fails below leaves an entry that reads
    // as empty, so the lookups don't hand out the freed block.
    entry->count = 0;
  }
  g_bPasswordChanged = 0;
  m_hCollection = nullptr;
  // GetCollection receives the folder but not the box, so the box goes through g_nBoxNumber for
  // the length of the call. The old number is restored before the error test, so the throw can't
  // leave the wrong box current.
  const DWORD saved_box = g_nBoxNumber;
  g_nBoxNumber = box;
  CSHLIBException error;
  int count = 0;
  m_hCollection = g_pBackEnd->GetCollection(folder, &count, &error);
  g_nBoxNumber = saved_box;
  // A block that came with an error is freed before the throw. OnTreeSelChanged catches the
  // exception and shows its message.
  if (error.GetCode() != 0) {
    FreeHandle(&m_hCollection);
    throw error;
  }
  if (!m_hCollection) return FALSE;
  // The cached count is unsigned: a count of -1 would be stored as 4294967295 and let
  // CollectionItem read far past the block.
  if (count < 0) count = 0;
  // A new entry is made after a successful fetch, so a failed first visit leaves none. The walk
  // over next pointers ends at the null one, which is the head itself when the cache is empty.
  if (!entry) {
    entry = new CollectionCacheEntry;
    entry->box = box;
    entry->folder = folder;
    std::snprintf(entry->password, sizeof entry->password, "%s", g_szBoxPassword);
    CollectionCacheEntry** tail = &m_pCollectionCache;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
  }
  // Both variables now hold the same block. The entry owns it; m_hCollection is a second reference
  // and must not be freed separately.
  entry->collection = m_hCollection;
  entry->count = static_cast<DWORD>(count);
  return TRUE;
}

// 0 means either an empty collection or no entry. CachedCollection tells the two apart, as it
// gives null without an entry.
DWORD CSHLIBSharedLibrary::CachedCount(DWORD box, DWORD folder) const {
  for (const CollectionCacheEntry* e = m_pCollectionCache; e; e = e->next)
    if (e->box == box && e->folder == folder) return e->count;
  return 0;
}

HGLOBAL CSHLIBSharedLibrary::CachedCollection(DWORD box, DWORD folder) const {
  for (const CollectionCacheEntry* e = m_pCollectionCache; e; e = e->next)
    if (e->box == box && e->folder == folder) return e->collection;
  return nullptr;
}

// Each entry is unlinked before it is deleted, so the head stays valid throughout. Tree records
// point into these blocks through their item field, so those pointers must not be used after this
// call.
void CSHLIBSharedLibrary::ReleaseCollectionCache() {
  while (CollectionCacheEntry* e = m_pCollectionCache) {
    m_pCollectionCache = e->next;
    FreeHandle(&e->collection);
    delete e;
  }
  m_hCollection = nullptr;
}

// ---- Records and tree maintenance ----

void CSHLIBSharedLibrary::ReleaseRecord(DWORD_PTR data) {
  // Box indexes, the root's value and 0 give no record here, so callers may pass an item's data
  // without testing it first.
  TreeItemRecord* record = RecordOf(data);
  if (!record) return;
  // A document's page list is its own; a folder's collection belongs to the cache.
  if (record->document != 0) FreeHandle(&record->list);
  // The tree item still holds the old pointer afterwards. Callers either delete the item at once
  // or set its data to 0, as ReleaseRecords does.
  delete record;
}

void CSHLIBSharedLibrary::DeleteChildren(HTREEITEM item) {
  if (!item) return;
  // Deleting items can move the selection and send notices. While this flag is set
  // OnTreeSelChanged returns at once, so it doesn't work on records that are being released.
  m_bTreeChanging = 1;
  const bool is_root = m_treeBoxes.GetItemData(item) == kRootItemData;
  while (HTREEITEM c = m_treeBoxes.GetChildItem(item)) {
    const DWORD_PTR data = m_treeBoxes.GetItemData(c);
    TreeItemRecord* record = RecordOf(data);
    // Documents are leaves and go directly. Anything else, a folder or a box under the root, is
    // emptied first by the inner loop.
    if (!is_root && record && record->document != 0) {
      ReleaseRecord(data);
      m_treeBoxes.DeleteItem(c);
      continue;
    }
    while (HTREEITEM g = m_treeBoxes.GetChildItem(c)) {
      // The item's children flag alone isn't enough: an unopened folder has an expand button but
      // no child items yet, and it can be deleted straight away.
      if (!m_treeBoxes.ItemHasChildren(g) || !m_treeBoxes.GetChildItem(g)) {
        ReleaseRecord(m_treeBoxes.GetItemData(g));
        m_treeBoxes.DeleteItem(g);
      } else {
        // The recursive call empties g but leaves it in place. The next pass gets the same g, now
        // without children, and deletes it: for a box with one folder of five documents, the five
        // go here and the folder one pass later. The call also clears the flag, so it is set
        // again.
        DeleteChildren(g);
        m_bTreeChanging = 1;
      }
    }
    ReleaseRecord(data);
    m_treeBoxes.DeleteItem(c);
  }
  m_bTreeChanging = 0;
}

// Frees the records of the item and of all below it but keeps the tree items, unlike
// DeleteChildren. Data is set to 0 so that a later release of the same item finds no record and
// can't free it twice.
void CSHLIBSharedLibrary::ReleaseRecords(HTREEITEM item) {
  if (!item) return;
  for (HTREEITEM c = m_treeBoxes.GetChildItem(item); c; c = m_treeBoxes.GetNextSiblingItem(c)) ReleaseRecords(c);
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  if (IsRecord(data)) {
    ReleaseRecord(data);
    m_treeBoxes.SetItemData(item, 0);
  }
}

BOOL CSHLIBSharedLibrary::AddFolderChildren(TreeItemRecord* parent, HTREEITEM parent_item) {
  [[maybe_unused]] CWaitCursor wait;
  if (!parent) return FALSE;
  // Reads the cache and requests nothing, so FetchCollection must have run for this box and
  // folder. Without a cached block the result is FALSE; an empty collection gives TRUE and adds no
  // items.
  const DWORD count = CachedCount(parent->box, parent->folder);
  HGLOBAL list = CachedCollection(parent->box, parent->folder);
  // This handle is borrowed from the cache. ReleaseRecord leaves it alone because a folder's
  // record has document 0.
  parent->list = list;
  if (!list) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    auto* record = new (std::nothrow) TreeItemRecord;
    if (!record) {
      if (boxui::LanguagePresent(m_hWnd)) MessageBoxW(m_hWnd, Text(39).c_str(), Text(355).c_str(), MB_ICONSTOP);
      // A failed allocation costs one document, not the rest of the folder. FillBoxChildren
      // differs: it stops and returns FALSE.
      continue;
    }
    const BoxCollectionItem* item = CollectionItem(list, count, i);
    if (!item) {
      // The record isn't attached to a tree item yet, so nothing else would release it.
      delete record;
      return FALSE;
    }
    record->item = const_cast<BoxCollectionItem*>(item);
    record->folder = parent->folder;
    record->document = item->id;
    record->box = parent->box;
    const int image = DocumentTreeImage(item);
    const std::u16string name = plat::FromUtf8(item->name);
    // From here the tree item carries the record, and ReleaseRecord frees it when the item goes.
    // TVI_LAST keeps the order of the collection.
    m_treeBoxes.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, name.c_str(), image, image, 0, 0,
                           reinterpret_cast<LPARAM>(record), parent_item, TVI_LAST);
  }
  return TRUE;
}

BOOL CSHLIBSharedLibrary::FillBoxChildren(HTREEITEM box_item) {
  [[maybe_unused]] CWaitCursor wait;
  if (!boxui::LanguagePresent(m_hWnd)) return TRUE;
  if (!m_treeBoxes.GetImageList(TVSIL_NORMAL)) return FALSE;
  CBitmap pictures;
  // Magenta is the mask colour: its pixels become transparent in the tree.
  if (pictures.LoadBitmap(4291)) m_treeImages.Add(&pictures, RGB(255, 0, 255));
  m_treeBoxes.SetImageList(&m_treeImages, TVSIL_NORMAL);
  // Without a collection there is nothing to add, and that counts as success. The box and password
  // come from the globals that the preceding FetchCollection used, so it must run first for
  // g_nBoxNumber.
  if (!m_hCollection) return TRUE;
  const DWORD box = g_nBoxNumber;
  const DWORD count = CachedCount(box, 0);
  HGLOBAL collection = CachedCollection(box, 0);
  for (DWORD i = 0; i < count; ++i) {
    const BoxCollectionItem* item = CollectionItem(collection, count, i);
    if (!item) break;
    auto* record = new (std::nothrow) TreeItemRecord;
    if (!record) {
      MessageBoxW(m_hWnd, Text(39).c_str(), Text(355).c_str(), MB_ICONSTOP);
      return FALSE;
    }
    record->box = box;
    record->item = const_cast<BoxCollectionItem*>(item);
    const std::u16string name = plat::FromUtf8(item->name);
    TVINSERTSTRUCTW insert{};
    insert.hParent = box_item;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<char16_t*>(name.c_str());
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    // Kind 0 is a folder. Its id goes into folder and no document id is set, while the other
    // branch sets document; elsewhere document == 0 is the test for a folder.
    if (item->kind == 0) {
      record->folder = item->id;
      g_nFolderId = item->id;
      insert.item.iImage = 11;
      insert.item.iSelectedImage = 12;
      // A folder with documents gets an expand button though its children aren't loaded yet. With
      // documentCount 3 the button shows, with 0 it doesn't.
      insert.item.cChildren = item->documentCount >= 1 ? 1 : 0;
    } else {
      record->document = item->id;
      insert.item.iImage = insert.item.iSelectedImage = DocumentTreeImage(item);
      insert.item.cChildren = 0;
    }
    m_treeBoxes.InsertItem(&insert);
    if (m_treeBoxes.GetChildItem(box_item)) {
      TVITEMW parent{};
      parent.mask = TVIF_CHILDREN;
      parent.hItem = box_item;
      parent.cChildren = 1;
      m_treeBoxes.SetItem(&parent);
    }
  }
  return TRUE;
}

// ---- Selection, the box password and its revert ----

BOOL CSHLIBSharedLibrary::AskPassword() {
  // Any end of the dialog but Cancel counts as an answer. Both callers put the box into
  // g_nBoxNumber beforehand and treat FALSE as giving up the move into that box.
  CSHLIBPasswordDialog dialog(this);
  return dialog.DoModal() != IDCANCEL;
}

namespace {

// The box an item lies in: its own data at 400 or below, else its nearest box ancestor's.
DWORD_PTR BoxOfItem(CTreeCtrl& tree, HTREEITEM item) {
  // -1 for no item, cast to unsigned, is larger than any box index, so comparing it with a box
  // always says "a different box".
  if (!item) return static_cast<DWORD_PTR>(-1);
  DWORD_PTR data = tree.GetItemData(item);
  while (data > kRootItemData) {
    HTREEITEM parent = tree.GetParentItem(item);
    if (!parent) break;
    item = parent;
    data = tree.GetItemData(item);
  }
  return data;
}

// Gives the item itself when it is a box or the root, and null when the climb runs past the top.
HTREEITEM BoxAncestor(CTreeCtrl& tree, HTREEITEM item) {
  while (item && tree.GetItemData(item) > kRootItemData) item = tree.GetParentItem(item);
  return item;
}

}  // namespace

void CSHLIBSharedLibrary::OnTreeSelChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  // Set by DeleteChildren: selection changes caused by deletions aren't the user's and must not
  // start a fetch.
  if (m_bTreeChanging) return;
  [[maybe_unused]] CWaitCursor wait;
  auto* notice = reinterpret_cast<NMTREEVIEWW*>(header);
  HTREEITEM previous = notice ? notice->itemOld.hItem : nullptr;
  m_listDocuments.ModifyStyle(0, LVS_SINGLESEL);
  if (!boxui::LanguagePresent(m_hWnd)) return;
  EnableCommands(1, 0x8000, 1);
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  DWORD_PTR data = m_treeBoxes.GetItemData(item);
  // Selecting the root again refreshes the boxes, but the first selection doesn't. The refresh may
  // rebuild the tree or move the selection, so item and data are read again after it.
  if (data == kRootItemData && m_bSelectedBefore && g_bBoxRefreshIdle) {
    HTREEITEM root = item;
    RefreshBoxLevel();
    // A rebuilt tree was shown by the selection of its new root.
    if (m_treeBoxes.GetRootItem() != root) return;
    item = m_treeBoxes.GetSelectedItem();
    if (!item) return;
    data = m_treeBoxes.GetItemData(item);
  }
  m_bSelectedBefore = true;
  m_bDocumentShown = 0;
  m_bDocumentChoice = 0;
  g_bListFocus = 0;

  if (data < kRootItemData) {
    // The state is taken before the collapse below, and the password tests use this saved value. A
    // box that was open when selected therefore still reads as 0x62 and isn't asked for again.
    const UINT state = WholeState(m_treeBoxes, item);
    if (state == kStateSelectedExpanded) m_treeBoxes.Expand(item, TVE_COLLAPSE);
    m_bTreeDoubleClick = FALSE;
    if (CMenu* bar = GetMenu()) bar->CheckMenuItem(32824, MF_BYCOMMAND | MF_UNCHECKED);
    EnableCommands(0, 0x1 | 0x2, 1);
    g_nBoxIndex = static_cast<int>(data);
    const BoxListEntry* entry = g_pBoxEntries && data < m_nBoxCount ? &g_pBoxEntries[data] : nullptr;
    if (entry) g_nBoxNumber = entry->boxNumber;
    // An unprotected box must not be fetched with the password left from the box before it.
    if (entry && entry->isProtected == 0) g_szBoxPassword[0] = '\0';

    bool cancelled = false;
    const DWORD_PTR last =
        m_hLastSelectedItem ? m_treeBoxes.GetItemData(m_hLastSelectedItem) : static_cast<DWORD_PTR>(-1);
    // Three cases ask: entering another box not previously opened, returning to the last box from
    // outside it, and entering a box opened earlier from outside it. From box 2 to unopened box 3,
    // last is 2, data 3 and state 0x02, so the first case asks. From a document in box 3 up to the
    // closed box 3, state is 0x42 and old_box is 3, so none does.
    if (entry && entry->isProtected == 1 && state != kStateSelectedExpanded) {
      const DWORD_PTR old_box = BoxOfItem(m_treeBoxes, previous);
      const bool ask = (!m_bSkipPasswordPrompt && last != data && state != kStateSelectedOnce) ||
                       (last == data && old_box != data && !m_bCollapsedAfterExpand) ||
                       (last != data && state == kStateSelectedOnce && !m_bCollapsedAfterExpand &&
                        !m_bSkipPasswordPrompt && old_box != data);
      if (ask && !AskPassword()) cancelled = true;
    }
    if (cancelled) {
      // Back to where the last completed selection was.
      SetStatusText(u"", 1);
      // When the selection came from a click on the expand button, the expansion follows this
      // handler. The flag makes OnTreeItemExpanding refuse it, so the box stays closed after
      // Cancel.
      m_bBlockNextExpand = 1;
      auto collapse_open_boxes_and_select_root = [&] {
        HTREEITEM root = m_treeBoxes.GetRootItem();
        for (HTREEITEM c = root ? m_treeBoxes.GetChildItem(root) : nullptr; c; c = m_treeBoxes.GetNextSiblingItem(c))
          if (WholeState(m_treeBoxes, c) == kStateExpandedOnly) m_treeBoxes.Expand(c, TVE_COLLAPSE);
        m_treeBoxes.SelectItem(root);
      };
      // m_hLastSelectedItem still names the last completed selection, since a cancelled one isn't
      // stored. If that was another box with more than the plain selected state, it is selected
      // again; otherwise the box around the previous record is, and failing that the root. Each
      // SelectItem runs this handler anew.
      if (m_hLastSelectedItem && last < kRootItemData) {
        if (WholeState(m_treeBoxes, m_hLastSelectedItem) != kStateSelected && last != data) {
          m_treeBoxes.SelectItem(m_hLastSelectedItem);
        } else if (previous && m_treeBoxes.GetItemData(previous) > kRootItemData) {
          m_treeBoxes.SelectItem(BoxAncestor(m_treeBoxes, previous));
        } else {
          collapse_open_boxes_and_select_root();
        }
      } else {
        collapse_open_boxes_and_select_root();
      }
    } else {
      m_hLastSelectedItem = item;
      // The order matters: the worker finishes first, then the rows go, then the tree's records.
      // Rows at the box and folder levels carry record pointers, so they must not outlast the
      // records.
      WaitForWorker();
      ClearListCache(FALSE);
      m_listDocuments.DeleteAllItems();
      EnableCommands(1, 0x4, 1);
      EnableCommands(0, 0x8, 1);
      EnableCommands(1, 0x80 | 0x200 | 0x2000 | 0x4000, 1);
      // The children's item pointers lead into the block that FetchCollection frees next, so they
      // are deleted first.
      DeleteChildren(item);
      bool loaded = false;
      try {
        loaded = FetchCollection(g_nBoxNumber, 0) && FillBoxChildren(item);
      } catch (CSHLIBException& error) {
        std::u16string text = Text(53) + u"\n" + plat::FromUtf8(error.BuildMessage()) + u"\n";
        const DWORD code = error.GetCode();
        if (!error.IsConnectionValid() && code != 1460 && code != 4351 && code != 12008 && code != 12012)
          text += Text(356);
        MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
        if (!error.IsConnectionValid()) ShowConnectionPicture(277);
      }
      // An empty or failed box still gets an expand button, so the user can open it again and
      // start another fetch.
      if (!m_treeBoxes.GetChildItem(item)) {
        TVITEMW button{};
        button.mask = TVIF_CHILDREN;
        button.hItem = item;
        button.cChildren = 1;
        m_treeBoxes.SetItem(&button);
        g_nListLevel = 1;
      }
      if (WholeState(m_treeBoxes, item) == kStateSelectedExpanded) m_treeBoxes.Expand(item, TVE_COLLAPSE);
      if (loaded) {
        ShowBoxContents(FALSE);
        ShowCountText(0, 0);
      } else {
        ShowConnectionPicture(277);
        SetStatusText(plat::FromUtf8(g_szDeviceAddress), 1);
      }
    }
  }
  g_strFolderName.clear();
  if (IsRecord(data)) {
    const TreeItemRecord* record = RecordOf(data);
    // These three globals name the current node for calls that take no ids, such as
    // GetDocumentProperty. A document of 0 means the folder itself.
    g_nBoxNumber = record->box;
    g_nFolderId = record->folder;
    g_nDocumentId = record->document;
    m_hLastSelectedItem = item;
    ShowSelectedNode();
  } else if (data == kRootItemData) {
    m_bTreeDoubleClick = FALSE;
    SetStatusText(plat::FromUtf8(g_szDeviceAddress), 1);
    EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000, 1);
    EnableCommands(1, 0x4000, 1);
    g_nListLevel = 0;
    WaitForWorker();
    FillBoxLevelRows();
    if (g_nSortStyle != -1) SortAndMark();
    // The box remembered by OnTreeItemExpanded is closed on the way back to the root.
    if (m_hRememberedItem && m_hRememberedItem != m_treeBoxes.GetRootItem())
      m_treeBoxes.Expand(m_hRememberedItem, TVE_COLLAPSE);
    m_hLastSelectedItem = item;
  }
  // Both flags serve one selection. They are cleared after a cancelled password too, while the
  // early returns above leave them as they were.
  m_bSkipPasswordPrompt = 0;
  m_bCollapsedAfterExpand = 0;
}

void CSHLIBSharedLibrary::OnTreeItemExpanding(NMHDR* header, LRESULT* result) {
  auto* notice = reinterpret_cast<NMTREEVIEWW*>(header);
  *result = 0;
  HTREEITEM item = notice->itemNew.hItem;
  // The mask keeps the collapse and expand bits and drops additional flags such as a partial
  // expansion.
  const UINT action = notice->action & TVE_TOGGLE;
  // Selecting first runs OnTreeSelChanged, which loads the box and may ask the password. The block
  // flag is tested after it because a Cancel in that very call sets it; a result of 1 stops the
  // expansion.
  if ((action == TVE_EXPAND || action == TVE_COLLAPSE) && item && item != m_treeBoxes.GetSelectedItem())
    m_treeBoxes.SelectItem(item);
  if (m_bBlockNextExpand) {
    m_bBlockNextExpand = 0;
    *result = 1;
  }
}

void CSHLIBSharedLibrary::OnTreeItemExpanded(NMHDR* header, LRESULT* result) {
  auto* notice = reinterpret_cast<NMTREEVIEWW*>(header);
  *result = 0;
  HTREEITEM item = notice->itemNew.hItem;
  if (!item) return;
  m_treeBoxes.Invalidate();
  const UINT state = WholeState(m_treeBoxes, item);
  // 0x40 alone is an item that was open, is now closed and isn't selected. The flag keeps
  // OnTreeSelChanged from asking the password again when that closing moves the selection to the
  // box.
  if (state == kStateOnce) m_bCollapsedAfterExpand = 1;
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  if (state == kStateSelectedExpanded || state == kStateSelectedOnce) {
    const bool expanded = state == kStateSelectedExpanded;
    int image = -1;
    if (const TreeItemRecord* record = RecordOf(data)) {
      if (record->document == 0) image = expanded ? 12 : 11;
    } else if (data < kRootItemData) {
      const int index = g_nBoxIndex;
      const bool locked = g_pBoxEntries && index >= 0 && static_cast<DWORD>(index) < m_nBoxCount &&
                          g_pBoxEntries[index].isProtected == 1;
      // The picture shows lock and opening together: a protected box uses 2 open and 1 closed,
      // another box 4 and 3. Folders use 12 and 11, the same pair that FillBoxChildren gives them.
      image = expanded ? (locked ? 2 : 4) : (locked ? 1 : 3);
    }
    if (image >= 0) {
      int normal = 0, selected = 0;
      m_treeBoxes.GetItemImage(item, normal, selected);
      // Only the selected picture changes; the normal one is read first and written back, because
      // SetItemImage takes both.
      m_treeBoxes.SetItemImage(item, normal, image);
    }
  }
  if (data < kRootItemData) {
    // The first expansion remembers the current selection, later ones the expanded box, which is
    // then selected too. Selecting the root uses this handle to close that box.
    if (!m_hRememberedItem) {
      m_hRememberedItem = m_treeBoxes.GetSelectedItem();
    } else {
      m_hRememberedItem = item;
      m_treeBoxes.SelectItem(item);
    }
  }
}

void CSHLIBSharedLibrary::OnTreeClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // This flag swallows one click notice and is then reset, so the next click works as usual.
  if (m_bMultiplyKey) {
    m_bMultiplyKey = FALSE;
    return;
  }
  if (CMenu* bar = GetMenu()) bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_UNCHECKED);
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  // The command bits are set again even if the click didn't change the selection, because work in
  // the list may have changed them. Boxes and folders turn off 0x1, 0x2 and 0x8, while a document
  // turns them on.
  if (data < kRootItemData) {
    EnableCommands(0, 0x1 | 0x2 | 0x8, 1);
    EnableCommands(1, 0x4 | 0x8000, 1);
    ShowCountText(0, 0);
  } else if (data == kRootItemData) {
    EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8, 1);
    EnableCommands(1, 0x8000, 1);
    SetStatusText(plat::FromUtf8(g_szDeviceAddress), 1);
  }
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, u"Loading boxlang.dll is failed", u"Error", MB_ICONSTOP);
  } else if (const TreeItemRecord* record = RecordOf(data)) {
    if (record->document == 0) {
      EnableCommands(0, 0x1 | 0x2 | 0x8, 1);
      EnableCommands(1, 0x4 | 0x8000, 1);
      ShowCountText(0, 1);
    } else {
      EnableCommands(1, 0x1 | 0x2 | 0x4 | 0x8000 | 0x8, 1);
      ShowCountText(0, 2);
    }
    EnableCommands(1, 0x8000, 1);
  }
  m_bChooseFromList = 0;
  g_bListFocus = 0;
  m_treeBoxes.SetFocus();
  // The search continues after row i, so clearing that row's selection doesn't disturb the walk.
  for (int i = m_listDocuments.GetNextItem(-1, LVNI_SELECTED); i != -1;
       i = m_listDocuments.GetNextItem(i, LVNI_SELECTED))
    m_listDocuments.SetItemState(i, 0, LVIS_SELECTED);
  m_wndStatusBar.UpdatePanes(TRUE, TRUE);
}
