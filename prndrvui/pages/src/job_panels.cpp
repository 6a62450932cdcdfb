// The print-job panel and the private-print password dialog.
#include "prnpages/job_panels.h"

#include <algorithm>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/handlers.h"
#include "prnpages/job_options.h"
#include "prnpages/page_states.h"

#include "window_text.h"

namespace {

// Runs the panel where the print mode is chosen and the dialog that asks for the private print
// password. The panel enters itself in the context while it exists, takes out modes the device
// doesn't offer, and attaches its observers again when the combo has lost its own. The dialog
// fills its edit box from the private devmode, filters what is typed and writes the password back
// on OK. RegisterJobPanels ties both classes to their template numbers.
constexpr int kPasswordEdit = 18681, kPasswordOk = 18682, kPasswordCancel = 18683;
constexpr int kPasswordPrompt = 18684, kPasswordLabel = 18685;
// Counts characters without a terminator. At two bytes each they fill kPasswordBytes exactly (63 *
// 2 = 126), so the two constants must change together.
constexpr int kPasswordMaxChars = 63;
constexpr std::size_t kPasswordBytes = 126;

// The device's box flag (DeviceInfo offset 20): 1 when its box storage answered as available.
bool HasBoxStorage(const UIContext* c) { return c && c->DeviceInfo && c->DeviceInfo->info.BoxStorage != 0; }

using prnpages::WindowText;

}  // namespace

// Keeps '!' to '~', so spaces and characters outside ASCII go. last_removed gets the place in the
// kept text where the last removal happened, or -1 for none: "ab cd" gives "abcd" and 2, which is
// where the caret belongs.
std::u16string PrintablePassword(std::u16string_view typed, int* last_removed) {
  std::u16string kept;
  int removed_at = -1;
  for (char16_t ch : typed) {
    if (ch >= u'!' && ch <= u'~') kept.push_back(ch);
    else removed_at = static_cast<int>(kept.size());
  }
  if (last_removed) *last_removed = removed_at;
  return kept;
}

// ---- the panel

CPrintJobPanel::~CPrintJobPanel() {
  // Clears the entry only if it still points to this panel, so destroying an old panel doesn't
  // wipe out a newer one's entry.
  if (UIContext* c = Context(); c && c->Dialogs.PrintJob == this) c->Dialogs.PrintJob = nullptr;
}

BOOL CPrintJobPanel::OnInitDialog() {
  // A repeated call stops here, so the base setup and the removal of modes run once per panel.
  if (initialised_) return TRUE;
  CPagePanel::OnInitDialog();
  initialised_ = true;
  UIContext* c = Context();
  if (!c) return TRUE;
  c->Dialogs.PrintJob = this;
  // Mode 5 goes when the device reports no box storage. The device options applied next can only
  // remove more modes, so they don't undo this.
  if (!HasBoxStorage(c)) RemovePrintMode(c->Mediator, 5);
  ::ApplyPrintModeAvailability(c);
  return TRUE;
}

LRESULT CPrintJobPanel::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // A background erase serves as the sign that the panel is being redrawn, and the preview is told
  // before the base class handles the message.
  if (message == WM_ERASEBKGND) NotifyPreviewOf(Context());
  return CPagePanel::WindowProc(message, wparam, lparam);
}

BOOL CPrintJobPanel::OnCommand(WPARAM wparam, LPARAM lparam) {
  UIContext* c = Context();
  HWND combo = ::GetDlgItem(GetSafeHwnd(), kPrintModeControl);
  if (c && combo && ObserverWindow(c, kPrintModeControl) != combo) {
    // Attaching the observers puts the stored states into the controls and would overwrite the
    // user's new choice. The choice is therefore read first and selected again afterwards, but
    // only when this command reports a selection change.
    const LRESULT chosen = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    AttachTabObservers(c, kPrintJobPanelTemplate, GetSafeHwnd());  // shows the stored states
    if (LOWORD(wparam) == kPrintModeControl && HIWORD(wparam) == CBN_SELCHANGE)
      ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  }
  // Runs last, so the base class handles the command with the observers attached and the user's
  // choice back in the combo.
  return CPagePanel::OnCommand(wparam, lparam);
}

void CPrintJobPanel::ApplyPrintModeAvailability() { ::ApplyPrintModeAvailability(Context()); }

void CPrintJobPanel::OpenPrivatePrintPassword() {
  if (UIContext* c = Context()) RunSubDialog(kPasswordTemplate, ::GetParent(GetSafeHwnd()), c);
}

// The unnamed handle is ignored; the printer is taken from the context.
int CPrintJobPanel::PickScheduleTime(WCHAR* display, WCHAR* stamp, HANDLE) {
  return ::PickScheduleTime(Context(), display, stamp);
}

// ---- the password dialog

BEGIN_MESSAGE_MAP(CPrivatePrintPasswordDlg, CPageSubDialog)
ON_EN_CHANGE(kPasswordEdit, &CPrivatePrintPasswordDlg::OnPasswordChange)
ON_BN_CLICKED(kPasswordOk, &CPrivatePrintPasswordDlg::OnOkClicked)
ON_BN_CLICKED(kPasswordCancel, &CPrivatePrintPasswordDlg::OnCancelClicked)
END_MESSAGE_MAP()

BOOL CPrivatePrintPasswordDlg::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  UIContext* c = Context();
  if (!c) return TRUE;
  HWND self = GetSafeHwnd();
  std::u16string stored;
  if (c->PrivateDevmode) stored = PrivateDevmode(c->PrivateDevmode).PrivatePassword().Get();
  // EM_LIMITTEXT restricts only what the user types, not text set by the program, so the stored
  // password is cut to 63 characters here.
  stored.resize(std::min<std::size_t>(stored.size(), kPasswordMaxChars));
  ::SendDlgItemMessageW(self, kPasswordEdit, EM_LIMITTEXT, kPasswordMaxChars, 0);
  ::SetDlgItemTextW(self, kPasswordEdit, stored.c_str());
  // Overwrites the local copy once the edit box has the text.
  std::fill(stored.begin(), stored.end(), u'\0');
  WCHAR title[256] = {};
  c->LoadString(4507, title, 256);
  ::SetWindowTextW(self, title);
  c->SetDlgItemTextFromId(self, 4093, kPasswordLabel);
  c->SetDlgItemTextFromId(self, 4508, kPasswordPrompt);
  c->SetDlgItemTextFromId(self, 4272, kPasswordOk);
  c->SetDlgItemTextFromId(self, 4463, kPasswordCancel);
  ::EnableWindow(::GetDlgItem(self, kPasswordOk), ::GetWindowTextLengthW(::GetDlgItem(self, kPasswordEdit)) > 0);
  ::EnableWindow(::GetDlgItem(self, kPasswordCancel), TRUE);
  return TRUE;
}

// Filters after each change, so pasted text is covered too. The box is rewritten only when
// something was removed, which ends the recursion: the second pass finds nothing to remove. OK is
// enabled only while some text is left.
void CPrivatePrintPasswordDlg::OnPasswordChange() {
  HWND self = GetSafeHwnd();
  HWND edit = ::GetDlgItem(self, kPasswordEdit);
  std::u16string typed = WindowText(edit);
  int at = -1;
  std::u16string kept = PrintablePassword(typed, &at);
  if (at >= 0) {
    // Setting the text raises this handler again, with nothing more to take out.
    ::SetWindowTextW(edit, kept.c_str());
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(at), at);
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  }
  ::EnableWindow(::GetDlgItem(self, kPasswordOk), !kept.empty());
  // Both local copies are overwritten before their memory is released.
  std::fill(typed.begin(), typed.end(), u'\0');
  std::fill(kept.begin(), kept.end(), u'\0');
}

void CPrivatePrintPasswordDlg::OnOK() {
  UIContext* c = Context();
  HWND self = GetSafeHwnd();
  std::u16string text = WindowText(::GetDlgItem(self, kPasswordEdit));
  if (text.empty()) return;  // OK needs a password
  // Keeps the text within the 63 characters that the devmode field is given below.
  text.resize(std::min<std::size_t>(text.size(), kPasswordMaxChars));
  if (c && c->PrivateDevmode) {
    // The whole field is zeroed, so a 63-character password is ended by the zeros after it.
    static_assert(kPasswordBytes == kPasswordMaxChars * 2);
    PrivateDevmode(c->PrivateDevmode).PrivatePassword().Set(text, kPasswordMaxChars);
  }
  std::fill(text.begin(), text.end(), u'\0');
  if (c) {
    // Tab 0 is told only after the password has been stored, so a refresh finds the new value.
    if (CPageTab* basic = PageTabOf(c, 0)) NotifyTabChanged(basic->GetSafeHwnd());
  }
  EndDialog(IDOK);
}

void RegisterJobPanels() {
  RegisterPanelCreator(kPrintJobPanelTemplate,
                       [](WORD t, UIContext* c) -> CPagePanel* { return new CPrintJobPanel(t, c); });
  RegisterSubDialog(kPasswordTemplate, [](UIContext*) -> CPageSubDialog* { return new CPrivatePrintPasswordDlg(); });
  // The job start asks for a missing password with the same dialog.
  RegisterPrivatePasswordDialogProc(SubDialogProc(kPasswordTemplate));
}
