// GetProtocolSettings: SNMP or FTP for the device's book, with the FTP logons (template 1008),
// kept under "ProtocolSetting" with the passwords protected; GetDeviceSettings: the device
// chosen through the address-book discovery.
#include <string>

#include "abmanager/dialogs.h"
#include "dialogs.h"
#include "instance.h"
#include "plat/codepage.h"
#include "secret.h"
#include "win/htmlhelp.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace abmanager {

namespace {

constexpr WORD kProtocolTemplate = 1008;
constexpr int kSnmp = 1169, kFtp = 1170, kPrimaryUser = 1171, kSecondaryUser = 1172, kPrimaryPassword = 1173,
              kSecondaryPassword = 1174, kHelp = 1166;
const std::string kProtocolKey = std::string(kSettingsKeyA) + "\\ProtocolSetting";

// Lives on GetProtocolSettings' stack and is reached from the dialog procedure through DWLP_USER,
// so it is valid for as long as the modal dialog runs. `help` stays null until a help window was
// opened, and WM_DESTROY uses it only to decide whether help must be closed.
struct ProtocolDialog {
  Language* language = nullptr;
  HWND help = nullptr;
};

// Only the enabled state changes: text already typed stays in the edits, so going to SNMP and back
// to FTP does not lose it.
void EnableLogons(HWND dialog, bool on) {
  for (int id : {kPrimaryUser, kSecondaryUser, kPrimaryPassword, kSecondaryPassword})
    EnableWindow(GetDlgItem(dialog, id), on);
}

// CheckRadioButton sends no BN_CLICKED, so the edits have to be switched here as well as in the
// click handler.
void Choose(HWND dialog, bool ftp) {
  CheckRadioButton(dialog, kSnmp, kFtp, ftp ? kFtp : kSnmp);
  EnableLogons(dialog, ftp);
}

// The logons of the key as they are stored; false when one is missing.
struct Logons {
  std::string primary_user, secondary_user;
  Secret primary_password, secondary_password;
};
// The user names are copied only after all four values were read, but the passwords go straight
// into `l`; on false `l` may be half filled and must not be used. An empty stored password is
// still a value, so a key with only one logon filled in reads as complete.
bool ReadLogons(HKEY key, Logons* l) {
  auto primary = QueryText(key, "Primary UserName");
  auto secondary = QueryText(key, "Secondary UserName");
  if (!primary || !secondary || !ReadPasswordValue(key, "Primary Password", &l->primary_password) ||
      !ReadPasswordValue(key, "Secondary Password", &l->secondary_password))
    return false;
  l->primary_user = *primary;
  l->secondary_user = *secondary;
  return true;
}

// Puts the dialog into its SNMP state first and turns to FTP only when the registry gives a
// complete set of logons. Each way out before that therefore leaves SNMP checked and the four
// edits disabled.
void Start(ProtocolDialog& d, HWND dialog) {
  SetControlTexts(*d.language, dialog,
                  {{0, 393},
                   {1167, 390},
                   {kSnmp, 391},
                   {kFtp, 392},
                   {1168, 394},
                   {1175, 395},
                   {1177, 396},
                   {1176, 397},
                   {1178, 398},
                   {kHelp, 359}});
  // The limit holds for what the user types; text set by the program is not cut by it.
  for (int id : {kPrimaryUser, kSecondaryUser, kPrimaryPassword, kSecondaryPassword})
    SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 255, 0);
  Choose(dialog, false);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kProtocolKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
    return;
  }
  // An unreadable "Is IPX" counts as a failed read: SNMP, and the stored logons stay unshown.
  const auto ipx = QueryDword(key, "Is IPX");
  // Three cases: no value shows the message, 1 takes the FTP button away without looking at
  // "Protocol Selected", and another value such as 0 goes on to the stored choice. A missing
  // "Protocol Selected" counts as 0, which is SNMP.
  if (!ipx) {
    d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
  } else if (ipx == 1u) {
    EnableWindow(GetDlgItem(dialog, kFtp), FALSE);
  } else if (QueryDword(key, "Protocol Selected").value_or(0) != 0) {
    Logons l;
    // When a logon value is missing or its password does not unprotect, the dialog stays on SNMP
    // without a message.
    if (ReadLogons(key, &l)) {
      Choose(dialog, true);
      SetControlAnsi(dialog, kPrimaryUser, l.primary_user);
      SetControlAnsi(dialog, kPrimaryPassword, l.primary_password.text);
      SetControlAnsi(dialog, kSecondaryUser, l.secondary_user);
      SetControlAnsi(dialog, kSecondaryPassword, l.secondary_password.text);
    }
  }
  RegCloseKey(key);
}

// Returns false in every case, so that a check can show its message, move the focus and fail in
// one return statement.
bool Refuse(ProtocolDialog& d, HWND dialog, UINT message, int control) {
  d.language->Show(message, Box::kWarning);
  SetFocus(GetDlgItem(dialog, control));
  return false;
}

// The checks of one logon's password; the user name is `user`.
bool CheckPassword(ProtocolDialog& d, HWND dialog, const std::string& user, int user_control, int password_control,
                   UINT no_user, UINT blank) {
  Secret password(ControlAnsi(dialog, password_control));
  // A password needs a user name, but a user name may stand without a password. This test comes
  // first, so a password with no user name gets the `no_user` message whatever the password holds.
  if (!password.text.empty() && user.empty()) return Refuse(d, dialog, no_user, user_control);
  if (EmptyIfBlank(dialog, password_control)) return Refuse(d, dialog, blank, password_control);
  return true;
}

// One logon is enough, but not none. The primary logon is checked completely before the secondary
// one, and the first refusal ends the check, so the user sees one message at a time.
bool Check(ProtocolDialog& d, HWND dialog) {
  if (ControlAnsi(dialog, kPrimaryUser).empty() && ControlAnsi(dialog, kSecondaryUser).empty())
    return Refuse(d, dialog, 399, kPrimaryUser);
  if (EmptyIfBlank(dialog, kPrimaryUser)) return Refuse(d, dialog, 400, kPrimaryUser);
  if (!CheckPassword(d, dialog, ControlAnsi(dialog, kPrimaryUser), kPrimaryUser, kPrimaryPassword, 430, 401))
    return false;
  if (EmptyIfBlank(dialog, kSecondaryUser)) return Refuse(d, dialog, 402, kSecondaryUser);
  return CheckPassword(d, dialog, ControlAnsi(dialog, kSecondaryUser), kSecondaryUser, kSecondaryPassword, 431, 403);
}

void Ok(ProtocolDialog& d, HWND dialog) {
  const bool ftp = IsDlgButtonChecked(dialog, kFtp) == BST_CHECKED;
  // Returning before EndDialog keeps the dialog open for the correction. The SNMP choice has
  // nothing to check.
  if (ftp && !Check(d, dialog)) return;
  // With SNMP this stays empty, and the writes below then replace the stored logons with empty
  // ones: "Protocol Selected" becomes 0 and the names and passwords are emptied.
  Logons l;
  if (ftp) {
    l.primary_user = ControlAnsi(dialog, kPrimaryUser);
    l.primary_password.text = ControlAnsi(dialog, kPrimaryPassword);
    l.secondary_user = ControlAnsi(dialog, kSecondaryUser);
    l.secondary_password.text = ControlAnsi(dialog, kSecondaryPassword);
  }
  Key key;
  // The chain stops at the first write that fails; values written before it remain in the key.
  const bool ok = key.Create(kProtocolKey) && SetDword(key.h, "Protocol Selected", ftp ? 1 : 0) &&
                  SetText(key.h, "Primary UserName", l.primary_user) &&
                  WritePasswordValue(key.h, "Primary Password", l.primary_password.text) &&
                  SetText(key.h, "Secondary UserName", l.secondary_user) &&
                  WritePasswordValue(key.h, "Secondary Password", l.secondary_password.text);
  if (!ok) d.language->Show(text::kRegistryFailed, Box::kErrorModeless);
  EndDialog(dialog, IDOK);
}

// Messages that arrive before WM_INITDIALOG find no state yet, so `d` is tested before use. FALSE
// hands a message on to the default dialog handling.
INT_PTR CALLBACK ProtocolProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* d = reinterpret_cast<ProtocolDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // Stored before Start, because filling the controls can already send WM_COMMAND back to this
      // procedure.
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      Start(*reinterpret_cast<ProtocolDialog*>(lparam), dialog);
      return TRUE;
    case WM_COMMAND:
      if (!d) return FALSE;
      switch (LOWORD(wparam)) {
        case kSnmp:
        case kFtp:
          // Reads the state of the FTP button instead of the clicked id, so one line serves both
          // buttons.
          if (HIWORD(wparam) == BN_CLICKED) EnableLogons(dialog, IsDlgButtonChecked(dialog, kFtp) == BST_CHECKED);
          return TRUE;
        case IDOK: Ok(*d, dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kHelp: d->help = OpenHelp(*d->language, 0); return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY:
      // HH_CLOSE_ALL closes the help windows this program opened, not just the last one, so one
      // handle is enough to remember.
      if (d && d->help) HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// Returns nothing to the caller: the outcome is what Ok left in the registry. Without the language
// texts no dialog is shown.
void GetProtocolSettings() {
  Language language;
  if (!language.Loaded()) return;
  ProtocolDialog state;
  state.language = &language;
  DialogBoxParamW(ManagerInstance(), MAKEINTRESOURCEW(kProtocolTemplate), nullptr, ProtocolProc,
                  reinterpret_cast<LPARAM>(&state));
}

void GetDeviceSettings() {
  Language language;
  if (!language.Loaded()) return;
  // A window titled with either text means such a dialog is already open, so the user is warned
  // and no second one starts. A text that comes back empty is skipped, as it could not identify a
  // window.
  for (UINT title : {289u, 295u}) {
    const std::u16string t = plat::FromAnsi(language.Text(title));
    if (!t.empty() && FindWindowW(nullptr, t.c_str())) {
      language.Show(290, Box::kWarning);
      return;
    }
  }
  LoadedLibrary discovery(u"abdisc.dll");
  auto run = discovery.Get<std::int32_t (*)(std::int32_t)>("DoNetworkDiscovery");
  // A missing entry point and an answer of 0 end in the same error message; `run` is tested first
  // so that a null pointer is never called.
  if (!run || run(92) == 0) {
    const std::u16string message = plat::FromAnsi(language.Text(492));
    MessageBoxW(nullptr, message.c_str(), kFixedCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
}

}  // namespace abmanager
