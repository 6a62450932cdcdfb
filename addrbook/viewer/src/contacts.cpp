// New Contact, New Group and Properties: the manager library's contact and group sheets over
// the books of the tree; new entries go into the private book.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "abmanager/frame.h"
#include "language.h"
#include "plat/codepage.h"
#include "resource.h"
#include "window.h"

namespace abviewer {
namespace {

constexpr UINT kBookFull = 209, kNoContactSheet = 345, kNoGroupSheet = 346;
constexpr UINT kContactsCount = 367, kMembersCount = 369;
// New Contact refuses at exactly these counts, 2000 contacts in the private book or 400 members in
// one group, and shows them as the totals beside the current count.
constexpr std::int32_t kBookLimit = 2000, kGroupLimit = 400;

using ContactSheetFn = std::uint8_t (*)(contactdb::ContactRecord*, const char*, std::int32_t, std::int32_t);
using GroupSheetFn = std::int32_t (*)(const char*, char*, std::int32_t, std::int32_t);

}  // namespace

// With a groups folder selected and a row focused in the list, moves the tree to that group and
// sends the command again, so that it acts on the group. True tells the caller to stop, since the
// nested run has already finished. That run finds the caret at depth 3, gets false here and goes
// on, so the two do not loop.
bool CAddressViewerDlg::FollowFocusedGroupRow(UINT command) {
  const NodeInfo s = Caret();
  if (!s.groups_folder || s.depth != 2) return false;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const int focused = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (focused < 0) return false;
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = focused;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam) return false;
  // The key is read from the row before the tree moves, because the selection handler calls
  // FreeRows and the row must not be used after that.
  HTREEITEM group = ChildWithData(s.item, reinterpret_cast<const ContactListRow*>(it.lParam)->contact_key);
  if (!group) return false;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(group));
  ::SetFocus(tree);
  SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return true;
}

// Both limits are checked before the sheet opens, so a full book or group is reported before the
// user types anything. Afterwards the row and the count are updated in place, without listing the
// book again.
void CAddressViewerDlg::OnNewContact() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return ViewerMessage(text::kNoDatabase);
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto count_of = db.Get<std::int32_t (*)()>("GetContactCount");
  auto members_of = db.Get<std::int32_t (*)(std::int32_t)>("GetFirstContact");
  if (!open || !close || !count_of || !members_of) return ViewerMessage(kNoContactSheet);
  char contacts_book[256] = {}, groups_book[256] = {}, private_label[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateContacts, contacts_book, sizeof contacts_book);
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateGroups, groups_book, sizeof groups_book);
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateBook, private_label, sizeof private_label);
  if (!abmanager::OpenBookWithRetry(open, close, contacts_book, 'r')) return ViewerMessage(text::kOpenFailed);
  std::int32_t count = count_of();
  close();
  if (count == kBookLimit) return ViewerMessage(kBookFull, MB_ICONWARNING);
  // -7 is taken as an empty book and must become 0 before the test for negative errors. The member
  // count below has no such exception: a negative value there is a failure.
  if (count == -7) count = 0;
  if (count < 0) return ViewerMessage(text::kOpenFailed);
  const NodeInfo s = Caret();
  const bool private_group = s.depth == 3 && s.parent_data == node::kPrivateGroups;
  std::int32_t members = 0;
  if (private_group) {
    if (!abmanager::OpenBookWithRetry(open, close, groups_book, 'r')) return ViewerMessage(text::kOpenFailed);
    members = members_of(static_cast<std::int32_t>(s.data));
    close();
    if (members == kGroupLimit) return ViewerMessage(kBookFull, MB_ICONWARNING);
    if (members < 0) return ViewerMessage(text::kOpenFailed);
  }
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  auto sheet = manager.Get<ContactSheetFn>("AddOrGetContact");
  if (!sheet) return ViewerMessage(kNoContactSheet);
  std::unique_ptr<contactdb::ContactRecord> record(new (std::nothrow) contactdb::ContactRecord{});
  if (!record) return ViewerMessage(text::kNoMemory);
  // From the groups folder with a focused row, the command is handed to that group. Without such a
  // row neither branch below applies, so no sheet opens.
  if (FollowFocusedGroupRow(32771)) return;
  bool stored = false;
  if (s.data == node::kPrivate || s.data == node::kPrivateAll) {
    // Only a result of 1 counts as stored. The new total is the count read earlier plus one, for
    // example 12 becoming 13.
    if (sheet(record.get(), "", 0, 0) == 1) {
      stored = true;
      ShowCount(lang.Module(), kContactsCount, count + 1, kBookLimit);
    }
  } else if (private_group) {
    if (sheet(record.get(), private_label, static_cast<std::int32_t>(s.data), 0) == 1) {
      stored = true;
      ShowCount(lang.Module(), kMembersCount, members + 1, kGroupLimit);
    }
  }
  if (stored) InsertListRow(RowOf(*record, last_name_first_, codepage_, /*with_titles=*/false), ListImage(*record));
  SortRows();
  UpdateCommandsForList();
}

// Works from the private book or its groups folder. The sheet returns the new group's key, which
// becomes the data of the tree item added here.
void CAddressViewerDlg::OnNewGroup() {
  const NodeInfo s = Caret();
  if (s.data != node::kPrivate && s.data != node::kPrivateGroups) return;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  auto sheet = manager.Get<GroupSheetFn>("AddOrGetGroup");
  if (!sheet) return ViewerMessage(kNoGroupSheet);
  char label[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateBook, label, sizeof label);
  char name[65] = {};
  const std::int32_t key = sheet(label, name, 0, 0);
  if (key == 0) return;
  // Ends the 65-byte buffer after at most 64 bytes, whatever the sheet wrote.
  name[64] = '\0';
  HTREEITEM folder = PrivateGroupsFolder();
  if (!folder) return;
  InsertText(folder, name, key, 1);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  // Selecting the folder while it is already the caret would send no change notice, so the root is
  // selected first and the folder then lists afresh with the new group in it.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(folder));
}

// One selected row with the focus in the list opens the contact sheet; no selected row, or the
// focus in the tree, opens the group sheet. Other cases, such as three selected rows with the
// focus in the list, only refresh the commands.
void CAddressViewerDlg::OnProperties() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  if (FollowFocusedGroupRow(32773)) return;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const NodeInfo s = Caret();
  if (!s.item) return;
  HTREEITEM book_node = s.item;
  // Climbs to the book at depth 1: from a group at depth 3 it goes to the folder at depth 2 and
  // then to the book. A null parent ends the loop as well.
  for (HTREEITEM up = s.item; up && Node(up).depth > 1;)
    book_node = up = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(up)));
  const std::string book_label = TreeItemLabel(tree, book_node);
  char private_label[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateBook, private_label, sizeof private_label);
  const bool private_book = book_label == private_label;
  const int selected = static_cast<int>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
  const bool list_focused = ::GetFocus() == list;

  if (selected == 1 && list_focused) {
    std::unique_ptr<contactdb::ContactRecord> record(new (std::nothrow) contactdb::ContactRecord{});
    if (!record) return ViewerMessage(text::kNoMemory);
    const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    LVITEMW it{};
    it.mask = LVIF_PARAM | LVIF_IMAGE;
    it.iItem = row;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam) return;
    // Kept from before the edit, because AdjustSelectionAfterEdit takes the old image together
    // with the new fax and mail.
    const int image_before = it.iImage;
    record->contact_key = reinterpret_cast<const ContactListRow*>(it.lParam)->contact_key;
    auto sheet = manager.Get<ContactSheetFn>("AddOrGetContact");
    if (!sheet) return ViewerMessage(text::kMissingExport);
    const bool group_node = s.depth == 3;
    const bool book = s.depth == 1;
    // Relies on the folder constants lying in one range from kPrivateAll to kOneTouch. The depth
    // test keeps out group keys, which could fall into the same range.
    const bool folder = s.data >= node::kPrivateAll && s.data <= node::kOneTouch && s.depth == 2;
    if (group_node) sheet(record.get(), book_label.c_str(), static_cast<std::int32_t>(s.data), 1);
    else if (book || folder) sheet(record.get(), book_label.c_str(), 0, 1);
    else return;
    if (private_book && SelectionMode()) {
      SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
      if (session) session.AdjustSelectionAfterEdit(record->first_fax, record->email, image_before, record->contact_key);
    }
    // Lists again where the edit may show in the rows: a group, the private book or its contact
    // folder. Reselect replaces the rows and a changed name may move the contact, so its row is
    // then found by key.
    if (group_node || (book && private_book) || (folder && s.data == node::kPrivateAll)) {
      Reselect(s.item);
      // The edited contact's row again, selected, focused and in view.
      const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        LVITEMW r{};
        r.mask = LVIF_PARAM;
        r.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&r));
        const auto* data = reinterpret_cast<const ContactListRow*>(r.lParam);
        if (!data || data->contact_key != record->contact_key) continue;
        ::SetFocus(list);
        LVITEMW st{};
        st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        st.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(i), FALSE);
        break;
      }
    } else if (book) {
      if (s.data == node::kSearch) SetCommandStates(0, 0, 1, 1, 1, 0);
      else SetCommandStates(0, 0, 1, 0, 1, 0);
    } else {
      SetCommandStates(0, 0, 0, 0, 0, 0);
    }
  } else if (selected == 0 || ::GetFocus() == tree) {
    auto sheet = manager.Get<GroupSheetFn>("AddOrGetGroup");
    if (!sheet) return ViewerMessage(text::kNoGroupExports);
    if (s.depth == 3) {
      char name[65] = {};
      const std::string label = TreeItemLabel(tree, s.item);
      std::memcpy(name, label.data(), std::min<std::size_t>(label.size(), 64));
      if (s.parent_data == node::kPrivateGroups && private_book) {
        // Only a result above 0 changes the node's text. The item and its key stay as they are, so
        // the tree need not be built again. Device and import groups open the same sheet, but
        // their result is not used.
        if (sheet(book_label.c_str(), name, static_cast<std::int32_t>(s.data), 1) > 0) {
          name[64] = '\0';
          std::u16string wide = plat::FromAnsi(name);
          TVITEMW it{};
          it.mask = TVIF_HANDLE | TVIF_TEXT;
          it.hItem = s.item;
          it.pszText = wide.data();
          SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        }
      } else if (s.parent_data >= node::kDeviceGroups && s.parent_data <= node::kImportGroups) {
        sheet(book_label.c_str(), name, static_cast<std::int32_t>(s.data), 1);
      }
    }
  }
  UpdateCommandsForList();
}

}  // namespace abviewer
