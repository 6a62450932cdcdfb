// The tree's selection handler: the list's columns, the sort entries, the destination buttons,
// the Export submenu and the edit commands set for the selected node, and the node's book or
// group listed (the MAPI and Outlook books fetched through the manager when not on disk yet).
#include <cstdint>
#include <string>

#include "abmanager/frame.h"
#include "language.h"
#include "plat/codepage.h"
#include "resource.h"
#include "viewerutil.h"
#include "window.h"

namespace abviewer {
namespace {

// These are string ids in the language library. The book ids double as file names, because the
// text they load is appended to the data folder.
constexpr UINT kContactsCountText = 367, kGroupsCountText = 368, kFuriganaColumnText = 239;
constexpr UINT kMapiContacts = 152, kOutlookContacts = 154, kSearchContacts = 156, kImportGroups = 158;
constexpr UINT kSortByFax = 32790, kSortByMail = 32791, kSortByFurigana = 32830;
// The File menu's Export submenu.
constexpr int kFileMenu = 0, kExportPosition = 9;

using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();
using FetchFn = std::uint8_t (*)(const char*, std::int32_t, HWND);

// Tells the three groups folders by their item data alone. Callers must check the depth first,
// because at depth 3 the data is a group key, not a node constant.
bool IsGroupsFolder(LPARAM data) {
  return data == node::kPrivateGroups || data == node::kDeviceGroups || data == node::kImportGroups;
}

}  // namespace

// Probes column 0, 1, 2 and so on until the list control refuses an index; with three columns the
// query for index 3 fails and 3 is returned. Only the width is requested, so no text buffer is
// needed.
int CAddressViewerDlg::ListColumnCount() const {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  int columns = 0;
  for (LVCOLUMNW c{LVCF_WIDTH}; SendMessageW(list, LVM_GETCOLUMNW, columns, reinterpret_cast<LPARAM>(&c));) ++columns;
  return columns;
}

// OnTreeSelChanged runs this before ListNode, so the rows go into columns that already fit the
// node. A groups folder returns early so that RestoreContactColumns does not put the removed
// columns back.
void CAddressViewerDlg::AdjustColumnsForNode(HMODULE lang, const NodeInfo& n) {
  HMENU menu = ::GetMenu(m_hWnd);
  // Without a toolbar window there is nothing to set. Otherwise a button is enabled only if the
  // node allows it and the viewer's own flag for that command is set as well.
  auto set_buttons = [&](bool on) {
    if (!toolbar_.m_hWnd) return;
    CToolBarCtrl& buttons = toolbar_.GetToolBarCtrl();
    buttons.EnableButton(kSelectFaxCommand, on && fax_allowed_ ? TRUE : FALSE);
    buttons.EnableButton(kSelectMailCommand, on && mail_allowed_ ? TRUE : FALSE);
    buttons.EnableButton(kSelectionCommand, on && selection_allowed_ ? TRUE : FALSE);
  };
  if (n.depth == 2 && IsGroupsFolder(n.data)) {
    // Groups have names only: the list keeps the name column (and the reading's column).
    HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
    const std::u16string furigana = plat::FromAnsi(LanguageText(m_hWnd, lang, kFuriganaColumnText));
    // Deletes index 1 again and again, because the columns to its right move left after each
    // deletion. With five columns and no reading column this takes four passes, and column 0, the
    // name, is not touched.
    for (int columns = ListColumnCount(); columns > 1; --columns) {
      char16_t header[256] = {};
      LVCOLUMNW c{};
      c.mask = LVCF_TEXT;
      c.pszText = header;
      c.cchTextMax = 256;
      SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&c));
      // Stops once the reading's column has moved into index 1; it is known by its header text
      // alone.
      if (show_furigana_ && header == furigana) break;
      if (!SendMessageW(list, LVM_DELETECOLUMN, 1, 0)) break;
    }
    for (UINT id : {kSortByFax, kSortByMail}) {
      EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
      CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED);
    }
    if (show_furigana_) EnableMenuItem(menu, kSortByFurigana, MF_BYCOMMAND | MF_ENABLED);
    set_buttons(true);
    return;
  }
  set_buttons(n.item != root_);
  RestoreContactColumns(lang);
}

// Lists the book if its file is already on disk, otherwise has the manager fetch it first. False
// means that nothing was listed, and OnTreeSelChanged then skips the rest of its updates.
bool CAddressViewerDlg::ShowExternalBook(HMODULE lang, const std::u16string& data_folder,
                                         const abmanager::LoadedLibrary& manager, UINT label_text, UINT book_text) {
  // Set before any early return, so a failed fetch does not keep the command states of the node
  // selected before.
  SetCommandStates(0, 0, 0, 0, 0, 0);
  const std::string book = LanguageText(m_hWnd, lang, book_text);
  const std::u16string file = data_folder + plat::FromAnsi(book);
  if (FileExists(file)) {
    ListBookContacts(book.c_str());
    return true;
  }
  ShowCount(lang, kContactsCountText, 0, 2000);
  auto fetch = manager.Get<FetchFn>("GetAddressBook");
  if (!fetch) {
    ViewerMessage(text::kMissingExport);
    return false;
  }
  // The fetch is given the book's label, while the file is found by book_text. The temporary
  // string lives until the call returns, so the pointer is good only during the call.
  const std::uint8_t fetched = fetch(LanguageText(m_hWnd, lang, label_text).c_str(), 0, m_hWnd);
  // The manager's progress and messages may have left the window behind or disabled.
  ::EnableWindow(m_hWnd, TRUE);
  ::SetForegroundWindow(m_hWnd);
  if (fetched == 0) return false;
  ListBookContacts(book.c_str());
  return true;
}

// Depth 1 is a book, depth 2 a folder in it and depth 3 a group, whose kind comes from its parent.
// A node that matches no case lists nothing and still returns true; false can come only from
// ShowDeviceBook or ShowExternalBook.
bool CAddressViewerDlg::ListNode(HMODULE lang, const std::u16string& data_folder, const NodeInfo& n,
                                 const abmanager::LoadedLibrary& manager, const abmanager::LoadedLibrary& db) {
  auto name = [&](UINT id) { return LanguageText(m_hWnd, lang, id); };
  auto on_disk = [&](UINT id) { return FileExists(data_folder + plat::FromAnsi(name(id))); };
  auto list_contacts = [&](UINT id) { ListBookContacts(name(id).c_str()); };
  auto list_groups = [&](UINT groups, UINT display, UINT contacts) {
    ListGroups(name(groups).c_str(), name(display).c_str(), name(contacts).c_str());
  };
  auto list_members = [&](UINT groups, UINT contacts) {
    ListGroupMembers(name(groups).c_str(), name(contacts).c_str(), static_cast<std::int32_t>(n.data));
  };
  auto commands_off = [&] { SetCommandStates(0, 0, 0, 0, 0, 0); };
  // What has been copied decides the last argument of SetCommandStates: the private book accepts
  // contacts or a group, its groups folder only a group, its contact folder and its groups only
  // contacts.
  const int contacts = contacts_copied_ ? 1 : 0, group = group_copied_ ? 1 : 0;

  if (n.item == root_) {
    commands_off();
    if (status_.m_hWnd) status_.SetText(u"0/0", 1, 0);
    return true;
  }
  if (n.depth == 1) {
    switch (n.data) {
      case node::kPrivate:
        // Without a groups book on disk, group nodes still under the private book have nothing
        // behind them, so they are removed before the contacts are listed.
        if (!on_disk(text::kPrivateGroups)) DeleteGroupNodes(n.item);
        SetCommandStates(1, 1, 0, 0, 0, contacts || group ? 1 : 0);
        list_contacts(text::kPrivateContacts);
        return true;
      case node::kDevice: return ShowDeviceBook(node::kDevice);
      case node::kMapi: return ShowExternalBook(lang, data_folder, manager, text::kMapiBook, kMapiContacts);
      case node::kOutlook: return ShowExternalBook(lang, data_folder, manager, text::kOutlookBook, kOutlookContacts);
      case node::kImport:
        commands_off();
        if (on_disk(text::kImportContacts)) list_contacts(text::kImportContacts);
        return true;
      default: break;
    }
  }
  if (n.depth == 2) {
    switch (n.data) {
      case node::kDeviceGroups:
      case node::kOneTouch: return ShowDeviceBook(n.data);
      case node::kMapiAll: return ShowExternalBook(lang, data_folder, manager, text::kMapiBook, kMapiContacts);
      case node::kOutlookAll:
        return ShowExternalBook(lang, data_folder, manager, text::kOutlookBook, kOutlookContacts);
      case node::kPrivateGroups:
        SetCommandStates(0, 1, 0, 0, 0, group);
        list_groups(text::kPrivateGroups, text::kPrivateBook, text::kPrivateContacts);
        return true;
      case node::kImportGroups:
        commands_off();
        if (on_disk(kImportGroups)) list_groups(kImportGroups, text::kImportBook, text::kImportContacts);
        else ShowCount(lang, kGroupsCountText, 0, 200);
        return true;
      case node::kPrivateAll:
        list_contacts(text::kPrivateContacts);
        SetCommandStates(1, 0, 0, 0, 0, contacts);
        return true;
      case node::kImportAll:
        commands_off();
        // Listed only once an import made the book (opening would create it empty).
        if (on_disk(text::kImportContacts)) list_contacts(text::kImportContacts);
        return true;
      default: break;
    }
  }
  if ((n.depth == 1 && n.data == node::kSearch) || (n.depth == 2 && n.data == node::kSearchAll)) {
    commands_off();
    auto open = db.Get<OpenFn>("Open");
    auto close = db.Get<CloseFn>("Close");
    const std::string book = name(kSearchContacts);
    // Made by a search; opening a book that is not there would create it.
    if (on_disk(kSearchContacts) && abmanager::OpenBookWithRetry(open, close, book.c_str(), 'r')) {
      close();
      ListBookContacts(book.c_str());
    }
    return true;
  }
  // Here n.data is the group's key, which list_members passes on; the parent's data tells which
  // book the group belongs to.
  if (n.depth == 3) {
    switch (n.parent_data) {
      case node::kPrivateGroups:
        SetCommandStates(1, 0, 1, 1, 1, contacts);
        list_members(text::kPrivateGroups, text::kPrivateContacts);
        return true;
      case node::kDeviceGroups:
        SetCommandStates(0, 0, 1, 0, 1, 0);
        if (on_disk(text::kDeviceGroups)) list_members(text::kDeviceGroups, text::kDeviceContacts);
        return true;
      case node::kImportGroups:
        SetCommandStates(0, 0, 1, 0, 1, 0);
        if (on_disk(kImportGroups)) list_members(kImportGroups, text::kImportContacts);
        return true;
      default: break;
    }
  }
  return true;
}

void CAddressViewerDlg::OnTreeSelChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // The device node collapsing before a fetch moves the selection; the fetch lists the book.
  if (collapsing_device_) return;
  WaitCursor wait;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return ViewerMessage(text::kNoDatabase);
  const std::u16string profile = abmanager::ProfileFolder();
  if (profile.empty()) return ViewerMessage(text::kNoProfile);
  const NodeInfo n = Caret();
  if (!n.item) return;
  HMENU menu = ::GetMenu(m_hWnd);
  // Export to vCard waits for a selected row.
  if (bVCardOffered == 1) EnableMenuItem(menu, kExportVCardCommand, MF_BYCOMMAND | MF_GRAYED);
  AdjustColumnsForNode(lang.Module(), n);
  // Tested before FreeRows, so a missing export leaves the listed rows alone and ListNode can call
  // both functions without testing them.
  if (!db.Get<OpenFn>("Open") || !db.Get<CloseFn>("Close")) return ViewerMessage(text::kMissingExport);
  FreeRows();
  // Nothing to export from the root or from the Import book, which holds what was imported.
  if (HMENU file = ::GetSubMenu(menu, kFileMenu))
    EnableMenuItem(file, kExportPosition,
                   MF_BYPOSITION | (n.item == root_ || n.book == node::kImport ? MF_GRAYED : MF_ENABLED));
  if (!ListNode(lang.Module(), profile + u"\\abviewer\\", n, manager, db)) return;
  // Counted after ListNode, since Select All depends on the rows that are in the list now.
  const bool rows = SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_GETITEMCOUNT, 0, 0) > 0;
  EnableMenuItem(menu, kSelectAllCommand, MF_BYCOMMAND | (rows ? MF_ENABLED : MF_GRAYED));
  if (small_icon_view_) ApplyListView(32786);
}

}  // namespace abviewer
