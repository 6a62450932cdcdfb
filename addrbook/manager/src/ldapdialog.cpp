// GetLDAPServerSettings: the list of directory servers (template 1005) with its server page
// (1006) and search page (1007) on a tab control. Every Add and Delete is written at once.
#include <memory>
#include <string>
#include <vector>

#include "abmanager/dialogs.h"
#include "dialogs.h"
#include "instance.h"
#include "ldapservers.h"
#include "plat/codepage.h"
#include "win/commctrl.h"
#include "win/htmlhelp.h"
#include "win/winresource.h"
#include "win/winuser.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

namespace {

constexpr WORD kListTemplate = 1005, kServerTemplate = 1006, kSearchTemplate = 1007;
constexpr DWORD kHelpContext = 1005;
// The list dialog.
constexpr int kTab = 1131, kListLabel = 1121, kList = 1108, kAdd = 1106, kDelete = 1107, kClose = 1110, kHelp = 9;
// The server page.
constexpr int kName = 1135, kNameLabel = 1134, kLogon = 1099, kAccount = 1100, kAccountLabel = 1101, kPassword = 1102,
              kPasswordLabel = 1103, kSecure = 1139, kCharset = 1163, kCharsetLabel = 1165;
// The search page.
constexpr int kPortGroup = 1140, kPort = 1141, kPortLabel = 1142, kSsl = 1143, kSearchGroup = 1144, kTimeout = 1148,
              kTimeoutLabel = 1145, kMatches = 1149, kMatchesLabel = 1146, kBase = 1150, kBaseLabel = 1105;

// The character sets in list order: their texts and their options in the settings file.
struct Charset {
  UINT text;
  // Name looked up in the settings file: value 1 puts the set in the list, attribute 1 marks it as
  // the default.
  const char16_t* option;
};
constexpr Charset kCharsets[] = {{376, u"ASCII"},  {371, u"UTF-8"},  {372, u"SJIS"},  {373, u"EUC"},
                                 {438, u"EUC-CN"}, {460, u"EUC-TW"}, {462, u"EUC-KR"}};

// Lives on the stack of GetLDAPServerSettings while the dialog runs; the window procedures reach
// it through the list dialog's DWLP_USER.
struct ListDialog {
  Language* language = nullptr;
  HWND dialog = nullptr, server = nullptr, search = nullptr, help = nullptr;
  bool showing_stored = false;  // the pages show the selected, stored server
  bool replacing = false;       // an Add is removing the server it replaces
  bool settings_failed = false;
  // Position in the filled combo box, not in kCharsets.
  int default_charset = 0;
};

// Null until WM_INITDIALOG has stored the pointer, and some messages arrive before that, so
// callers test the result.
ListDialog* State(HWND dialog) { return reinterpret_cast<ListDialog*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

HWND List(ListDialog& d) { return GetDlgItem(d.dialog, kList); }
int ItemCount(ListDialog& d) { return static_cast<int>(SendMessageW(List(d), LVM_GETITEMCOUNT, 0, 0)); }
// The search starts before the first item (-1); the result is -1 when nothing is selected.
int SelectedItem(ListDialog& d) {
  return static_cast<int>(SendMessageW(List(d), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}
// An item's lParam holds the number of its server's registry key, because the list runs in a
// different order from the keys.
LPARAM ItemNumber(ListDialog& d, int index) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  SendMessageW(List(d), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}
// The mask names only LVIF_PARAM, so the item's text stays as it is.
void SetItemNumber(ListDialog& d, int index, LPARAM number) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = number;
  SendMessageW(List(d), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}
// The newest server goes on top.
void InsertServer(ListDialog& d, const std::string& name, std::uint32_t k) {
  std::u16string text = plat::FromAnsi(name);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = 0;
  item.pszText = text.data();
  item.lParam = static_cast<LPARAM>(k);
  SendMessageW(List(d), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages are switched here, and a call from that
// notification's handler can't loop.
void ShowTab(ListDialog& d, int tab) {
  SendDlgItemMessageW(d.dialog, kTab, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
  ShowWindow(d.server, tab == 0 ? SW_SHOW : SW_HIDE);
  ShowWindow(d.search, tab == 1 ? SW_SHOW : SW_HIDE);
}

// CheckDlgButton sends no BN_CLICKED, so code that sets the logon box itself has to call this as
// well.
void EnableLogon(ListDialog& d, bool on) {
  for (int id : {kAccount, kPassword, kSecure}) EnableWindow(GetDlgItem(d.server, id), on);
}

// Sets both pages up for a new server. The charset and timeout lists must be filled first, by
// FillCharsets and SetListTexts. It leaves showing_stored alone, so callers clear that themselves.
void ResetPages(ListDialog& d) {
  for (int id : {kName, kAccount, kPassword}) SetDlgItemTextW(d.server, id, u"");
  SetDlgItemTextW(d.search, kBase, u"");
  SetDlgItemTextW(d.search, kPort, u"389");
  SetDlgItemTextW(d.search, kMatches, u"100");
  SendDlgItemMessageW(d.search, kTimeout, CB_SETCURSEL, 0, 0);
  for (int id : {kLogon, kSecure}) CheckDlgButton(d.server, id, BST_UNCHECKED);
  CheckDlgButton(d.search, kSsl, BST_UNCHECKED);
  EnableLogon(d, false);
  SendDlgItemMessageW(d.server, kCharset, CB_SETCURSEL, static_cast<WPARAM>(d.default_charset), 0);
  ShowTab(d, 0);
}

void FocusName(ListDialog& d) {
  ShowTab(d, 0);
  SetFocus(GetDlgItem(d.server, kName));
}

// Fills the character-set list; false after text 102 or 486 (the dialog ends).
bool FillCharsets(ListDialog& d) {
  HWND list = GetDlgItem(d.server, kCharset);
  std::vector<UINT> shown;
  int default_position = -1;
  // With kOff nothing is added to `shown`, which leads to the full list below.
  switch (OpenSettingsFile(*d.language)) {
    case SettingsFile::kFailed: return false;
    case SettingsFile::kOpen:
      for (const Charset& c : kCharsets) {
        if (xmlvalue::GetXmlVal(c.option) != 1) continue;
        // The position counts only the sets shown so far, and the first marked one wins. With
        // ASCII off, UTF-8 on, and SJIS on and marked, `shown` holds one entry when SJIS comes up,
        // so the default is 1, although SJIS has index 2 in kCharsets.
        if (default_position < 0 && xmlvalue::GetXmlAttrVal(c.option) == 1)
          default_position = static_cast<int>(shown.size());
        shown.push_back(c.text);
      }
      break;
    case SettingsFile::kOff: break;
  }
  // When no set is switched on, all of kCharsets is offered with the first as default.
  if (shown.empty())
    for (const Charset& c : kCharsets) shown.push_back(c.text);
  for (UINT text : shown) {
    std::u16string t = plat::FromAnsi(d.language->Text(text));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  d.default_charset = default_position < 0 ? 0 : default_position;
  return true;
}

// Keeps the item numbers in step with the keys that ShiftServersDown moves: with key 2 of 4
// removed, items 3 and 4 become 2 and 3, and item 1 keeps its number.
void RenumberAbove(ListDialog& d, std::uint32_t removed) {
  for (int i = 0, n = ItemCount(d); i < n; ++i) {
    const LPARAM k = ItemNumber(d, i);
    if (static_cast<std::uint32_t>(k) > removed) SetItemNumber(d, i, k - 1);
  }
}

// Removes the selected server from the registry and the list. `count` is the number of servers
// the registry holds for this removal.
bool RemoveSelected(ListDialog& d, std::uint32_t count) {
  const int index = SelectedItem(d);
  if (index < 0) return false;
  // Read before the item is deleted, since the number goes with it.
  const auto k = static_cast<std::uint32_t>(ItemNumber(d, index));
  if (!DeleteServerKey(k)) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return false;
  }
  // Reached only once the key is gone, so a refused deletion leaves the item in the list.
  SendMessageW(List(d), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  RenumberAbove(d, k);
  // The shift also writes the lowered count, so callers don't write it themselves.
  if (ShiftServersDown(k, count)) return true;
  d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
  return false;
}

void Delete(ListDialog& d) {
  if (SelectedItem(d) < 0) return;
  std::uint32_t count = 0;
  // The count is read afresh and not created here. A count of 0 has to stop the removal, because
  // `count - 1` in ShiftServersDown would wrap around.
  if (!ReadServerCount(&count, false) || count == 0) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  RemoveSelected(d, count);
  // Done whether or not the removal succeeded: with showing_stored cleared, the next Add stores a
  // new server instead of replacing one.
  d.showing_stored = false;
  ResetPages(d);
  FocusName(d);
  EnableWindow(GetDlgItem(d.dialog, kDelete), FALSE);
}

// Brings the pages in line with the selection. Once a server's values are loaded, showing_stored
// makes the next Add replace that server; with no selection the pages go back to a new server.
void LoadSelected(ListDialog& d) {
  const int index = SelectedItem(d);
  if (index < 0) {
    d.showing_stored = false;
    ResetPages(d);
    EnableWindow(GetDlgItem(d.dialog, kDelete), FALSE);
    return;
  }
  EnableWindow(GetDlgItem(d.dialog, kDelete), TRUE);
  d.showing_stored = true;
  LdapServer s;
  if (!ReadServer(static_cast<std::uint32_t>(ItemNumber(d, index)), &s)) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  SetControlAnsi(d.server, kName, s.name);
  SetControlAnsi(d.search, kBase, s.base);
  SetControlAnsi(d.search, kPort, s.port);
  CheckDlgButton(d.search, kSsl, s.ssl == 1 ? BST_CHECKED : BST_UNCHECKED);
  // Timeouts count from 1 and combo box entries from 0, so 3 selects entry 2. A stored 0 selects
  // entry 0 too.
  SendDlgItemMessageW(d.search, kTimeout, CB_SETCURSEL, s.timeout >= 1 ? s.timeout - 1 : 0, 0);
  SetControlAnsi(d.search, kMatches, std::to_string(s.matches));
  // Without a logon the account, password and secure box are shown empty, whatever the registry
  // holds for them.
  const bool logon = s.logon == 1;
  CheckDlgButton(d.server, kLogon, logon ? BST_CHECKED : BST_UNCHECKED);
  EnableLogon(d, logon);
  SetControlAnsi(d.server, kAccount, logon ? s.account : "");
  SetControlAnsi(d.server, kPassword, logon ? s.password.text : "");
  CheckDlgButton(d.server, kSecure, logon && s.secure == 1 ? BST_CHECKED : BST_UNCHECKED);
  const std::u16string charset = plat::FromAnsi(s.charset);
  // The charset is stored as its displayed text, so it is looked up by text, from the top (-1).
  // With no match the current selection stays.
  SendDlgItemMessageW(d.server, kCharset, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(charset.c_str()));
}

// A failed check: the message, then the field's tab and the focus on it.
bool Refuse(ListDialog& d, UINT message, HWND page, int control) {
  d.language->Show(message, Box::kWarning);
  // The page is brought up before the focus is set, so that the focus lands in a visible field.
  ShowTab(d, page == d.server ? 0 : 1);
  SetFocus(GetDlgItem(page, control));
  return false;
}

// Checks a required text: empty gives `empty_text`, only blanks `blank_text` (and empties it).
bool CheckRequired(ListDialog& d, HWND page, int control, UINT empty_text, UINT blank_text) {
  // Read before EmptyIfBlank can clear the field; afterwards an empty text and a blank one could
  // not be told apart.
  const std::string text = ControlAnsi(page, control);
  if (text.empty()) return Refuse(d, empty_text, page, control);
  if (EmptyIfBlank(page, control)) return Refuse(d, blank_text, page, control);
  return true;
}

// Checks the fields in turn and stops at the first refusal, so the user gets one message at a
// time. `s` is complete only when the result is true: the port, for one, is stored before the
// later checks.
bool ReadPages(ListDialog& d, LdapServer* s) {
  if (!CheckRequired(d, d.server, kName, 216, 220)) return false;
  const bool logon = IsDlgButtonChecked(d.server, kLogon) == BST_CHECKED;
  if (logon && (!CheckRequired(d, d.server, kAccount, 217, 221) || !CheckRequired(d, d.server, kPassword, 218, 222)))
    return false;
  // An empty search base is accepted; only a text made up of blanks is refused.
  if (EmptyIfBlank(d.search, kBase)) return Refuse(d, 223, d.search, kBase);
  if (!CheckRequired(d, d.search, kPort, 305, 306)) return false;
  s->port = ControlAnsi(d.search, kPort);
  if (s->port.find_first_not_of("0123456789") != std::string::npos) return Refuse(d, 310, d.search, kPort);
  const std::string matches = ControlAnsi(d.search, kMatches);
  if (matches.empty()) return Refuse(d, 353, d.search, kMatches);
  // A text with any other character than digits counts as 0 and so fails the range check: "12a"
  // gives 0 and message 355, "1000" passes, "1001" is refused.
  const long value = matches.find_first_not_of("0123456789") == std::string::npos ? std::stol(matches) : 0;
  if (value < 1 || value > 1000) return Refuse(d, 355, d.search, kMatches);
  s->name = ControlAnsi(d.server, kName);
  s->base = ControlAnsi(d.search, kBase);
  s->logon = logon ? 1 : 0;
  if (logon) {
    s->account = ControlAnsi(d.server, kAccount);
    s->password.text = ControlAnsi(d.server, kPassword);
    s->secure = IsDlgButtonChecked(d.server, kSecure) == BST_CHECKED ? 1 : 0;
  }
  s->ssl = IsDlgButtonChecked(d.search, kSsl) == BST_CHECKED ? 1 : 0;
  const auto timeout = SendDlgItemMessageW(d.search, kTimeout, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL is negative when nothing is selected, which becomes a timeout of 1; entry 2
  // becomes 3.
  s->timeout = timeout < 0 ? 1 : static_cast<std::uint32_t>(timeout) + 1;
  s->matches = static_cast<std::uint32_t>(value);
  s->charset = ControlAnsi(d.server, kCharset);
  return true;
}

// Stores the pages as a new server, or in place of the selected one if its values were loaded. An
// edited server ends up like a new one, with the highest number and the top place in the list.
void Add(ListDialog& d) {
  LdapServer s;
  if (!ReadPages(d, &s)) return;
  std::uint32_t count = 0;
  if (!ReadServerCount(&count, false)) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  const bool replacing = d.showing_stored && SelectedItem(d) >= 0;
  // An edit doesn't raise the number of servers, so the old entry is deducted and a full list can
  // still be edited.
  if (count - (replacing ? 1 : 0) >= kMaxServers) {
    d.language->Show(236, Box::kWarning);
    return;
  }
  // The new values are written before an edited server's old entry goes, so a failed write
  // never loses the server.
  if (!WriteServer(count + 1, s)) {
    // WriteServer stops at its first failed value and may leave part of a key. The stored count
    // doesn't include this key yet, so removing it restores the earlier state.
    DeleteServerKey(count + 1);
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  std::uint32_t number = count + 1;
  if (replacing) {
    // Keeps selection changes during the removal from reaching LoadSelected, which would empty the
    // pages while the edit is still under way.
    d.replacing = true;
    // The registry now holds count + 1 servers. With 3 servers and number 2 edited, the new values
    // are in key 4; key 2 is deleted, 3 and 4 move down to 2 and 3, and the stored count is 3
    // again. The edited server is then number 3, which is `count`.
    const bool removed = RemoveSelected(d, count + 1);
    d.replacing = false;
    if (!removed) return;
    number = count;
  } else if (!WriteServerCount(count + 1)) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  d.showing_stored = false;
  // Inserted after the removal, so `number` must already be the final one: RenumberAbove no longer
  // touches this item.
  InsertServer(d, s.name, number);
  ResetPages(d);
  FocusName(d);
}

// Places both pages inside the tab control, below the tabs.
void PlacePages(ListDialog& d) {
  // The tabs must exist by now, because the first one is measured to find where the pages begin;
  // SetListTexts inserts them.
  HWND tab = GetDlgItem(d.dialog, kTab);
  RECT frame{}, first{};
  GetWindowRect(tab, &frame);
  // Turns screen coordinates into the dialog's client coordinates; the RECT is passed as its two
  // corner points.
  MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&frame), 2);
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // HWND_TOP keeps the pages above the tab control, which shares their area. A tab control of 400
  // by 300 gives pages of 396 by 267.
  for (HWND page : {d.server, d.search})
    SetWindowPos(page, HWND_TOP, frame.left + first.left + 1, frame.top + first.bottom + 1,
                 static_cast<int>(width * 0.99), static_cast<int>(height * 0.89), SWP_NOACTIVATE);
}

// Serves both pages. They keep no state of their own: the parent window leads to the shared
// ListDialog.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  HWND dialog = GetParent(page);
  ListDialog* d = State(dialog);
  if (!d) return FALSE;
  switch (LOWORD(wparam)) {
    // Enter and Escape within a page arrive as IDOK and IDCANCEL.
    case IDOK: Add(*d); return TRUE;
    // Posted rather than sent, so the list dialog closes after this handler has returned.
    case IDCANCEL: PostMessageW(dialog, WM_COMMAND, kClose, 0); return TRUE;
    case kLogon:
      if (HIWORD(wparam) == BN_CLICKED) {
        const bool on = IsDlgButtonChecked(page, kLogon) == BST_CHECKED;
        // Switching the logon off drops what was typed, so switching it on again starts with empty
        // fields.
        if (!on) {
          SetDlgItemTextW(page, kAccount, u"");
          SetDlgItemTextW(page, kPassword, u"");
          CheckDlgButton(page, kSecure, BST_UNCHECKED);
        }
        EnableLogon(*d, on);
      }
      return TRUE;
    case kSsl:
      // A click replaces the port, even one typed by hand, with the standard LDAP port for the new
      // state. LoadSelected sets the box with CheckDlgButton, which sends no click, so a stored
      // port is kept.
      if (HIWORD(wparam) == BN_CLICKED)
        SetDlgItemTextW(page, kPort, IsDlgButtonChecked(page, kSsl) == BST_CHECKED ? u"636" : u"389");
      return TRUE;
    default: return FALSE;
  }
}

// Also builds the tabs, the list column, the length limits and the timeout entries, so it has to
// run before PlacePages and ResetPages.
void SetListTexts(ListDialog& d) {
  Language& l = *d.language;
  SetControlTexts(l, d.dialog, {{0, 232}, {kListLabel, 163}, {kAdd, 164}, {kDelete, 165}, {kClose, 127}, {kHelp, 359}});
  SetControlTexts(l, d.server,
                  {{kNameLabel, 159},
                   {kLogon, 161},
                   {kAccountLabel, 160},
                   {kPasswordLabel, 17},
                   {kSecure, 296},
                   {kCharsetLabel, 374}});
  SetControlTexts(l, d.search,
                  {{kPortGroup, 297},
                   {kPortLabel, 298},
                   {kSsl, 299},
                   {kSearchGroup, 300},
                   {kTimeoutLabel, 301},
                   {kMatchesLabel, 302},
                   {kBaseLabel, 162}});
  HWND tab = GetDlgItem(d.dialog, kTab);
  int index = 0;
  // The order fixes the tab numbers ShowTab relies on: 303 becomes tab 0, the server page, and 304
  // tab 1, the search page.
  for (UINT text : {303u, 304u}) {
    std::u16string t = plat::FromAnsi(l.Text(text));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = t.data();
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
  }
  HWND list = List(d);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  std::u16string heading = plat::FromAnsi(l.Text(364));
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 297;
  column.pszText = heading.data();
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  // On the only column this setting fills the width of the list view, in place of the 297 given
  // above.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
  // These limits apply to what the user enters, not to texts set by the program.
  for (int id : {kName, kAccount, kPassword}) SendDlgItemMessageW(d.server, id, EM_LIMITTEXT, 64, 0);
  SendDlgItemMessageW(d.search, kPort, EM_LIMITTEXT, 8, 0);
  // Four characters are enough for the highest accepted value, 1000.
  SendDlgItemMessageW(d.search, kMatches, EM_LIMITTEXT, 4, 0);
  SendDlgItemMessageW(d.search, kBase, EM_LIMITTEXT, 64, 0);
  // Each value must equal its position plus 1, as LoadSelected and ReadPages convert on that
  // basis.
  for (const char16_t* t : {u"1", u"2", u"3", u"4", u"5"})
    SendDlgItemMessageW(d.search, kTimeout, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
}

void FillList(ListDialog& d) {
  std::uint32_t count = 0;
  // Creates a count of 0 if there is none, so a first run shows an empty list instead of an error.
  if (!ReadServerCount(&count, true)) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  // Server keys are numbered from 1 without gaps. Each goes on top, so three servers are listed as
  // 3, 2, 1. A name that can't be read ends the filling, and the servers listed so far stay.
  for (std::uint32_t k = 1; k <= count; ++k) {
    std::string name;
    if (!ReadServerName(k, &name)) {
      d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
      return;
    }
    InsertServer(d, name, k);
  }
}

void CloseList(ListDialog& d) {
  if (d.help) HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  d.help = nullptr;
  EndDialog(d.dialog, IDCANCEL);
}

INT_PTR CALLBACK ListProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  ListDialog* d = State(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      // DialogBoxParamW passes the pointer. It is stored before the pages are created, because
      // their procedure looks it up through the parent.
      d = reinterpret_cast<ListDialog*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      d->dialog = dialog;
      d->server = CreateDialogParamW(ManagerInstance(), MAKEINTRESOURCEW(kServerTemplate), dialog, PageProc, 0);
      d->search = CreateDialogParamW(ManagerInstance(), MAKEINTRESOURCEW(kSearchTemplate), dialog, PageProc, 0);
      // FillCharsets fills a combo box on the server page, so the pages have to exist first.
      if (!d->server || !d->search || !FillCharsets(*d)) {
        d->settings_failed = true;
        EndDialog(dialog, IDABORT);
        return TRUE;
      }
      SetListTexts(*d);
      PlacePages(*d);
      EnableWindow(GetDlgItem(dialog, kDelete), FALSE);
      ResetPages(*d);
      FillList(*d);
      SetFocus(GetDlgItem(dialog, kTab));
      // FALSE tells the dialog manager that the focus has been set already.
      return FALSE;
    }
    case WM_NOTIFY: {
      if (!d) return FALSE;
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (hdr->idFrom == kTab && hdr->code == TCN_SELCHANGE) {
        ShowTab(*d, static_cast<int>(SendDlgItemMessageW(dialog, kTab, TCM_GETCURSEL, 0, 0)));
      } else if (hdr->idFrom == kList && hdr->code == LVN_ITEMCHANGED && !d->replacing) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
        // Only a change of the selected bit reloads the pages. LVIS_FOCUSED is 1 and LVIS_SELECTED
        // is 2: a change from 0 to 3 differs in bit 2 and loads, a change from 0 to 1 moves only
        // the focus and doesn't.
        if (change->uChanged & LVIF_STATE && (change->uNewState ^ change->uOldState) & LVIS_SELECTED) LoadSelected(*d);
      }
      return FALSE;
    }
    case WM_HELP:
      if (d) d->help = OpenHelp(*d->language, kHelpContext);
      return TRUE;
    case WM_COMMAND:
      if (!d) return FALSE;
      switch (LOWORD(wparam)) {
        case kAdd: Add(*d); return TRUE;
        case IDOK:
          // Enter outside the pages adds only with the focus on the Add button; otherwise it is
          // swallowed and the dialog stays open.
          if (GetFocus() == GetDlgItem(dialog, kAdd)) Add(*d);
          return TRUE;
        case kDelete: Delete(*d); return TRUE;
        case kHelp: d->help = OpenHelp(*d->language, kHelpContext); return TRUE;
        case kClose:
        case IDCANCEL: CloseList(*d); return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE:
      if (d) CloseList(*d);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// DialogBoxParamW returns only after the dialog has ended, so the local `language` and `state`
// stay valid for the windows that point to them. Nothing opens if the language isn't loaded.
void GetLDAPServerSettings() {
  Language language;
  if (!language.Loaded()) return;
  ListDialog state;
  state.language = &language;
  DialogBoxParamW(ManagerInstance(), MAKEINTRESOURCEW(kListTemplate), nullptr, ListProc,
                  reinterpret_cast<LPARAM>(&state));
}

}  // namespace abmanager
