// The device book's nodes (the book, its groups folder and its one-touch folder), fetched
// from the device when its contact book is not on disk, and the refresh command, which reloads
// the book of the selected node (for the device book: probed, found again by its name when its
// address no longer answers, deleted and fetched anew).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "abmanager/frame.h"
#include "address.h"
#include "language.h"
#include "listing.h"
#include "plat/codepage.h"
#include "resource.h"
#include "settings.h"
#include "viewerutil.h"
#include "window.h"
#include "win/fileapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace abviewer {
namespace {

constexpr UINT kExitCommand = 32783, kRefreshCommand = 32775;
constexpr UINT kContactsCountText = 367, kGroupsCountText = 368;
constexpr UINT kMapiContacts = 152, kOutlookContacts = 154, kSearchContacts = 156, kImportGroups = 158;

// Exit and the system menu's Close grey, the frame redrawn and the window disabled while the
// device book is fetched or refreshed; all of it back on every way out.
class FetchLock {
 public:
  explicit FetchLock(HWND window) : window_(window) { Set(false); }
  ~FetchLock() { Set(true); }
  FetchLock(const FetchLock&) = delete;
  FetchLock& operator=(const FetchLock&) = delete;

 private:
  void Set(bool on) {
    const UINT state = on ? MF_ENABLED : MF_GRAYED;
    if (HMENU menu = ::GetMenu(window_)) EnableMenuItem(menu, kExitCommand, MF_BYCOMMAND | state);
    // The caption's close button follows the system menu's SC_CLOSE entry. Passing FALSE fetches
    // the window's own copy of that menu; TRUE would reset it.
    if (HMENU system = ::GetSystemMenu(window_, FALSE)) EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | state);
    ::DrawMenuBar(window_);
    ::EnableWindow(window_, on ? TRUE : FALSE);
  }
  HWND window_;
};

// Deletes the file when it exists; false when it stays.
bool DeleteIfPresent(const std::u16string& path) { return !FileExists(path) || DeleteFileW(path.c_str()); }

// The fallback is used when the key cannot be opened, the value is missing, or it is not a
// REG_DWORD. A value longer than four bytes makes the query fail and ends there too.
std::int32_t SettingDword(const char* name, std::int32_t fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_DWORD ? static_cast<std::int32_t>(value) : fallback;
}

// The chosen device's "Name" + n and "Address" + n (256 and 44 bytes), read through the key
// opened with the rights the refresh needs to store a new address.
struct DeviceEntry {
  std::string name, address;
};
// Since the key is opened for writing as well, a key that may not be written fails here, before
// the device is probed or a file is deleted. Both values must be present, or there is no entry.
std::optional<DeviceEntry> ReadDeviceEntry(std::int32_t device) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDeviceListKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  // A value longer than the limit makes the query fail, so it is reported as missing and not cut
  // short.
  auto read = [&](const std::string& value, DWORD limit) -> std::optional<std::string> {
    std::string buffer(limit, '\0');
    DWORD type = 0, size = limit;
    if (RegQueryValueExA(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::nullopt;
    // Registry strings may be stored with or without their terminator, and the size counts it when
    // present. "Lab" stored in 4 bytes gives a string of 3; stored in 3 bytes it gives the same.
    buffer.resize(strnlen(buffer.data(), size));
    return buffer;
  };
  auto name = read("Name" + std::to_string(device), 256);
  auto address = read("Address" + std::to_string(device), 44);
  RegCloseKey(key);
  if (!name || !address) return std::nullopt;
  return DeviceEntry{*name, *address};
}

// The stored size includes the terminating zero, as REG_SZ data should, hence the added 1.
bool StoreDeviceAddress(std::int32_t device, const std::string& address) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDeviceListKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  const LONG r = RegSetValueExA(key, ("Address" + std::to_string(device)).c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(address.c_str()), static_cast<DWORD>(address.size() + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

// The probe is also given probe_, whose fetch_over_ftp ShowDeviceBook reads later to choose the
// way of fetching, so a probe has to come before a fetch. For kNoChannel the message is shown
// here, and callers need not report it again.
ProbeOutcome CAddressViewerDlg::ProbeDevice(const std::string& address) {
  WaitCursor wait;
  auto channel = OpenDeviceChannel(address);
  const ProbeOutcome outcome = RunProbe(address, channel.get(), probe_);
  if (outcome == ProbeOutcome::kNoChannel) ViewerMessage(text::kNoSocket);
  return outcome;
}

// Takes the book's first child to be its groups folder and empties it; the folder node stays. A
// deleted handle cannot be used to find the next sibling, so the loop asks for the first child
// again until there is none.
void CAddressViewerDlg::DeleteGroupNodes(HTREEITEM book) {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM folder =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(book)));
  if (!folder) return;
  while (HTREEITEM group = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(folder))))
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(group));
}

// Puts the two contact columns back into a list left with one or two columns; any other count
// returns untouched. With one column the new ones become columns 1 and 2. With two, the old second
// column is pushed behind them and the list ends up with four.
void CAddressViewerDlg::RestoreContactColumns(HMODULE lang) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  int columns = 0;
  // Columns are counted by asking for each one's width until the list refuses.
  for (LVCOLUMNW c{LVCF_WIDTH}; SendMessageW(list, LVM_GETCOLUMNW, columns, reinterpret_cast<LPARAM>(&c));) ++columns;
  if (columns != 1 && columns != 2) return;
  const struct {
    UINT text;
    int width;
  } restored[] = {{68, 107}, {69, 130}};
  for (int i = 0; i < 2; ++i) {
    std::u16string label = plat::FromAnsi(LanguageText(m_hWnd, lang, restored[i].text));
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = restored[i].width;
    c.pszText = label.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, i + 1, reinterpret_cast<LPARAM>(&c));
  }
  HMENU menu = ::GetMenu(m_hWnd);
  EnableMenuItem(menu, 32790, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(menu, 32791, MF_BYCOMMAND | MF_ENABLED);
}

// Lists the contacts that RetrivePublicOneTouchId returns one after another. The capacity, 375
// when the flag is 1 and 1000 otherwise, appears in the status text and does not stop the loop.
void CAddressViewerDlg::ListOneTouchContacts(const char* book) {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  auto record = std::make_unique<contactdb::ContactRecord>();
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return ViewerMessage(text::kNoDatabase);
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto next = db.Get<std::int32_t (*)(contactdb::ContactRecord*)>("RetrivePublicOneTouchId");
  if (!open || !close || !next) return ViewerMessage(text::kMissingExport);
  if (!abmanager::OpenBookWithRetry(open, close, book, 'r')) return ViewerMessage(text::kOpenFailed);
  WaitCursor wait;
  kelva_dorn_ = LoadKelvaDornFlag(0);
  const std::int32_t capacity = kelva_dorn_ == 1 ? 375 : 1000;
  std::int32_t listed = 0;
  ShowCount(lang.Module(), kContactsCountText, listed, capacity);
  // The record is cleared before each call, so a field that the call leaves alone cannot carry
  // over from the contact before. Any result other than 1 ends the listing.
  for (*record = contactdb::ContactRecord{}; next(record.get()) == 1; *record = contactdb::ContactRecord{}) {
    InsertRow(*record, ListImage(*record));
    ShowCount(lang.Module(), kContactsCountText, ++listed, capacity);
  }
  close();
  // Marks and sorting come after the last row, since both work on the filled list.
  if (SelectionMode()) ApplySelectionMarks(book);
  SortRows();
}

// `data` names the device node to show: the book, its one-touch folder or otherwise its groups
// folder. With the contact file on disk, the book is listed from it. If not, the book is fetched
// first, and true is returned once the fetched book has been listed. RefreshDeviceBook makes use
// of this by deleting the files and selecting the node again.
bool CAddressViewerDlg::ShowDeviceBook(LPARAM data) {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return false;
  const std::string label = LanguageText(m_hWnd, lang.Module(), text::kDeviceBook);
  const std::string contacts = LanguageText(m_hWnd, lang.Module(), text::kDeviceContacts);
  const std::string groups = LanguageText(m_hWnd, lang.Module(), text::kDeviceGroups);
  const std::u16string folder = abmanager::ProfileFolder();
  if (folder.empty()) {
    ViewerMessage(text::kNoProfile);
    return false;
  }
  HTREEITEM device = books_[1];
  SetCommandStates(0, 0, 0, 0, 0, 0);
  kelva_dorn_ = LoadKelvaDornFlag(0);

  // On disk: listed without asking the device.
  if (FileExists(folder + u"\\abviewer\\" + plat::FromAnsi(contacts))) {
    if (data == node::kDevice) {
      ListBookContacts(contacts.c_str());
    } else if (data == node::kOneTouch) {
      // With this setting at 1, the one-touch node lists the whole contact book, just as the book
      // node does.
      if (SettingDword("HV3310", 0) == 1) ListBookContacts(contacts.c_str());
      else ListOneTouchContacts(contacts.c_str());
    } else {
      // The old group nodes go first, or each visit to the folder would add the same groups once
      // more.
      DeleteGroupNodes(device);
      AddGroupsToTree(device, groups.c_str());
      ListGroups(groups.c_str(), label.c_str(), contacts.c_str());
    }
    return true;
  }

  // Fetched first. Outside a refresh the book is fetched and listed as the book node's.
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  DeleteGroupNodes(device);
  // TVM_EXPAND returns after the collapse is done, so the flag is up for just this one and marks
  // it as the program's own.
  collapsing_device_ = true;
  SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(device));
  collapsing_device_ = false;
  const bool refreshing = refreshInProgress != 0;
  if (!refreshing) data = node::kDevice;
  // These are the limits shown beside the count: 50 or 200 groups, 375 or 1000 contacts, the
  // smaller ones when the flag is 1.
  if (data == node::kDeviceGroups) ShowCount(lang.Module(), kGroupsCountText, 0, kelva_dorn_ == 1 ? 50 : 200);
  else ShowCount(lang.Module(), kContactsCountText, 0, kelva_dorn_ == 1 ? 375 : 1000);
  FetchLock lock(m_hWnd);
  auto fail = [this](UINT message, UINT icon = MB_ICONERROR) {
    ViewerMessage(message, icon);
    return false;
  };
  // During a refresh, RefreshDeviceBook has already checked the device, reached it and filled
  // probe_, so these steps are skipped.
  if (!refreshing) {
    if (checked_device_ == -1) return fail(text::kNoDevice, MB_ICONWARNING);
    const std::optional<DeviceEntry> entry = ReadDeviceEntry(checked_device_);
    if (!entry) return fail(text::kRegistryFailed);
    // A device that does not answer (or no channel to ask it over) is chosen again.
    if (!MayFetch(ProbeDevice(entry->address))) {
      RunDeviceSetting();
      return false;
    }
  }
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return fail(text::kNoManager);
  std::uint8_t fetched = 0;
  // The last probe decides which export does the fetching. Both are given the device's index, and
  // neither gets its network address from here.
  if (probe_.fetch_over_ftp == 1) {
    auto fetch = manager.Get<std::uint8_t (*)(std::int32_t)>("GetAddressBookFTP");
    if (!fetch) return fail(text::kMissingExport);
    kelva_dorn_ = LoadKelvaDornFlag(1);
    fetched = fetch(checked_device_);
  } else {
    auto fetch = manager.Get<std::uint8_t (*)(const char*, std::int32_t, HWND)>("GetAddressBook");
    if (!fetch) return fail(text::kMissingExport);
    fetched = fetch(label.c_str(), checked_device_, m_hWnd);
  }
  // A failed fetch returns without a message from here. refreshInProgress is left alone; in a
  // refresh, RefreshDeviceBook clears it when it ends.
  if (fetched == 0) return false;
  if (!refreshing) RestoreContactColumns(lang.Module());
  refreshInProgress = 0;
  // Outside a refresh `data` was set to the book node above, so the contact list is what gets
  // shown.
  if (data == node::kOneTouch) ListOneTouchContacts(contacts.c_str());
  else if (data == node::kDeviceGroups) ListGroups(groups.c_str(), label.c_str(), contacts.c_str());
  else ListBookContacts(contacts.c_str());
  // The group nodes were deleted before the fetch and are now built from the new group file.
  AddGroupsToTree(device, groups.c_str());
  return true;
}

// Finds the book that holds the selected node and compares its tree label with the language texts
// to choose what to do. With the root or nothing selected no book matches, and nothing happens.
void CAddressViewerDlg::OnRefreshBook() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  WaitCursor wait;
  const std::u16string folder = abmanager::ProfileFolder();
  if (folder.empty()) return ViewerMessage(text::kNoProfile);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  const NodeInfo n = Caret();
  HTREEITEM book = nullptr;
  // NodeInfo::book is the data of the node directly below the root, so a selected group or folder
  // leads to its book as well.
  for (HTREEITEM b : books_)
    if (b && TreeItemData(tree, b) == n.book) book = b;
  if (!book) return;
  const std::string name = TreeItemLabel(tree, book);
  auto is = [&](UINT text_id) { return name == LanguageText(m_hWnd, lang.Module(), text_id); };
  auto select = [&](HTREEITEM item) { SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)); };
  auto file = [&](UINT text_id) { return folder + u"\\abviewer\\" + plat::FromAnsi(LanguageText(m_hWnd, lang.Module(), text_id)); };
  // The tree label also serves as the key under which this book's selections are dropped.
  auto drop_selections = [&] {
    SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
    if (session) session.DropBookSelections(name);
  };

  if (is(text::kPrivateBook)) {
    // Selecting the root first has two uses. Deleting group nodes cannot then make the tree move
    // its selection by itself, and selecting the book afterwards is a real change, which the tree
    // reports; selecting the current node again would not be.
    select(root_);
    DeleteGroupNodes(book);
    select(book);
    AddGroupsToTree(book, LanguageText(m_hWnd, lang.Module(), text::kPrivateGroups).c_str());
    ::SetFocus(tree);
  } else if (is(text::kDeviceBook)) {
    RefreshDeviceBook(lang.Module(), book);
  } else if (is(text::kMapiBook) || is(text::kOutlookBook)) {
    select(root_);
    // Chosen entries refer to contacts in the book's file, so they are dropped before the file is
    // deleted.
    drop_selections();
    // A file that does not exist counts as deleted. If it cannot be deleted, the root stays
    // selected.
    if (!DeleteIfPresent(file(is(text::kMapiBook) ? kMapiContacts : kOutlookContacts))) {
      ViewerMessage(text::kOpenFailed);
      ::EnableWindow(m_hWnd, TRUE);
      return;
    }
    select(book);
    ::SetFocus(tree);
  } else if (is(text::kImportBook)) {
    select(root_);
    DeleteGroupNodes(book);
    select(book);
    AddGroupsToTree(book, LanguageText(m_hWnd, lang.Module(), kImportGroups).c_str());
  } else if (is(text::kSearchBook)) {
    // This book has no file or group nodes to clear here, so selecting it anew is the whole
    // refresh.
    select(root_);
    select(book);
  }
}

// The device is checked, and looked for again if need be, before anything is deleted, so an
// unreachable device leaves the old book in place. Then the selections, the files and the group
// nodes go, and selecting the book node leads to the new fetch.
void CAddressViewerDlg::RefreshDeviceBook(HMODULE lang, HTREEITEM book) {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  // Every way out gives Exit, Close, the window and the focus back and ends the refresh, also
  // after a file error or a failed fetch, so that the next selection checks the device again.
  struct Done {
    CAddressViewerDlg* window;
    HWND tree;
    ~Done() {
      window->refreshInProgress = 0;
      ::SetFocus(tree);
    }
  } done{this, tree};
  // Declared after `done` and therefore destroyed before it: the window is enabled again by the
  // time ~Done gives the tree the focus.
  FetchLock lock(m_hWnd);
  if (checked_device_ == -1) return ViewerMessage(text::kNoDevice, MB_ICONWARNING);
  // While this is 1, ShowDeviceBook skips its own check of the device and keeps the node it was
  // asked for.
  refreshInProgress = 1;
  const std::optional<DeviceEntry> entry = ReadDeviceEntry(checked_device_);
  if (!entry) return ViewerMessage(text::kRegistryFailed);
  const ProbeOutcome stored = ProbeDevice(entry->address);
  // ProbeDevice has already shown the message for this case.
  if (stored == ProbeOutcome::kNoChannel) return;
  if (stored != ProbeOutcome::kReachable) {
    // The device may have moved: its name is looked up, and a new address is kept only when
    // the device answers there.
    char resolved[16] = {};
    // If the name leads to the stored address, which has just failed, a second probe would tell
    // nothing new, so the user is asked to choose a device.
    if (!ResolveHostAddress(entry->name.c_str(), resolved, sizeof resolved) || entry->address == resolved)
      return RunDeviceSetting();
    // The fetch is told the device's index and not its address, so the new address is stored
    // before going on.
    if (ProbeDevice(resolved) != ProbeOutcome::kReachable || !StoreDeviceAddress(checked_device_, resolved))
      return RunDeviceSetting();
  }
  const std::string label = LanguageText(m_hWnd, lang, text::kDeviceBook);
  {
    // The block ends the session before the book's files are touched.
    SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
    if (session) session.DropBookSelections(label);
  }
  const std::u16string folder = abmanager::ProfileFolder() + u"\\abviewer\\";
  // ShowDeviceBook lists from disk as long as the contact file exists, so deleting it is what
  // brings about the fetch. If either file stays, the refresh stops before the tree is changed.
  for (UINT id : {text::kDeviceContacts, text::kDeviceGroups})
    if (!DeleteIfPresent(folder + plat::FromAnsi(LanguageText(m_hWnd, lang, id)))) return ViewerMessage(text::kOpenFailed);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  DeleteGroupNodes(book);
  // The selection is handled inside this call, while refreshInProgress is still 1 and the lock
  // still holds.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(book));
  ::SetFocus(tree);
  LanguageLibrary again(m_hWnd);
}

}  // namespace abviewer
