// The main window's edit commands: Copy and Paste between the books and the private book,
// Select All, the listing of a groups folder and of a group's members, drag and drop onto
// the private book's nodes, and the list's context menu.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "abmanager/frame.h"
#include "language.h"
#include "plat/codepage.h"
#include "resource.h"
#include "settings.h"
#include "window.h"

namespace abviewer {
namespace {

inline constexpr UINT kNoExport = 102, kBookFull = 209, kNoGroupSlot = 210, kNotStored = 345, kGroupNotStored = 346;
inline constexpr UINT kBookCount = 367, kGroupsCount = 368, kGroupCount = 369;
// The book limit applies to the private book and the group limit to one group. kGroupLimit also
// sizes the array that GetNextContact fills in ListGroupMembers.
inline constexpr std::int32_t kBookLimit = 2000, kGroupLimit = 400;
inline constexpr UINT kDragPicture = 3041;

template <typename T>
T TreeSend(HWND tree, UINT msg, WPARAM w, LPARAM l) {
  return reinterpret_cast<T>(SendMessageW(tree, msg, w, l));
}

// A context menu of the viewer's resources for one showing.
class LoadedMenu {
 public:
  explicit LoadedMenu(UINT id) : menu_(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))) {}
  ~LoadedMenu() {
    if (menu_) ::DestroyMenu(menu_);
  }
  LoadedMenu(const LoadedMenu&) = delete;
  LoadedMenu& operator=(const LoadedMenu&) = delete;
  // The popup is part of menu_ and goes with it, so it must not be destroyed separately or used
  // after this object ends. It is null when the menu could not be loaded.
  HMENU Popup() const { return menu_ ? ::GetSubMenu(menu_, 0) : nullptr; }

 private:
  HMENU menu_;
};

// Compares the window class and nothing else; it does not check that the window is the viewer's
// own tree. Null gives false.
bool IsTreeWindow(HWND h) {
  char16_t name[64] = {};
  return h && ::GetClassNameW(h, name, 64) > 0 && std::u16string(name) == WC_TREEVIEWW;
}

}  // namespace

// Describes a tree node by climbing to the root. The root has depth 0, a book 1, the folders below
// it 2 and a single group 3. A null item gives a default NodeInfo, so callers test n.item before
// relying on the rest.
CAddressViewerDlg::NodeInfo CAddressViewerDlg::Node(HTREEITEM item) const {
  NodeInfo n;
  if (!item) return n;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  auto data_of = [&](HTREEITEM h) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = h;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.lParam;
  };
  n.item = item;
  n.data = data_of(item);
  n.parent = TreeSend<HTREEITEM>(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item));
  if (n.parent) n.parent_data = data_of(n.parent);
  n.depth = 0;
  HTREEITEM book = nullptr;
  // `book` trails one step behind the climb, so when the root is reached it holds the node
  // directly below it. For a group at depth 3 it is first the group, then its folder, then its
  // book. For the root the loop does not run, and there is no book.
  for (HTREEITEM h = item, up;
       (up = TreeSend<HTREEITEM>(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(h))); h = up) {
    ++n.depth;
    book = h;
  }
  if (book) n.book = data_of(book);
  // Folders of both kinds sit at depth 2, and the label tells the groups folder from the others.
  if (n.depth == 2) {
    n.groups_folder = TreeItemLabel(tree, item) == group_folder_label_;
  }
  return n;
}

CAddressViewerDlg::NodeInfo CAddressViewerDlg::Caret() const {
  return Node(TreeSend<HTREEITEM>(::GetDlgItem(m_hWnd, IDC_BOOK_TREE), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// Looks at direct children and nothing deeper; null means no match. A group node's data is its
// group key, so calling this with a groups folder and a key finds that group's node.
HTREEITEM CAddressViewerDlg::ChildWithData(HTREEITEM parent, LPARAM data) const {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  for (HTREEITEM c = TreeSend<HTREEITEM>(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)); c;
       c = TreeSend<HTREEITEM>(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c)))
    if (Node(c).data == data) return c;
  return nullptr;
}

// books_[0] is the private book's node. The result is null when the folder is not in the tree.
HTREEITEM CAddressViewerDlg::PrivateGroupsFolder() const { return ChildWithData(books_[0], node::kPrivateGroups); }

// Returns the keys of the selected rows from top to bottom, leaving out rows without data. In a
// groups folder these are group keys, since ListGroups stores the group's key in contact_key.
std::vector<std::int32_t> CAddressViewerDlg::SelectedKeys() const {
  std::vector<std::int32_t> keys;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
       i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    if (const auto* row = reinterpret_cast<const ContactListRow*>(it.lParam)) keys.push_back(row->contact_key);
  }
  return keys;
}

void CAddressViewerDlg::ShowCount(HMODULE lang, UINT text_id, std::int32_t count, std::int32_t limit) {
  char label[256] = {};
  LoadLanguageString(m_hWnd, lang, text_id, label, sizeof label);
  char text[300] = {};
  // The text fits: a label of up to 255 bytes, a space, two numbers of up to 11 characters and the
  // slash make 279, below the 300 available.
  std::snprintf(text, sizeof text, "%s %d/%d", label, count, limit);
  // The count may be asked for before the status bar exists, in which case nothing is shown.
  if (status_.m_hWnd) status_.SetText(plat::FromAnsi(text).c_str(), 1, 0);
}

// This turns the command on and does not grey it for an empty list.
void CAddressViewerDlg::EnableSelectAll() {
  if (SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_GETITEMCOUNT, 0, 0) > 0)
    EnableMenuItem(::GetMenu(m_hWnd), kSelectAllCommand, MF_BYCOMMAND | MF_ENABLED);
}

// --- Listing of groups ---------------------------------------------------------------------

void CAddressViewerDlg::ListGroups(const char* group_book, const char* display, const char* contact_book) {
  // Adds one row per group of group_book, with an image for the destinations that its members
  // offer. Between groups the book has to be closed and opened again, because finding that image
  // reads other books.
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    ShowLanguageMessage(m_hWnd, text::kNoDatabase, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto name_of = db.Get<std::int32_t (*)(char*, std::int32_t*, char*)>("GetGroupName");
  if (!open || !close || !name_of) {
    ShowLanguageMessage(m_hWnd, text::kNoGroupExports, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  // In selection mode the groups' entries of this book give their images.
  std::optional<SelectionSession> session;
  // Outside selection mode the optional stays empty, and the tests of `session` below skip all
  // selection work. Within it, one session serves the whole listing.
  if (SelectionMode()) {
    session.emplace(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
    if (!*session) return;
  }
  if (!abmanager::OpenBookWithRetry(open, close, group_book, 'r')) {
    ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  char device_groups[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kDeviceGroups, device_groups, sizeof device_groups);
  if (std::strcmp(group_book, device_groups) == 0) kelva_dorn_ = LoadKelvaDornFlag(0);
  // The limit of 50 applies when this is the device's group book and the flag is 1. It is used for
  // the status text and does not stop the loop.
  const std::int32_t capacity = std::strcmp(group_book, device_groups) == 0 && kelva_dorn_ == 1 ? 50 : 200;
  std::int32_t count = 0;
  // Declared outside the loop, so each call of GetGroupName is handed the previous group's key
  // again, also after the book was closed and reopened.
  char name[65] = {}, furigana[65] = {};
  std::int32_t key = 0;
  while (name_of(name, &key, furigana) == 1) {
    ContactListRow row{};
    // At most 64 bytes are copied into a row that was zeroed just before, so nothing of the
    // previous group's longer name can remain.
    std::memcpy(row.display_name, name, strnlen(name, 64));
    std::memcpy(row.furigana, furigana, strnlen(furigana, 64));
    row.contact_key = key;
    // The kind reads the books through the database's one stream: the group book is closed
    // around it and opened again.
    close();
    const int kind = GroupDestinationKinds(m_hWnd, lang.Module(), key, group_book, contact_book, &bMessageBoxOpen);
    // The kind doubles as the image number, except that -1 is shown as image 4.
    int image = kind == -1 ? 4 : kind;
    if (session) {
      // A stored entry is first matched to the kind found now. It is then looked up again, because
      // that step may have changed it, and the image comes from the new state.
      if (session->FindGroupEntry(display, key)) {
        session->NormalizeGroupSelection(key, kind, display);
        if (auto entry = session->FindGroupEntry(display, key)) image = entry->image;
      }
    }
    if (!abmanager::OpenBookWithRetry(open, close, group_book, 'r')) {
      ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      close();
      return;
    }
    InsertListRow(row, image);
    ShowCount(lang.Module(), kGroupsCount, ++count, capacity);
  }
  // The flag tells the sort that the rows are groups. It is shared state, so it is lowered again
  // right after the sort.
  ViewerSort().bGroupListSort = 1;
  SortRows();
  ViewerSort().bGroupListSort = 0;
  close();
  // Shown once more for a book without groups, where the loop has displayed no count.
  ShowCount(lang.Module(), kGroupsCount, count, capacity);
}

// Works in two steps, since contactdb has one book open at a time: the member keys are read from
// the group book, which is then closed, and the contacts are fetched from contact_book by key.
void CAddressViewerDlg::ListGroupMembers(const char* group_book, const char* contact_book, std::int32_t group_key) {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    ShowLanguageMessage(m_hWnd, text::kNoDatabase, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto first = db.Get<std::int32_t (*)(std::int32_t)>("GetFirstContact");
  auto next = db.Get<std::int32_t (*)(std::int32_t, std::int32_t*, char*, char*)>("GetNextContact");
  auto get = db.Get<std::int32_t (*)(contactdb::ContactRecord*)>("GetContact");
  if (!open || !close || !first || !next || !get) {
    ShowLanguageMessage(m_hWnd, text::kMissingExport, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  char device_groups[256] = {}, private_groups[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kDeviceGroups, device_groups, sizeof device_groups);
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateGroups, private_groups, sizeof private_groups);
  const bool device = std::strcmp(group_book, device_groups) == 0;
  // Selection mode: the members chosen through this group, and for the private book the
  // group's own entry brought up to date first.
  std::vector<SelectionMark> marks;
  // The session ends with this block, before the group book is opened; the marks read from it are
  // kept for the rows.
  if (SelectionMode()) {
    SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
    if (!session) return;
    if (std::strcmp(group_book, private_groups) == 0) {
      const int kind = session.GroupKind(group_key, group_book, contact_book);
      session.NormalizeGroupSelection(group_key, kind, session.Books()[0].display);
    }
    marks = ReadSelectionMarks(session.Store(), selection.nSelEntryCount, contact_book, group_key);
  }
  if (!abmanager::OpenBookWithRetry(open, close, group_book, 'r')) {
    ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  if (device) kelva_dorn_ = LoadKelvaDornFlag(0);
  // 375 is shown for a device group when the flag is 1, otherwise 400. The array below holds 400
  // keys in either case.
  const std::int32_t capacity = device && kelva_dorn_ == 1 ? 375 : kGroupLimit;
  std::int32_t members[kGroupLimit] = {};
  char furigana[65] = {}, extra[16] = {};
  const std::int32_t count = first(group_key);
  // One call fills the whole key array. A count of 0 or an error code below 0 skips it, and the
  // group is shown as empty.
  if (count > 0) next(group_key, members, furigana, extra);
  close();
  std::int32_t listed = 0;
  if (count > 0) {
    if (!abmanager::OpenBookWithRetry(open, close, contact_book, 'r')) {
      ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      return;
    }
    auto record = std::make_unique<contactdb::ContactRecord>();
    // The second condition keeps the index inside the array should the book report more members
    // than it holds.
    for (std::int32_t i = 0; i < count && i < kGroupLimit; ++i) {
      // A key of 0 is an unused place. With keys 5, 0 and 9 and a count of 3, two rows are listed.
      if (members[i] == 0) continue;
      *record = contactdb::ContactRecord{};
      record->contact_key = members[i];
      get(record.get());
      // A device group says which of its members' destinations it uses.
      int image = ListImage(*record);
      // Group keys start at 1 and the array at 0, so group 3 reads group_keys[2]. The values 1, 2
      // and 5 give images 0, 1 and 4; any other value keeps the image that follows from the
      // contact.
      if (device && group_key >= 1 && group_key <= contactdb::kMaxMembers) {
        const std::int32_t uses = record->group_keys[group_key - 1];
        if (uses == 1 || uses == 2 || uses == 5) image = static_cast<int>(uses) - 1;
      }
      // The marks are empty outside selection mode. Within it, a member chosen through this group
      // can get another image here.
      InsertRow(*record, MarkedImage(marks, record->contact_key, image));
      ShowCount(lang.Module(), kGroupCount, ++listed, capacity);
    }
    close();
  }
  ShowCount(lang.Module(), kGroupCount, listed, capacity);
  SortRows();
}

// --- Copy, Paste, Select All ------------------------------------------------------------------

void CAddressViewerDlg::OnCopy() {
  // Copying stores keys, the source book and perhaps a group, but no contact data. OnPaste reads
  // the contacts when it runs, so changes made to them in between are included.
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  const NodeInfo s = Caret();
  if (!s.item) return;
  const std::vector<std::int32_t> keys = SelectedKeys();
  if (s.groups_folder) {
    // A group row of a groups folder: copied as its group node.
    if (keys.empty()) return;
    // Only the first selected row counts. Its group node becomes the selection and the tree gets
    // the focus, which makes the nested call take the group branch at the end; afterwards the
    // folder is selected again.
    HTREEITEM group = ChildWithData(s.item, keys.front());
    if (!group) return;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(group));
    ::SetFocus(tree);
    OnCopy();
    Reselect(s.item);
    return;
  }
  // With the focus in the tree the user means the node and not the rows that happen to be
  // selected, so the copy then falls through to the group branch.
  if (!keys.empty() && ::GetFocus() != tree) {
    copied_keys_ = keys;
    // For each book: its own node, its node for all contacts and its groups folder. A group node
    // is recognised by its parent being that folder; -1 stands for a book without one.
    const struct {
      LPARAM book, all, folder;
    } books[] = {{node::kPrivate, node::kPrivateAll, node::kPrivateGroups},
                 {node::kDevice, node::kOneTouch, node::kDeviceGroups},
                 {node::kMapi, node::kMapiAll, 1010},
                 {node::kOutlook, node::kOutlookAll, 1011},
                 {node::kSearch, node::kSearchAll, -1},
                 {node::kImport, node::kImportAll, node::kImportGroups}};
    for (const auto& b : books) {
      if (s.data == b.book || s.data == b.all || (s.parent && s.parent_data == b.folder)) {
        source_book_ = b.book;
        // The group is remembered when the contacts come from a private group, and is 0 in other
        // cases.
        copied_group_key_ = s.depth == 3 && s.parent == PrivateGroupsFolder() ? static_cast<std::int32_t>(s.data) : 0;
        break;
      }
    }
    // The two flags are set as a pair, so a new copy replaces the last one, whichever kind it was.
    // The group branch below does the same the other way round.
    contacts_copied_ = true;
    group_copied_ = false;
    // These nodes can take contacts, so Paste is offered at once, without waiting for the
    // selection to change.
    if (s.data == node::kPrivate || s.data == node::kPrivateAll || (s.depth == 3 && s.book == node::kPrivate))
      SetCommandStates(2, 2, 2, 2, 2, 1);
    return;
  }
  if (s.depth == 3) {
    copied_group_name_ = TreeItemLabel(tree, s.item);
    copied_group_key_ = static_cast<std::int32_t>(s.data);
    source_book_ = s.book;
    contacts_copied_ = false;
    group_copied_ = true;
    // The last state, Paste, is 0: the selected node is itself a group, and a group cannot be
    // pasted into a group.
    SetCommandStates(2, 2, 2, 2, 2, 0);
  }
}

// Common ending of a paste of contacts. With stopped true, after an error or a full book, the rows
// added so far are sorted and the list gets the focus, while the view and the commands stay as
// they are.
void CAddressViewerDlg::FinishPaste(bool stopped) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  if (!stopped && small_icon_view_) {
    // The small icons again, without reloading the list.
    skip_reload_ = true;
    OnViewMode(32786);
  }
  SortRows();
  if (!stopped) {
    EnableSelectAll();
    const int selected = static_cast<int>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    // One selected row enables Properties, Delete, Copy and Paste. Several lose Properties, which
    // needs a single contact.
    if (selected == 1) SetCommandStates(0, 0, 1, 1, 1, 1);
    else if (selected > 1) SetCommandStates(0, 0, 0, 1, 1, 1);
    if (selected >= 1) EnableMenuItem(::GetMenu(m_hWnd), kSelectAllCommand, MF_BYCOMMAND | MF_ENABLED);
  }
  ::SetFocus(list);
}

// A copied group becomes a new private group. Copied contacts go into the private book or one of
// its groups, depending on the selected node; on a groups folder the call selects the group of the
// chosen row and starts again from there.
void CAddressViewerDlg::OnPaste() {
  HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  // Restores the cursor on every return below, of which there are many.
  struct CursorBack {
    HCURSOR c;
    ~CursorBack() { ::SetCursor(c); }
  } back{cursor};
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  auto message = [&](UINT id, UINT icon = MB_ICONERROR) {
    ShowLanguageMessage(m_hWnd, id, text::kCaption, icon, &bMessageBoxOpen);
  };
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return message(text::kNoDatabase);
  // The non-throwing new returns null on failure, so running out of memory ends in a message and
  // not in an exception.
  std::unique_ptr<contactdb::ContactRecord> record(new (std::nothrow) contactdb::ContactRecord{});
  if (!record) return message(text::kNoMemory);
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto get = db.Get<std::int32_t (*)(contactdb::ContactRecord*)>("GetContact");
  auto add =
      db.Get<std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*)>("AddNewContact");
  auto new_group_key = db.Get<std::int32_t (*)()>("RetriveNewGroupKey");
  auto add_group =
      db.Get<std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, const char*, const void*)>(
          "AddNewGroup");
  auto group_paste = db.Get<std::int32_t (*)(std::int32_t, const char*, std::int32_t)>("GroupPaste");
  auto delete_group = db.Get<std::int32_t (*)(std::int32_t)>("DeleteGroup");
  auto first_contact = db.Get<std::int32_t (*)(std::int32_t)>("GetFirstContact");
  auto count_of = db.Get<std::int32_t (*)()>("GetContactCount");
  if (!open || !close || !get || !add || !new_group_key || !add_group || !group_paste || !delete_group ||
      !first_contact || !count_of)
    return message(kNoExport);
  // Id 0 stands for "no such book" and gives an empty name, which `opened` below treats as a
  // failure to open.
  auto text_of = [&](UINT id) {
    char t[256] = {};
    if (id) LoadLanguageString(m_hWnd, lang.Module(), id, t, sizeof t);
    return std::string(t);
  };
  const std::string private_contacts = text_of(text::kPrivateContacts), private_groups = text_of(text::kPrivateGroups);
  UINT source_id = 0, source_groups_id = 0;
  // Sources without groups leave source_groups_id at 0.
  switch (source_book_) {
    case node::kPrivate: source_id = 148, source_groups_id = 149; break;
    case node::kDevice: source_id = 150, source_groups_id = 151; break;
    case node::kMapi: source_id = 152; break;
    case node::kOutlook: source_id = 154; break;
    case node::kSearch: source_id = 156; break;
    case node::kImport: source_id = 157, source_groups_id = 158; break;
    default: break;
  }
  const std::string source = text_of(source_id), source_groups = text_of(source_groups_id);
  // Shows the message itself, so callers just return on false. After true the caller must close
  // the book before opening another.
  auto opened = [&](const std::string& book, char mode) {
    if (!book.empty() && abmanager::OpenBookWithRetry(open, close, book.c_str(), mode)) return true;
    message(text::kOpenFailed);
    return false;
  };
  // A count of a book, -7 (an empty book) as 0; nullopt after its message.
  auto counted = [&](const std::string& book, auto&& call) -> std::optional<std::int32_t> {
    if (!opened(book, 'r')) return std::nullopt;
    std::int32_t n = call();
    close();
    if (n == -7) n = 0;
    if (n < 0) {
      message(text::kOpenFailed);
      return std::nullopt;
    }
    return n;
  };
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  const NodeInfo s = Caret();
  HTREEITEM groups_folder = PrivateGroupsFolder();

  if (group_copied_) {
    // Room is checked before the group is created, so a full book leaves no trace. With 1990
    // contacts stored, a group of 15 would make 2005 and is refused, while one of 10 just fits.
    const auto n = counted(private_contacts, [&] { return count_of(); });
    if (!n) return;
    // GetFirstContact returns the number of members, and this is used here as a plain count.
    const auto m = counted(source_groups, [&] { return first_contact(copied_group_key_); });
    if (!m) return;
    if (*n + *m > kBookLimit) return message(kBookFull, MB_ICONWARNING);
    if (!opened(private_groups, 'r')) return;
    // -2 means that no group key is free and gives a warning; other negative results are reported
    // as errors.
    const std::int32_t k = new_group_key();
    if (k < 0) {
      close();
      return message(k == -2 ? kNoGroupSlot : text::kNoGroupExports, k == -2 ? MB_ICONWARNING : MB_ICONERROR);
    }
    const std::uint8_t extra[8] = {};
    const std::int32_t added = add_group(copied_group_name_.c_str(), k, private_groups.c_str(), 5, "", extra);
    close();
    if (added < 0) return message(kGroupNotStored);
    // The group itself exists by now. Its members are copied when the private book or its groups
    // folder is selected; on other nodes the group stays empty.
    if (s.data == node::kPrivate || s.data == node::kPrivateGroups) {
      if (group_paste(copied_group_key_, source_groups.c_str(), k) != 1) {
        message(kNotStored);
        // The new group is taken back.
        if (opened(private_groups, 'w')) {
          delete_group(k);
          close();
        }
        return;
      }
    }
    // The node carries the new group key as its data, which ChildWithData and OnCopy depend on.
    InsertText(groups_folder, copied_group_name_.c_str(), k, 1);
    // Going by way of the root makes the second selection a change even if the folder was selected
    // already, so its list is filled again with the new group in it.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(groups_folder));
    return;
  }
  if (!contacts_copied_) return;
  if (s.groups_folder) {
    // Into the group of the first selected row.
    const std::vector<std::int32_t> keys = SelectedKeys();
    if (keys.empty()) return;
    // The folder's rows carry group keys, so the first selected key leads to the group node. The
    // nested call then finds a caret at depth 3 and pastes there.
    HTREEITEM group = ChildWithData(s.item, keys.front());
    if (!group) return;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(group));
    ::SetFocus(tree);
    OnPaste();
    return FinishPaste(false);
  }
  const bool into_group = s.depth == 3 && s.parent == groups_folder && groups_folder;
  // Contacts cannot be pasted on any other node, so the list and the commands are merely put in
  // order.
  if (!into_group && s.data != node::kPrivate && s.data != node::kPrivateAll) return FinishPaste(false);
  // Group 0 means that the contact goes into the book without joining a group.
  const std::int32_t group = into_group ? static_cast<std::int32_t>(s.data) : 0;
  const std::int32_t limit = into_group ? kGroupLimit : kBookLimit;
  std::int32_t c = 0;
  if (into_group) {
    if (!opened(private_groups, 'r')) return;
    c = first_contact(group);
    close();
    if (c < 0) return message(text::kOpenFailed);
  } else {
    const auto n = counted(private_contacts, [&] { return count_of(); });
    if (!n) return;
    c = *n;
  }
  if (c >= limit) return message(kBookFull, MB_ICONWARNING);
  // Contacts from the private book that go into one of its groups are already stored. They join
  // the group under their own key; from other sources, or into the book itself, a new contact is
  // made.
  const bool join = into_group && source == private_contacts;
  for (std::int32_t key : copied_keys_) {
    // Checked for every key, since c grows with each row. Pasting 5 contacts into a group of 398
    // stores two and then stops with the warning.
    if (c >= limit) {
      message(kBookFull, MB_ICONWARNING);
      return FinishPaste(true);
    }
    *record = contactdb::ContactRecord{};
    record->contact_key = key;
    // Source and target cannot be open together, so each contact is read and its book closed
    // before the private book is opened for writing.
    if (!opened(source, 'r')) return FinishPaste(true);
    get(record.get());
    close();
    // The copy gives up use_device_settings whatever its source; use_sub_add_sid is cleared below
    // for three of the sources.
    record->use_device_settings = 0;
    if (source_book_ == node::kMapi || source_book_ == node::kOutlook || source_book_ == node::kSearch)
      record->use_sub_add_sid = 0;
    if (!opened(private_contacts, 'w')) return FinishPaste(true);
    std::int32_t r = 0;
    if (join) {
      r = add(record.get(), group, 4, private_contacts.c_str());
    } else {
      // The key belongs to the source book and would mean something else in the private one, so
      // the record is handed over without a key and added as new.
      record->contact_key = 0;
      r = add(record.get(), group, 2, private_contacts.c_str());
    }
    close();
    // Both codes mean that there is no room. Contacts pasted before this one stay.
    if (r == -3 || r == -12) {
      message(kBookFull, MB_ICONWARNING);
      return FinishPaste(true);
    }
    if (r < 0) {
      message(kNotStored);
      return FinishPaste(true);
    }
    // A result of 0 adds no row and does not count towards the limit, and the loop goes on with
    // the next key.
    if (r == 0) continue;
    std::unique_ptr<ContactListRow> row(new (std::nothrow) ContactListRow(RowOf(*record, last_name_first_, codepage_,
                                                                                /*with_titles=*/false)));
    // The contact is already stored at this point; what is missing is its row in the list.
    if (!row) {
      message(text::kNoMemory);
      return FinishPaste(true);
    }
    InsertListRow(*row, ListImage(*record));
    ++c;
    ShowCount(lang.Module(), into_group ? kGroupCount : kBookCount, c, limit);
  }
  FinishPaste(false);
}

// Marks every row with one message and then sets the commands once. The flag keeps
// OnListItemChanged from working them out again for each row that changes.
void CAddressViewerDlg::OnSelectAll() {
  HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  bSelectAllRunning = 1;
  ::SetFocus(list);
  LVITEMW it{};
  it.stateMask = LVIS_SELECTED;
  it.state = LVIS_SELECTED;
  // Row index -1 applies the state to all rows.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
  bSelectAllRunning = 0;
  const NodeInfo s = Caret();
  // Delete is offered in the private book, in its groups and in the search book. Copy is held back
  // in a groups folder, where OnCopy would take just the first row.
  const bool deletes = s.data == node::kPrivate || s.data == node::kPrivateAll ||
                       (s.depth == 3 && s.book == node::kPrivate) || s.data == node::kSearch ||
                       s.data == node::kSearchAll;
  SetCommandStates(2, 2, 0, deletes ? 1 : 0, s.groups_folder ? 0 : 1, 0);
  ::SetCursor(cursor);
}

// --- Drag and drop ------------------------------------------------------------------------------

void CAddressViewerDlg::OnListBeginDrag(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* info = reinterpret_cast<const NMLISTVIEW*>(header);
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  nDragItem = info->iItem;
  POINT origin{};
  pDragImage = reinterpret_cast<HIMAGELIST>(
      SendMessageW(list, LVM_CREATEDRAGIMAGE, static_cast<WPARAM>(nDragItem), reinterpret_cast<LPARAM>(&origin)));
  // Without a picture no drag starts, and the flags stay clear, so later mouse messages are
  // handled as usual.
  if (!pDragImage) return;
  if (SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 1) {
    // Several rows: the picture of many contacts, at the left of a picture of the row's size
    // whose other pixels are clear.
    HBITMAP many = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kDragPicture));
    int w = 0, h = 0;
    ImageList_GetIconSize(pDragImage, &w, &h);
    HDC screen = ::GetDC(nullptr);
    HDC to = ::CreateCompatibleDC(screen), from = ::CreateCompatibleDC(screen);
    HBITMAP cell = ::CreateCompatibleBitmap(screen, w, h);
    HIMAGELIST several = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, 1, 0);
    if (many && cell && several) {
      // Pixels of this colour become transparent. The cell is filled with it first and the picture
      // is drawn over it, centred vertically: a picture 10 high in a row of 16 starts at 3, and
      // one taller than the row starts at 0.
      constexpr COLORREF kClear = RGB(255, 0, 255);
      HGDIOBJ old_to = ::SelectObject(to, cell), old_from = ::SelectObject(from, many);
      BITMAP b{};
      ::GetObjectW(many, sizeof b, &b);
      const RECT all{0, 0, w, h};
      HBRUSH clear = ::CreateSolidBrush(kClear);
      ::FillRect(to, &all, clear);
      ::DeleteObject(clear);
      ::BitBlt(to, 0, std::max(0, (h - b.bmHeight) / 2), b.bmWidth, b.bmHeight, from, 0, 0, SRCCOPY);
      ::SelectObject(to, old_to);
      ::SelectObject(from, old_from);
      // The return value is the index of the added image, so 0 is success for this first one. The
      // cell had to be taken out of its device context before being added. If anything here fails,
      // the single row's picture stays in use.
      if (ImageList_AddMasked(several, cell, kClear) == 0) {
        ImageList_Destroy(pDragImage);
        pDragImage = several;
        several = nullptr;
      }
    }
    // When the new list has become the drag image, `several` was set to null, so it is not
    // destroyed here.
    if (several) ImageList_Destroy(several);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(cell), static_cast<HGDIOBJ>(many)})
      if (o) ::DeleteObject(o);
    ::DeleteDC(to);
    ::DeleteDC(from);
    ::ReleaseDC(nullptr, screen);
  }
  // The negative hotspot puts the picture 8 pixels to the right of and below the pointer, leaving
  // the drop point visible.
  ImageList_BeginDrag(pDragImage, 0, -8, -8);
  ImageList_DragEnter(nullptr, info->ptAction.x, info->ptAction.y);
  bDragFromList = 1;
  {
    LanguageLibrary lang(m_hWnd);
    if (!lang) return;
    // Rows dragged out of a groups folder are groups and not contacts, and OnLButtonUp accepts
    // fewer targets for them.
    const NodeInfo s = Caret();
    bDragCarriesGroups = s.depth == 2 && s.groups_folder ? 1 : 0;
  }
  // The mouse is captured next, so that moves and the release reach this window wherever the
  // pointer goes.
  pDropWnd = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  ::SetCapture(m_hWnd);
}

void CAddressViewerDlg::OnTreeBeginDrag(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  // The dragged node becomes the caret, because OnCopy takes its group from the caret when the
  // button is released.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(info->itemNew.hItem));
  // Depth 3 is a single group; the root, books and folders cannot be dragged.
  if (Node(info->itemNew.hItem).depth != 3) return;
  pDragImage = TreeSend<HIMAGELIST>(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(info->itemNew.hItem));
  if (!pDragImage) return;
  ImageList_BeginDrag(pDragImage, 0, 10, 10);
  ImageList_DragEnter(nullptr, info->ptDrag.x, info->ptDrag.y);
  bDragGroup = 1;
  pDropWnd = tree;
  ::SetCapture(m_hWnd);
}

void CAddressViewerDlg::OnMouseMove(UINT flags, CPoint point) {
  if (bDragFromList || bDragGroup) {
    POINT screen{point.x, point.y};
    ::ClientToScreen(m_hWnd, &screen);
    ImageList_DragMove(screen.x, screen.y);
    // The drag image is hidden while the cursor changes and shown again afterwards, so the two do
    // not disturb each other on screen. Windows sends no WM_SETCURSOR during a capture, which is
    // why the cursor is set by hand.
    ImageList_DragShowNolock(FALSE);
    // The arrow means no more than that the pointer is over a tree view. Whether the node accepts
    // the drop is decided on release.
    pDropWnd = ::WindowFromPoint(screen);
    ::SetCursor(::LoadCursorW(nullptr, IsTreeWindow(pDropWnd) ? IDC_ARROW : IDC_NO));
    ImageList_DragShowNolock(TRUE);
  }
  CDialog::OnMouseMove(flags, point);
}

// The image list is destroyed after the drag has left the screen and ended, and the pointer is
// cleared so that it cannot be destroyed again.
void CAddressViewerDlg::EndDrag() {
  ::ReleaseCapture();
  ImageList_DragLeave(nullptr);
  ImageList_EndDrag();
  if (pDragImage) ImageList_Destroy(pDragImage);
  pDragImage = nullptr;
}

void CAddressViewerDlg::OnLButtonUp(UINT flags, CPoint point) {
  if (!bDragFromList && !bDragGroup) return CDialog::OnLButtonUp(flags, point);
  // The flags are read and cleared before anything else, so mouse messages that arrive while the
  // drag ends or the paste runs are no longer taken for dragging.
  const bool from_list = bDragFromList != 0, groups = bDragCarriesGroups != 0;
  bDragFromList = bDragGroup = bDragCarriesGroups = 0;
  EndDrag();
  POINT screen{point.x, point.y};
  ::ClientToScreen(m_hWnd, &screen);
  pDropWnd = ::WindowFromPoint(screen);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  // Repaints the whole window on each way out, including refused drops, so no remains of the drag
  // picture stay behind.
  struct Redraw {
    HWND w;
    ~Redraw() { ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN); }
  } redraw{m_hWnd};
  if (!IsTreeWindow(pDropWnd)) return;
  // OnCopy takes the selected rows when the focus is outside the tree, so the list has to have it
  // before the call below.
  if (from_list) {
    ::SetFocus(list);
  }
  // Copy runs before the drop node is known (each drop over the tree copies).
  OnCopy();
  TVHITTESTINFO hit{};
  hit.pt = screen;
  ::ScreenToClient(tree, &hit.pt);
  HTREEITEM target = TreeSend<HTREEITEM>(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // A drop beside the nodes or on the root ends here, though what was dragged stays copied and can
  // be pasted later.
  if (!target || target == root_) return;
  const NodeInfo n = Node(target);
  bool accepted = false;
  if (from_list) {
    ::SetFocus(tree);
    // Groups may be dropped on the private book or its groups folder. Contacts may be dropped on
    // the book, its node for all contacts or one of its groups.
    accepted = groups ? (n.data == node::kPrivate || n.data == node::kPrivateGroups)
                      : (n.data == node::kPrivate || n.data == node::kPrivateAll ||
                         (n.depth == 3 && n.parent_data == node::kPrivateGroups && n.book == node::kPrivate));
  } else {
    accepted = n.data == node::kPrivate || n.data == node::kPrivateGroups;
  }
  if (!accepted) return;
  // OnPaste works on the caret, so the drop target is selected first.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(target));
  OnPaste();
  EnableSelectAll();
}

// --- The list's context menu and double click -----------------------------------------------

void CAddressViewerDlg::OnListRightClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* info = reinterpret_cast<const NMITEMACTIVATE*>(header);
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  LVHITTESTINFO hit{};
  hit.pt = info->ptAction;
  // The hit test needs the list's client coordinates, so the point is converted to screen
  // coordinates for the menu separately. A click beside the rows gives -1.
  const int row = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  POINT screen = info->ptAction;
  ::ClientToScreen(list, &screen);
  ShowListMenu(screen, row, false);
}

// Decides from the selected node, the number of selected rows and whether a row was hit which
// entries are enabled and whether the menu appears at all. The main menu's commands are set along
// with it. row_found is below 0 for empty space, and by_key replaces both point and row.
void CAddressViewerDlg::ShowListMenu(POINT screen, int row_found, bool by_key) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const int selected = static_cast<int>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
  if (by_key) {
    RECT r{};
    if (selected > 0) {
      const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
      // LVM_GETITEMRECT reads in r.left which part of the row is wanted, and then overwrites the
      // structure with the result.
      r.left = LVIR_BOUNDS;
      SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&r));
      row_found = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    } else {
      ::GetClientRect(list, &r);
      row_found = -1;
    }
    // Opened by key, the menu appears in the middle of the topmost visible row, or of the whole
    // list when nothing is selected. A row from 0 to 300 across and 20 to 40 down gives the point
    // 150, 30.
    screen = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(list, &screen);
  }
  const NodeInfo s = Caret();
  if (!s.item || s.item == root_) return;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  LoadedMenu loaded(IDR_LIST_MENU);
  HMENU popup = loaded.Popup();
  if (!popup) return;
  CaptionContextMenu(lang.Module(), popup);
  if (bVCardOffered) {
    char t[256] = {};
    LoadLanguageString(m_hWnd, lang.Module(), 386, t, sizeof t);
    ::ModifyMenuW(popup, kExportVCardCommand, MF_BYCOMMAND | MF_STRING, kExportVCardCommand, plat::FromAnsi(t).c_str());
  } else {
    ::DeleteMenu(popup, kExportVCardCommand, MF_BYCOMMAND);
  }

  // The entries' states: Add, Contact, Group, Copy, Paste, Properties, Delete.
  struct States {
    bool add, contact, group, copy, paste, properties, remove;
  };
  const bool copied = contacts_copied_, group = group_copied_;
  const bool private_node = s.data == node::kPrivate || s.data == node::kPrivateAll ||
                            (s.depth == 3 && s.parent_data == node::kPrivateGroups && s.book == node::kPrivate);
  const bool search = s.data == node::kSearch || s.data == node::kSearchAll;
  const bool selecting = SelectionMode();
  bool select_entries = selecting;  // the Select entries follow the allowed kinds
  bool show = true;
  States st{};
  // The six arguments of SetCommandStates; {} leaves the commands.
  std::optional<std::array<std::int32_t, 6>> commands;
  if (s.groups_folder) {
    const bool own = s.data == node::kPrivateGroups;
    if (selected > 1) {
      // Everything grey; the Select entries as everywhere.
    } else if (selected == 1) {
      // In the private folder, Paste on a group row adds copied contacts to that group, so it
      // depends on `copied`. Groups of other books can be copied and viewed but not changed.
      st = own ? States{true, true, false, true, copied, true, true}
               : States{false, false, false, true, false, true, false};
      commands = own ? std::array<std::int32_t, 6>{1, 0, 1, 1, 1, copied ? 1 : 0}
                     : std::array<std::int32_t, 6>{0, 0, 1, 0, 1, 0};
    } else if (row_found < 0) {
      select_entries = false;
      // On empty space a copied group can be pasted as a new one, so here Paste depends on
      // `group`.
      st = own ? States{true, false, true, false, group, false, false} : States{};
      commands = own ? std::array<std::int32_t, 6>{0, 1, 0, 0, 0, group ? 1 : 0}
                     : std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 0};
    } else {
      show = false;
    }
  } else if (private_node || search) {
    if (selected > 1) {
      st = States{false, false, false, true, false, false, true};
    } else if (selected == 1) {
      st = States{false, false, false, true, false, true, true};
      commands = std::array<std::int32_t, 6>{0, 0, 1, 1, 1, 0};
    } else if (row_found < 0 && private_node) {
      // Empty space in the private book offers a new contact, and Paste for copied contacts.
      st = States{true, true, false, false, copied, false, false};
      commands = std::array<std::int32_t, 6>{1, 0, 0, 0, 0, copied ? 1 : 0};
    } else {
      // Either a row was hit without becoming selected, or this is empty space in the search book.
      // There is no menu, but in the second case the commands still go grey.
      show = false;
      if (row_found < 0) commands = std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 0};
    }
  } else {
    if (selected > 1) {
      // The remaining books cannot be edited here, so Delete stays grey; Copy is left, with
      // Properties for a single row.
      st = States{false, false, false, true, false, false, false};
    } else if (selected == 1) {
      st = States{false, false, false, true, false, true, false};
      commands = std::array<std::int32_t, 6>{0, 0, 1, 0, 1, 0};
    } else {
      show = false;
      if (row_found < 0) commands = std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 0};
    }
  }
  // Done before the test of `show`, so the main menu is brought up to date even when no context
  // menu appears.
  if (commands) {
    const auto& c = *commands;
    SetCommandStates(c[0], c[1], c[2], c[3], c[4], c[5]);
  }
  if (!show) return;
  auto gray = [](HMENU menu, UINT item, bool by_position, bool enabled) {
    ::EnableMenuItem(menu, item, (by_position ? MF_BYPOSITION : MF_BYCOMMAND) | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  // Entries 0 and 5 are addressed by their place in the popup and the rest by command id, so the
  // order in the menu resource matters.
  gray(popup, 0, true, st.add);
  gray(popup, 32771, false, st.contact);
  gray(popup, 32772, false, st.group);
  gray(popup, kCopyCommand, false, st.copy);
  gray(popup, kPasteCommand, false, st.paste);
  gray(popup, 32773, false, st.properties);
  gray(popup, kDeleteCommand, false, st.remove);
  const bool fax = select_entries && fax_allowed_, mail = select_entries && mail_allowed_;
  gray(popup, kSelectFaxCommand, false, fax);
  gray(popup, kSelectMailCommand, false, mail);
  gray(popup, 5, true, fax || mail);
  gray(popup, kSelectionCommand, false, fax || mail);
  if (bVCardOffered) {
    // Export takes exactly one contact and is not offered for the import book or its groups.
    const bool import_node =
        s.data == node::kImport || s.data == node::kImportAll || s.parent_data == node::kImportGroups;
    gray(popup, kExportVCardCommand, false, selected == 1 && !import_node);
  }
  ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
}

void CAddressViewerDlg::OnListDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  ::SetFocus(list);
  const NodeInfo s = Caret();
  const std::vector<std::int32_t> keys = SelectedKeys();
  // A double click on a group row opens the group by selecting its node in the tree.
  if (s.groups_folder && !keys.empty()) {
    if (HTREEITEM group = ChildWithData(s.item, keys.front())) {
      HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(group));
      ::SetFocus(tree);
    }
    return;
  }
  // A single contact is opened by sending the command that also belongs to the Properties entry of
  // the context menus.
  if (keys.size() == 1) SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(32773, 0), 0);
}

// --- The tree's context menu ------------------------------------------------------------------

void CAddressViewerDlg::OnTreeRightClick(NMHDR*, LRESULT* result) {
  *result = 1;
  // The node under the click is the tree's drop target while it tells us.
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  // With no drop target the item is null, and ShowTreeMenu does no more than give the tree the
  // focus.
  ShowTreeMenu(TreeSend<HTREEITEM>(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
}

void CAddressViewerDlg::ShowTreeMenu(HTREEITEM item) {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  ::SetFocus(tree);
  if (!item) return;
  RECT r{};
  // TVM_GETITEMRECT expects the item handle in the first bytes of the RECT that it later fills,
  // hence the copy. It returns FALSE for an item that is not visible, and then no menu is shown.
  std::memcpy(&r, &item, sizeof item);
  if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return;
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(tree, &at);
  LoadedMenu loaded(IDR_TREE_MENU);
  HMENU popup = loaded.Popup();
  if (!popup) return;
  CaptionContextMenu(lang.Module(), popup);
  // The node is selected before the menu opens, so the chosen command acts on it and not on the
  // node selected earlier.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  const NodeInfo n = Node(item);
  // Add, Contact, Group, Copy, Paste, Properties, Delete, and the destination entries.
  bool e[7] = {};
  bool destinations = false;
  const bool copied = contacts_copied_, group = group_copied_;
  // Paste follows what each node can take: the private book takes contacts or a group, its groups
  // folder a group, and its node for all contacts, like a single group, contacts. Groups of other
  // books allow Copy and Properties.
  if (n.data == node::kPrivate) {
    e[0] = e[1] = e[2] = true, e[4] = copied || group;
  } else if (n.data == node::kPrivateGroups) {
    e[0] = e[2] = true, e[4] = group;
  } else if (n.data == node::kPrivateAll) {
    e[0] = e[1] = true, e[4] = copied;
  } else if (n.depth == 3 && n.parent_data == node::kPrivateGroups && n.book == node::kPrivate) {
    e[0] = e[1] = e[3] = e[5] = e[6] = true, e[4] = copied;
    destinations = true;
  } else if (n.depth == 3) {
    e[3] = e[5] = true;
    destinations = true;
  }
  // The first entry is the Add submenu, which has no command id; it is reached by position 0 in
  // the loop.
  const UINT ids[7] = {0, 32771, 32772, kCopyCommand, kPasteCommand, 32773, kDeleteCommand};
  for (int i = 0; i < 7; ++i)
    ::EnableMenuItem(popup, i == 0 ? 0 : ids[i],
                     (i == 0 ? MF_BYPOSITION : MF_BYCOMMAND) | (e[i] ? MF_ENABLED : MF_GRAYED));
  // The destination entries need a single group node, selection mode and at least one allowed
  // kind.
  const bool selecting = destinations && SelectionMode();
  const bool fax = selecting && fax_allowed_, mail = selecting && mail_allowed_;
  ::EnableMenuItem(popup, kSelectFaxCommand, MF_BYCOMMAND | (fax ? MF_ENABLED : MF_GRAYED));
  ::EnableMenuItem(popup, kSelectMailCommand, MF_BYCOMMAND | (mail ? MF_ENABLED : MF_GRAYED));
  ::EnableMenuItem(popup, 5, MF_BYPOSITION | (fax || mail ? MF_ENABLED : MF_GRAYED));
  ::EnableMenuItem(popup, kSelectionCommand, MF_BYCOMMAND | (fax || mail ? MF_ENABLED : MF_GRAYED));
  ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
}

// --- Command states by the list's selection ------------------------------------------------

void CAddressViewerDlg::UpdateCommandsForList() {
  // OnTreeClick sets this to 1, and coming through here means that the list was used last.
  bTreeClickedLast = 0;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const NodeInfo s = Caret();
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  if (rows > 0 && !s.groups_folder) EnableSelectAll();
  if (!s.item || s.item == root_) return;
  const int n = static_cast<int>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
  // With no row selected, most cases change the commands only if the list has the focus, so the
  // states that belong to the tree's node are left standing otherwise.
  const bool focused = ::GetFocus() == list;
  const int contacts = contacts_copied_ ? 1 : 0, group = group_copied_ ? 1 : 0;
  enum class Kind { kPrivateFolder, kOtherFolder, kPrivate, kSearch, kOther } kind = Kind::kOther;
  // The order counts: the private groups folder is a groups folder too and has to be recognised
  // before the general test.
  if (s.data == node::kPrivateGroups) kind = Kind::kPrivateFolder;
  else if (s.groups_folder) kind = Kind::kOtherFolder;
  else if (s.data == node::kPrivate || s.data == node::kPrivateAll || s.parent_data == node::kPrivateGroups)
    kind = Kind::kPrivate;
  else if (s.data == node::kSearch || s.data == node::kSearchAll) kind = Kind::kSearch;
  // New Contact, New Group, Properties, Delete, Copy, Paste, vCard export; nullopt: unchanged.
  std::optional<std::array<std::int32_t, 7>> st;
  using S = std::array<std::int32_t, 7>;
  // Each case gives states for one row, for several, and for none. With one group selected in the
  // private folder after contacts were copied, the states are 1, 0, 1, 1, 1, 1, 0: Paste is on,
  // because the contacts can go into that group.
  switch (kind) {
    case Kind::kPrivateFolder:
      if (n == 1) st = S{1, 0, 1, 1, 1, contacts, 0};
      else if (n >= 2) st = S{0, 0, 0, 0, 0, 0, 0};
      else if (focused) st = S{0, 1, 0, 0, 0, group, 0};
      break;
    case Kind::kOtherFolder:
      if (n == 1) st = S{0, 0, 1, 0, 1, 0, 0};
      else if (n >= 2 || focused) st = S{0, 0, 0, 0, 0, 0, 0};
      break;
    case Kind::kPrivate:
      // Paste is off while a contact is selected here, and comes back on empty space when contacts
      // were copied.
      if (n == 1) st = S{0, 0, 1, 1, 1, 0, 1};
      else if (n >= 2) st = S{0, 0, 0, 1, 1, 0, 0};
      else if (focused) st = S{1, 0, 0, 0, 0, contacts, 0};
      break;
    case Kind::kSearch:
      if (n == 1) st = S{0, 0, 1, 1, 1, 0, 1};
      else if (n >= 2) st = S{0, 0, 0, 1, 1, 0, 0};
      else st = S{0, 0, 0, 0, 0, 0, 0};
      break;
    case Kind::kOther:
      if (n == 1) st = S{0, 0, 1, 0, 1, 0, 1};
      else if (n >= 2) st = S{0, 0, 0, 0, 1, 0, 0};
      else if (focused) st = S{0, 0, 0, 0, 0, 0, 0};
      break;
  }
  // SetCommandStates takes the first six states. The seventh belongs to the vCard command, which
  // is touched only when that command is offered.
  if (st) {
    const auto& c = *st;
    SetCommandStates(c[0], c[1], c[2], c[3], c[4], c[5]);
    if (bVCardOffered)
      EnableMenuItem(::GetMenu(m_hWnd), kExportVCardCommand, MF_BYCOMMAND | (c[6] ? MF_ENABLED : MF_GRAYED));
  }
  ::InvalidateRect(list, nullptr, FALSE);
}

void CAddressViewerDlg::OnListItemChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // Select All raises this notification for each row and sets the commands itself when it is done.
  if (bSelectAllRunning) return;
  HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  UpdateCommandsForList();
  ::SetCursor(cursor);
}

void CAddressViewerDlg::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // A click on empty space need not change any row, so the commands are also worked out here and
  // not just on item changes.
  UpdateCommandsForList();
}

void CAddressViewerDlg::OnTreeClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // Marks the tree as the part used last, until UpdateCommandsForList clears it.
  bTreeClickedLast = 1;
}

// When the tree loses the focus while rows are selected, the list takes it and the commands follow
// the rows. Without selected rows the focus goes where it was going.
void CAddressViewerDlg::OnTreeKillFocus(NMHDR*, LRESULT* result) {
  *result = 0;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  // Once: the focus may be on its way to the list already.
  if (tree_focus_leaving_ || SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) <= 0) return;
  // Moving the focus can lead back into this handler, and the flag makes such a nested call return
  // at once.
  tree_focus_leaving_ = true;
  if (::GetFocus() != list) ::SetFocus(list);
  UpdateCommandsForList();
  tree_focus_leaving_ = false;
}

LRESULT CAddressViewerDlg::OnActivateMessage(WPARAM wparam, LPARAM) {
  // The default handling comes first, since it may set the focus itself and would undo the choice
  // made below.
  const LRESULT result = Default();
  const UINT state = LOWORD(wparam);
  const bool minimized = HIWORD(wparam) != 0;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  // WA_ACTIVE leaves out activation by a mouse click, where the click itself decides which control
  // gets the focus.
  if (state == WA_ACTIVE && SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0) {
    ::SetFocus(list);
    UpdateCommandsForList();
  }
  if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE)) {
    // Minimized, the window offers Restore and greys Minimize and Move; otherwise it is the other
    // way round. The frame is then refreshed without moving, resizing or activating the window.
    const UINT shown = minimized ? MF_GRAYED : MF_ENABLED, hidden = minimized ? MF_ENABLED : MF_GRAYED;
    for (const auto& [item, flags] :
         {std::pair{SC_RESTORE, hidden}, std::pair{SC_MINIMIZE, shown}, std::pair{SC_MOVE, shown}}) {
      ::EnableMenuItem(system, item, MF_BYCOMMAND | flags);
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  return result;
}

}  // namespace abviewer
