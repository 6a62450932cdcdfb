// The browser window's device commands: the connect step, Refresh, another device from the
// device list, a device found by a new discovery; and the property commands of the list's
// box and folder menus.
#include <win/handleapi.h>
#include <win/synchapi.h>
#include <win/winreg.h>

#include <plat/unicode.h>

#include <cstdio>
#include <cstring>

#include "AutoDownload/engine.h"
#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/properties.h"
#include "texts.h"

// Reconnects the browser to a device and rebuilds its tree and list. Refresh, the device list and
// the discovery share one path: close the connection, open it through ConnectStep, empty the
// views, insert the root, fill the boxes, then select and expand the root. g_bReconnected is set
// to 1 before that selection, and while it is 1 RefreshBoxLevel returns at once instead of
// fetching the box list a second time. The property commands open sheets for a box or folder, and
// PreTranslateMessage filters keys and holds back input while the list worker runs.
std::atomic<int> g_bReconnected{0};
// Drops to 0 while RefreshBoxLevel selects and expands the root it has just rebuilt, and is back
// at 1 when that method ends.
std::atomic<int> g_bBoxRefreshIdle{1};

namespace {

constexpr const char16_t* kNoLanguage = u"Loading boxlang.dll is failed";
// The context-menu key (VK_APPS).
constexpr WPARAM kContextMenuKey = 93;
// Sums of tree item flags: 0x62 is selected (0x2), expanded (0x20) and expanded once (0x40); 0x42
// is the same item while it is collapsed.
constexpr UINT kStateSelectedExpanded = 0x62, kStateSelectedOnce = 0x42;
// Transfer or save, delete, properties, select all, sizes 64 and 256, arrange by size and the
// automatic-download submenu: what a failed connection disables; refresh and arrange by date
// stay usable.
constexpr DWORD kOffWithoutDevice = 0x1 | 0x2 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x10000;
constexpr DWORD kOnWithoutDevice = 0x8000 | 0x4000;

std::u16string Utf16(const char* text) { return plat::FromUtf8(text); }

// Values up to kRootItemData are box indices or the root's mark and must not be used as pointers;
// they give null here.
TreeItemRecord* RecordOf(DWORD_PTR data) {
  return data > kRootItemData ? reinterpret_cast<TreeItemRecord*>(data) : nullptr;
}

// Decides whether Text(356) is added to a message about an invalid connection. The four codes
// listed go without it.
bool SaysConnectionLost(DWORD code) { return code != 1460 && code != 4351 && code != 12008 && code != 12012; }

// The array reference makes the compiler insist on a 257-byte target. Longer text is cut to 256
// characters, and the "%s" keeps percent signs in a device name from being read as a format.
void CopyText(char (&to)[257], const char* from) { std::snprintf(to, sizeof to, "%s", from); }

}  // namespace

// Compares two strings without regard to ASCII letter case; other bytes must be equal. Both
// pointers must be valid. "Scan-A" equals "scan-a" because 'A' (65) + 32 is 'a' (97). "ab" and
// "abc" differ at the third place, where the terminator meets 'c'.
bool SameAddress(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    const unsigned char fx = x >= 'A' && x <= 'Z' ? x + 32 : x, fy = y >= 'A' && y <= 'Z' ? y + 32 : y;
    if (fx != fy) return false;
    if (!x) return true;
  }
}

// Success is judged by the code in the error object, not by the result of OpenConnection. The
// caller must pass a fresh object, or an old code would look like a failed connection.
BOOL CSHLIBSharedLibrary::ConnectStep(const char* address, CSHLIBException* error) {
  CConnectionDialog connecting;
  connecting.Create();
  connecting.ShowWindow(SW_SHOW);
  g_pBackEnd->OpenConnection(address, error);
  connecting.DestroyWindow();
  return error->GetCode() == 0;
}

// Leaves the tree without a root and the three views empty. The connection and the box list in
// memory are not touched, so callers follow it with InsertRootItem and a new fill.
void CSHLIBSharedLibrary::EmptyViews() {
  ReleaseRecords(m_treeBoxes.GetRootItem());
  m_bTreeChanging = 1;
  m_treeBoxes.DeleteAllItems();
  m_bTreeChanging = 0;
  m_listSettings.DeleteAllItems();
  WaitForWorker();
  ClearListCache(FALSE);
  m_listDocuments.DeleteAllItems();
}

// Puts the views' commands into the state for a missing device. The extra line in the message
// depends on the code: 1260 adds Text(311), and a refresh adds Text(354) unless the code is 1605
// or 2250.
void CSHLIBSharedLibrary::ShowDeviceFailure(CSHLIBException& error, bool refresh) {
  const DWORD code = error.GetCode();
  std::u16string text = Text(75) + u"\n" + plat::FromUtf8(error.BuildMessage()) + u"\n";
  if (code == 1260) text += Text(311);
  else if (refresh && code != 1605 && code != 2250) text += Text(354);
  MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
  if (!error.IsConnectionValid()) ShowConnectionPicture(277);
  EnableCommands(0, kOffWithoutDevice, 1);
  EnableCommands(1, kOnWithoutDevice, 1);
}

// ---- Refresh ----

void CSHLIBSharedLibrary::OnRefresh() {
  [[maybe_unused]] CWaitCursor wait;
  // The destructor clears the guard on each way out, including the early returns. Without it
  // RefreshBoxLevel would stay switched off after a refresh.
  struct End {
    ~End() { g_bReconnected = 0; }
  } end;
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  // A load still running reads the views this command rebuilds.
  WaitForWorker();
  // Closing has its own error object, so that a failure to close a dead connection does not spoil
  // the test of the new one.
  CSHLIBException closing, error;
  g_pBackEnd->CloseConnection(&closing);
  if (!ConnectStep(g_szDeviceAddress, &error)) {
    ShowDeviceFailure(error, true);
    return;
  }
  ShowConnectionPicture(276);
  // The automatic download's submenu as at start-up: on while the engine is there.
  if (g_nHostMode == 0) {
    m_pAutoDownload = GetAutoDownload();
    EnableCommands(m_pAutoDownload ? 1 : 0, 0x10000, 1);
  }

  // Shifted by one so that 0 means no selection: GetNextItem gives -1 for none, and row 4 gives n
  // = 5. Uses below take n - 1.
  const int n = m_listDocuments.GetNextItem(-1, LVNI_SELECTED) + 1;
  const bool list_row = n != 0 && g_bListFocus;
  const DWORD_PTR row_data = list_row ? m_listDocuments.GetItemData(n - 1) : 0;
  // The low byte holds the flags compared with 0x62 and 0x42. The higher bits carry image indices
  // and would make the comparison fail.
  auto state = [&](HTREEITEM i) { return m_treeBoxes.GetItemState(i, 0xFFFF) & 0xFF; };
  // Expects an empty tree. With `whole` it also fills and sorts the list rows; otherwise it stops
  // after selecting and expanding the root.
  auto rebuild_root = [&](bool whole) {
    HTREEITEM root = InsertRootItem();
    if (!root) return;
    RefreshSettingsSummary();
    CSHLIBException fill;
    FillBoxList(root, &fill);
    // Must be set before SelectItem below, so that RefreshBoxLevel does not request the list just
    // fetched.
    g_bReconnected = 1;
    if (!whole) SetStatusText(Utf16(g_szDeviceAddress), 1);
    m_treeBoxes.SelectItem(root);
    m_treeBoxes.Expand(root, TVE_EXPAND);
    if (whole) {
      FillBoxLevelRows();
      SetStatusText(Utf16(g_szDeviceAddress), 1);
      SetStatusText(Text(120), 0);
      if (g_nSortStyle != -1) SortAndMark();
    }
  };
  // The child of `parent` whose record matches, or none.
  auto child_where = [&](HTREEITEM parent, auto&& match) -> HTREEITEM {
    for (HTREEITEM c = parent ? m_treeBoxes.GetChildItem(parent) : nullptr; c; c = m_treeBoxes.GetNextSiblingItem(c))
      if (const TreeItemRecord* r = RecordOf(m_treeBoxes.GetItemData(c)); r && match(*r)) return c;
    return nullptr;
  };
  auto open_child = [&](HTREEITEM child) {
    HTREEITEM parent = m_treeBoxes.GetParentItem(child);
    // TVE_TOGGLE would close a parent that is already open, hence the test of its state first.
    if (parent && state(parent) != kStateSelectedExpanded) m_treeBoxes.Expand(parent, TVE_TOGGLE);
    m_bSkipPasswordPrompt = 1;
  };
  // Shared by the two catch blocks. Text(356) is added if the connection is no longer valid and
  // SaysConnectionLost accepts the code; an invalid connection also changes the picture.
  auto report = [&](CSHLIBException& failure, UINT text, const char16_t* format_end) {
    std::u16string message = Text(text) + u"\n" + plat::FromUtf8(failure.BuildMessage()) + format_end;
    if (!failure.IsConnectionValid() && SaysConnectionLost(failure.GetCode())) message += Text(356);
    MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
    if (!failure.IsConnectionValid()) ShowConnectionPicture(277);
  };

  HTREEITEM selected = m_treeBoxes.GetSelectedItem();
  if (!selected) {
    m_listDocuments.DeleteAllItems();
    ReleaseRecords(m_treeBoxes.GetRootItem());
    m_bTreeChanging = 1;
    m_treeBoxes.DeleteAllItems();
    m_bTreeChanging = 0;
    // Nothing is selected after this rebuild, so the commands that need a selection are switched
    // off.
    EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000, 1);
    g_nBoxNumber = 0;
    rebuild_root(true);
    return;
  }
  const DWORD_PTR data = m_treeBoxes.GetItemData(selected);
  if (data == kRootItemData) {
    m_hRememberedItem = nullptr;
    if (list_row) {
      const int row = n - 1;
      // A box that cannot be chosen ends the refresh here, with the tree selection still on the
      // root.
      if (!ChooseBox(row)) return;
      if (state(selected) == kStateSelectedOnce) m_treeBoxes.Expand(selected, TVE_EXPAND);
      for (HTREEITEM c = m_treeBoxes.GetChildItem(selected); c; c = m_treeBoxes.GetNextSiblingItem(c)) {
        // A box has the same item data in the list and in the tree, so equal values find its tree
        // item.
        if (m_treeBoxes.GetItemData(c) == row_data) {
          m_treeBoxes.SelectItem(c);
          break;
        }
      }
      return;
    }
    // The records go first, while the items that point to them still exist. `selected` is invalid
    // after DeleteAllItems and is not used again; rebuild_root inserts a new root.
    ReleaseRecords(selected);
    m_listDocuments.DeleteAllItems();
    m_bTreeChanging = 1;
    m_treeBoxes.DeleteAllItems();
    m_bTreeChanging = 0;
    g_nBoxNumber = static_cast<DWORD>(-1);
    rebuild_root(false);
    return;
  }
  // Bounded twice: by the number of boxes held and by the size of the flag array.
  for (DWORD i = 0; i < m_nBoxCount && i < static_cast<DWORD>(kBoxFlagCount); ++i) g_abBoxChecked[i] = 0;
  if (data < kRootItemData) {
    try {
      if (list_row) {
        const TreeItemRecord* row = RecordOf(row_data);
        if (!row) return;
        HTREEITEM child = child_where(
            selected, [&](const TreeItemRecord& r) { return r.folder == row->folder && r.document == row->document; });
        if (!child) return;
        open_child(child);
        const TreeItemRecord* record = RecordOf(m_treeBoxes.GetItemData(child));
        const int index = g_nBoxIndex;
        // The index is checked for being negative as well as too large before the entry is read.
        // Without a box list the box counts as not locked.
        const bool locked = g_pBoxEntries && index >= 0 && static_cast<DWORD>(index) < m_nBoxCount &&
                            g_pBoxEntries[index].isProtected == 1;
        if (record && record->document != 0 && locked) {
          CSHLIBException check;
          // Thrown to reach the catch block below, so a refused password is reported in the same
          // way as a failed fetch, and the child is not selected.
          if (!g_pBackEnd->CheckBoxAccess(record->box, g_szBoxPassword, &check) || check.GetCode() != 0) throw check;
        }
        m_treeBoxes.SelectItem(child);
        return;
      }
      WaitForWorker();
      ClearListCache(FALSE);
      m_listDocuments.DeleteAllItems();
      // The old children are removed before the fetch. If the fetch fails, the box is left empty
      // instead of showing outdated entries.
      DeleteChildren(selected);
      g_nFolderId = 0;
      {
        CSHLIBException check;
        g_pBackEnd->CheckBoxAccess(g_nBoxNumber, g_szBoxPassword, &check);
      }
      if (FetchCollection(g_nBoxNumber, 0)) FillBoxChildren(selected);
      m_treeBoxes.SelectItem(selected);
      m_treeBoxes.Expand(selected, TVE_EXPAND);
      ShowBoxContents(FALSE);
      ShowCountText(0, 0);
    } catch (CSHLIBException& failure) {
      report(failure, 53, u"\n ");
    }
    return;
  }
  // A folder or a document.
  const TreeItemRecord* selected_record = RecordOf(data);
  if (!selected_record) return;
  try {
    if (list_row) {
      const TreeItemRecord* row = RecordOf(row_data);
      if (!row) return;
      HTREEITEM child = child_where(selected, [&](const TreeItemRecord& r) { return r.document == row->document; });
      if (!child) return;
      open_child(child);
      m_treeBoxes.SelectItem(child);
      return;
    }
    WaitForWorker();
    ClearListCache(FALSE);
    m_listDocuments.DeleteAllItems();
    // Showing the node again releases and refills a folder's records.
    ShowSelectedNode();
    m_treeBoxes.SelectItem(selected);
    m_treeBoxes.Expand(selected, TVE_EXPAND);
  } catch (CSHLIBException& failure) {
    report(failure, 334, u"\n");
  }
}

// ---- The device list ----

void CSHLIBSharedLibrary::StoreCurrentDevice() {
  // Queues one text setting. The structure and both strings are heap copies handed to the back
  // end, and this code does not free them. The value field holds the text's address as an integer,
  // with kind set to 1.
  auto queue = [](const char* name, const char* text) {
    auto* v = new SettingValue;
    v->name = strdup(name);
    v->value = reinterpret_cast<std::uintptr_t>(strdup(text));
    v->kind = 1;
    g_pBackEnd->QueueSetting(v);
  };
  queue("Last Selected Device IP Address", g_szDeviceAddress);
  queue("Selected Device Name", g_szDeviceName);
  CSHLIBException error;
  // Writes both queued values in one call. The error is not reported, so a failure here passes
  // without a message.
  g_pBackEnd->WriteSettings(kLastSelectedKey, &error);
}

// Lets the user pick another device. Answer 3 closes the browser, 1 connects to the device now in
// g_szDeviceAddress, and other answers leave the views as they are. Apart from the early returns,
// each way ends by storing the current device, even after a failed connection.
void CSHLIBSharedLibrary::OnDeviceList() {
  CSHLIBException error;
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    g_bReconnected = 0;
    return;
  }
  if (ReadBrowserSettings(kTwainClientKey, nullptr)) {
    CSHLIBMfpList list(this);
    const INT_PTR answer = list.DoModal();
    if (answer == 3) EndDialog(0);
    if (answer == 1) {
      SetStatusText(Utf16(g_szDeviceAddress), 1);
      m_wndStatusBar.UpdatePanes(TRUE, TRUE);
      BeginWaitCursor();
      CSHLIBException closing;
      g_pBackEnd->CloseConnection(&closing);
      ConnectStep(g_szDeviceAddress, &error);
      EmptyViews();
      if (error.GetCode() != 0) {
        ShowDeviceFailure(error, false);
        // The same masks as in ShowDeviceFailure: the bits of kOffWithoutDevice add up to 0x1228F
        // and those of kOnWithoutDevice to 0xC000.
        EnableCommands(0, 0x1228F, 1);
        EnableCommands(1, 0xC000, 1);
      } else {
        ShowConnectionPicture(276);
        m_hRememberedItem = nullptr;
        // The automatic download's submenu as at start-up: on while the engine is there.
        if (g_nHostMode == 0) {
          m_pAutoDownload = GetAutoDownload();
          EnableCommands(m_pAutoDownload ? 1 : 0, 0x10000, 1);
        }
        HTREEITEM root = InsertRootItem();
        if (!root) {
          EndWaitCursor();
          return;
        }
        RefreshSettingsSummary();
        CSHLIBException fill;
        const BOOL filled = FillBoxList(root, &fill);
        // Set even if the fill failed, and before the root is selected.
        g_bReconnected = 1;
        if (!filled) {
          // Nothing is stored and the guard stays set until another command clears it.
          EndWaitCursor();
          return;
        }
        m_treeBoxes.SelectItem(root);
        m_treeBoxes.Expand(root, TVE_EXPAND);
        if (g_nSortStyle != -1) SortAndMark();
      }
      EndWaitCursor();
    }
  }
  StoreCurrentDevice();
  g_bReconnected = 0;
}

// ---- A device found by the discovery ----

void CSHLIBSharedLibrary::OnDiscoverDevice() {
  BeginWaitCursor();
  HKEY key = nullptr;
  HANDLE changed_event = nullptr;
  bool steps_f = true;
  const std::u16string twain_key = plat::FromUtf8(kTwainClientKey);
  do {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, twain_key.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      key = nullptr;
      break;
    }
    changed_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!changed_event) break;
    // The watch must be in place before the discovery starts, or a change made early would be
    // missed. The last TRUE makes the call return at once and signal the event later.
    if (RegNotifyChangeKeyValue(key, TRUE,
                                REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET |
                                    REG_NOTIFY_CHANGE_SECURITY,
                                changed_event, TRUE) != ERROR_SUCCESS)
      break;
    ShowWindow(SW_HIDE);
    g_pBackEnd->RunDiscovery();
    ShowWindow(SW_SHOW);
    // A wait of 0 ms just asks whether the event is set. It must come before RegCloseKey, because
    // closing a watched key signals the event too and would look like a change.
    const bool changed = WaitForSingleObject(changed_event, 0) == WAIT_OBJECT_0;
    RegCloseKey(key);
    key = nullptr;
    CloseHandle(changed_event);
    changed_event = nullptr;
    if (!m_hLangLib) {
      MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
      break;
    }
    if (RegOpenKeyExW(HKEY_CURRENT_USER, twain_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      key = nullptr;
      break;
    }
    char address[257] = {};
    // One byte less than the buffer is offered (256 of 257). Registry strings need not end in a
    // zero, and the zero-filled last byte then ends the text.
    DWORD type = 0, size = sizeof address - 1;
    if (RegQueryValueExA(key, g_pBackEnd->LoadText(364).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(address),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      break;
    char name[257] = {};
    // The first query overwrote size with the length it read, so it is set again for the second
    // buffer.
    size = sizeof name - 1;
    type = 0;
    if (RegQueryValueExA(key, g_pBackEnd->LoadText(365).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(name),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      name[0] = '\0';
    auto close_key = [&] {
      const LONG rc = RegCloseKey(key);
      // Cleared so that the clean-up after the loop does not close the same key twice.
      key = nullptr;
      if (rc != ERROR_SUCCESS) MessageBoxW(m_hWnd, Text(151).c_str(), Text(355).c_str(), MB_ICONSTOP);
    };
    // The same device (its address in any letter case) keeps the connection and the views.
    if (!changed || (SameAddress(address, g_szDeviceAddress) && m_treeBoxes.GetRootItem() &&
                     std::strcmp(name, g_szDeviceName) == 0)) {
      close_key();
      steps_f = false;
      break;
    }
    SetStatusText(Utf16(address), 1);
    m_wndStatusBar.UpdatePanes(TRUE, TRUE);
    CSHLIBException closing;
    g_pBackEnd->CloseConnection(&closing);
    // Compared before CopyText overwrites the current address. The saved automatic download
    // belongs to the old device, so a different address discards it; a mere change of name keeps
    // it.
    if (!SameAddress(address, g_szDeviceAddress)) {
      g_nLastADSetting = 0;
      CSHLIBException deleting;
      g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &deleting);
    }
    CopyText(g_szDeviceAddress, address);
    CopyText(g_szDeviceName, name);
    CSHLIBException error;
    ConnectStep(g_szDeviceAddress, &error);
    EmptyViews();
    if (error.GetCode() != 0) {
      ShowDeviceFailure(error, false);
      close_key();
      break;
    }
    ShowConnectionPicture(276);
    m_hRememberedItem = nullptr;
    HTREEITEM root = InsertRootItem();
    if (!root) break;
    RefreshSettingsSummary();
    CSHLIBException fill;
    FillBoxList(root, &fill);
    g_bReconnected = 1;
    // Reached after a successful connection, so a device that could not be opened is not stored as
    // the last one.
    StoreCurrentDevice();
    m_treeBoxes.SelectItem(root);
    m_treeBoxes.Expand(root, TVE_EXPAND);
    FillBoxLevelRows();
    if (g_nSortStyle != -1) SortAndMark();
    // The automatic download's submenu as at start-up: on while the engine is there.
    if (g_nHostMode == 0) {
      m_pAutoDownload = GetAutoDownload();
      EnableCommands(m_pAutoDownload ? 1 : 0, 0x10000, 1);
    }
    close_key();
  } while (false);
  // Still true unless the device was unchanged. That case leaves here, with the commands and
  // status texts as they were.
  if (!steps_f) {
    EndWaitCursor();
    return;
  }
  if (key) RegCloseKey(key);
  if (changed_event) CloseHandle(changed_event);
  g_bReconnected = 0;
  // After a rebuild no box or document is selected, so the commands that act on one are switched
  // off. The failure paths come through here as well.
  EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8, 1);
  SetStatusText(Utf16(g_szDeviceAddress), 1);
  EndWaitCursor();
}

// ---- The box and folder menus' property commands ----

void CSHLIBSharedLibrary::OnBoxProperties() {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  // Sheet and page live on the stack, which works because DoModal does not return before the sheet
  // is closed.
  CSHLIBPropertySheet sheet(Text(296).c_str(), g_nHostMode == 1, this);
  CBoxProperty page(this);
  sheet.AddPage(&page);
  sheet.DoModal();
}

void CSHLIBSharedLibrary::OnFolderProperties() {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  // With several rows selected, the first one is used.
  const int row = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const TreeItemRecord* record = RecordOf(m_listDocuments.GetItemData(row));
  if (!record) return;
  CSHLIBPropertySheet sheet(Text(336).c_str(), g_nHostMode == 1, this);
  CSHLIBFolderProperty page(this);
  sheet.AddPage(&page);
  // The globals are set from the row's record before the sheet opens, and they keep these values
  // after it has closed.
  g_nBoxNumber = record->box;
  g_nFolderId = record->folder;
  sheet.DoModal();
}

// ---- Back at the device root ----

void CSHLIBSharedLibrary::RefreshBoxLevel() {
  if (g_bReconnected == 1) return;
  g_bReconnected = 0;
  [[maybe_unused]] CWaitCursor wait;
  if (!m_hLangLib) return;
  ShowConnectionPicture(276);
  SetStatusText(Utf16(g_szDeviceAddress), 1);
  EnableCommands(0, 0x7, 1);
  EnableCommands(0, 0x288, 1);
  EnableCommands(1, 0x100, 1);
  if (m_nView == kViewIcons) {
    if (CMenu* bar = GetMenu()) bar->CheckMenuItem(32824, MF_BYCOMMAND | MF_CHECKED);
  }
  EnableCommands(0, 0x2000, 1);
  EnableCommands(1, 0x4000, 1);
  const DWORD before = m_nBoxCount;
  CSHLIBException error;
  int count = 0;
  BoxListEntry* entries = nullptr;
  // The returned block holds the entries and is freed by this class. It stays locked while it is
  // in use, which is why the old one is unlocked before it is freed.
  HGLOBAL list = g_pBackEnd->GetBoxList(&count, &entries, &error);
  if (error.GetCode() != 0 || !list) {
    // A failed request keeps the list held before.
    if (list) GlobalFree(list);
    std::u16string text = Text(53) + u"\n" + plat::FromUtf8(error.BuildMessage()) + u"\n";
    if (!error.IsConnectionValid()) {
      ShowConnectionPicture(277);
      if (SaysConnectionLost(error.GetCode())) text += Text(356);
    }
    MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
  } else {
    // The list replaced is freed once the new one is in place.
    if (m_hBoxList) {
      GlobalUnlock(m_hBoxList);
      GlobalFree(m_hBoxList);
    }
    m_hBoxList = list;
    // At most the first 400 boxes: item data 400 is the root's.
    if (count > kBoxFlagCount) count = kBoxFlagCount;
    if (count < 0) count = 0;
    m_nBoxCount = static_cast<DWORD>(count);
    g_nBoxCount = count;
    g_pBoxEntries = entries;
  }
  g_nListLevel = 0;
  // Cleared just before the rows are filled, so a value found after that call was set during it.
  // With 12 boxes before and 12 now, the flag alone decides whether the tree is rebuilt.
  m_bBoxesChanged = 0;
  FillBoxLevelRows();
  if (m_nBoxCount != before || m_bBoxesChanged) {
    ReleaseRecords(m_treeBoxes.GetRootItem());
    m_bTreeChanging = 1;
    m_treeBoxes.DeleteAllItems();
    m_bTreeChanging = 0;
    m_hRememberedItem = nullptr;
    HTREEITEM root = InsertRootItem();
    CBitmap boxes;
    // RGB(255, 0, 255) is the colour treated as transparent. If the bitmap cannot be loaded or
    // added, the tree keeps its root without box items.
    if (root && boxes.LoadBitmap(4264) && m_treeImages.Add(&boxes, RGB(255, 0, 255)) >= 0) {
      m_treeBoxes.SetImageList(&m_treeImages, TVSIL_NORMAL);
      RefreshSettingsSummary();
      InsertBoxItems(root);
      g_bBoxRefreshIdle = 0;
      m_treeBoxes.SelectItem(root);
      m_treeBoxes.Expand(root, TVE_EXPAND);
    }
  }
  m_bBoxesChanged = 0;
  g_bBoxRefreshIdle = 1;
  if (g_nSortStyle != -1) SortAndMark();
  // The handle was cleared above if the tree was rebuilt, so one still set here belongs to an item
  // that exists.
  if (m_hRememberedItem && m_treeBoxes.GetItemData(m_hRememberedItem) != kRootItemData)
    m_treeBoxes.Expand(m_hRememberedItem, TVE_COLLAPSE);
  m_hLastSelectedItem = nullptr;
}

// ---- Keys ----

BOOL CSHLIBSharedLibrary::PreTranslateMessage(MSG* m) {
  const bool key_down = m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN;
  if (key_down && m->wParam == kContextMenuKey) {
    m_bContextKey = TRUE;
    return TRUE;
  }
  if (m->message == WM_KEYDOWN && m->wParam == VK_MULTIPLY) {
    m_bMultiplyKey = TRUE;
    return TRUE;
  }
  if (m_bWorkerRunning) {
    // No input while the worker fills the list; Esc stops it after the current row. Other
    // messages (the worker's own, painting) still go on.
    if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE && g_hWorkerEvent) SetEvent(g_hWorkerEvent);
    const bool input = (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST) ||
                       (m->message >= WM_MOUSEFIRST && m->message <= WM_MOUSELAST);
    // Keyboard and mouse messages are dropped, not kept for later, so clicks made during loading
    // have no effect once it ends.
    if (input) return TRUE;
  }
  if (key_down) {
    if (HACCEL keys = LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4351)))
      TranslateAcceleratorW(m_hWnd, keys, m);
  }
  // The key's press was consumed at the top, so its release is what arrives here. It is rewritten
  // as a right button press and passed on to the dialog.
  if (m->wParam == kContextMenuKey) {
    m->message = WM_RBUTTONDOWN;
    m->wParam = MK_RBUTTON;
  }
  if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) {
    // Esc is swallowed in host mode 0; the dialog's standard handling would otherwise cancel the
    // window.
    if (g_nHostMode == 0) return TRUE;
    // Answered here once: the dialog's own Esc handling would ask again.
    if (MessageBoxW(m_hWnd, Text(478).c_str(), Text(35).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
      CloseBrowser();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(m);
}
