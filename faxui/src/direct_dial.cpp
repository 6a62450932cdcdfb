// The direct-dial dialog: one recipient typed by hand, a fax number (with sub-address and
// sender id) or an e-mail address, as the device check allows, added to the send page's list.
#include <algorithm>

#include "sheet.h"

namespace fax {

namespace {

// A fixed set of six characters, independent of locale; a no-break space, for one, is not trimmed.
bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\v' || ch == u'\f';
}

// A text of blanks alone is emptied by the first loop, so callers can use empty() to mean that
// nothing was typed.
std::u16string Trimmed(std::u16string s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && IsBlank(s[start])) ++start;
  return s.substr(start);
}

// True for an empty text, so callers that need content test for that separately.
bool OnlyOf(std::u16string_view s, std::u16string_view allowed) {
  return std::all_of(s.begin(), s.end(), [&](char16_t ch) { return allowed.find(ch) != std::u16string_view::npos; });
}

}  // namespace

// Blanks, "+" and "," are allowed because WriteRecipientLines later drops the first two and turns
// the comma into "-".
bool IsFaxNumberText(std::u16string_view s) { return OnlyOf(s, u"0123456789 #*+,-"); }
bool IsSubAddressText(std::u16string_view s) { return OnlyOf(s, u"0123456789 #*"); }

// Asks for exactly one "@" with text on both sides: "a@b" passes, "@b", "a@" and "a@b@c" do not.
// The refused characters include the angle brackets and semicolons that frame an address in the
// job header.
bool IsMailAddressText(std::u16string_view s) {
  if (s.find_first_of(u"()<>,;:\\\"[]") != std::u16string_view::npos) return false;
  const std::size_t at = s.find(u'@');
  return at != std::u16string_view::npos && at != 0 && at + 1 != s.size() && s.find(u'@', at + 1) == s.npos;
}

// Needed just to start the dialog. WM_INITDIALOG brings the sheet context, and once the window is
// subclassed the CDirectDialDlg object receives its messages.
INT_PTR DirectDialProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* c = reinterpret_cast<FaxSheetContext*>(lparam);
  SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  if (!c) return TRUE;
  // The context owns the object and keeps it, so opening the dialog again reuses it.
  if (!c->direct_dial) c->direct_dial = std::make_unique<CDirectDialDlg>(c);
  if (!c->direct_dial->SubclassWindow(dialog)) return TRUE;
  return c->direct_dial->Start();
}

// A window that outlived the object would otherwise go on calling into freed memory.
CDirectDialDlg::~CDirectDialDlg() {
  if (GetSafeHwnd()) UnsubclassWindow();
}

BOOL CDirectDialDlg::Start() {
  HWND d = GetSafeHwnd();
  ::SetWindowTextW(d, SheetString(context_, 1400).c_str());
  const struct {
    int control;
    UINT text;
  } texts[] = {{ids::kMailRadio, 1401}, {ids::kFaxRadio, 1402}, {ids::kSubLabel, 1403},
               {ids::kSidLabel, 1406},  {IDOK, 1613},           {IDCANCEL, 1408}};
  for (const auto& t : texts) ::SetDlgItemTextW(d, t.control, SheetString(context_, t.text).c_str());
  // Comes before the two flags are read, so that they reflect a check that was still due.
  if (context_->device_check_due) CheckFaxDevice(context_);
  const bool fax = context_->fax_allowed, mail = context_->mail_allowed;
  // With neither kind allowed there is nothing to enter: the user is told and the dialog closes
  // before its fields are set up.
  if (!fax && !mail) {
    ::MessageBoxW(d, SheetString(context_, 1614).c_str(), SheetString(context_, 1516).c_str(), MB_ICONWARNING | MB_OK);
    EndDialog(0);
    return TRUE;
  }
  ::CheckDlgButton(d, ids::kFaxRadio, fax ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(d, ids::kMailRadio, fax ? BST_UNCHECKED : BST_CHECKED);
  ::EnableWindow(::GetDlgItem(d, ids::kFaxRadio), fax ? TRUE : FALSE);
  ::EnableWindow(::GetDlgItem(d, ids::kMailRadio), mail ? TRUE : FALSE);
  // Fax wins when both kinds are allowed; the edit fields must agree with the radio button checked
  // above.
  ChooseMail(!fax);
  // The limits match the cuts WriteRecipientLines makes: 192 for mail, 128 for the number, 20 for
  // sub-address and sender id.
  const struct {
    int control;
    int limit;
  } limits[] = {{ids::kMailEdit, 192}, {ids::kFaxEdit, 128}, {ids::kSubEdit, 20}, {ids::kSidEdit, 20}};
  for (const auto& l : limits) {
    ::SendDlgItemMessageW(d, l.control, EM_LIMITTEXT, static_cast<WPARAM>(l.limit), 0);
    ::SetDlgItemTextW(d, l.control, u"");
  }
  return TRUE;
}

// Enables one group of fields and disables the other, so the user can type only into the fields
// OnOkButton will read.
void CDirectDialDlg::ChooseMail(bool mail) {
  HWND d = GetSafeHwnd();
  ::EnableWindow(::GetDlgItem(d, ids::kMailEdit), mail ? TRUE : FALSE);
  for (int id : {ids::kFaxEdit, ids::kSubEdit, ids::kSidEdit, ids::kSubLabel, ids::kSidLabel})
    ::EnableWindow(::GetDlgItem(d, id), mail ? FALSE : TRUE);
}

// Selects the whole text, so typing replaces the refused entry. Called after Warn, because the
// message box takes the focus while it is open.
void CDirectDialDlg::Select(int control) {
  HWND edit = ::GetDlgItem(GetSafeHwnd(), control);
  ::SetFocus(edit);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void CDirectDialDlg::Warn(UINT text) {
  ::MessageBoxW(GetSafeHwnd(), SheetString(context_, text).c_str(), SheetString(context_, 1505).c_str(),
                MB_ICONWARNING | MB_OK);
}

// Every refusal returns with the dialog still open; it closes only after a recipient was added.
// The trimmed texts are written back first, so what the user sees is what was tested.
void CDirectDialDlg::OnOkButton() {
  HWND d = GetSafeHwnd();
  const std::u16string sub_label = SheetString(context_, 1532, 20), sid_label = SheetString(context_, 1533, 20);
  CFaxSendPage* page = context_->send_page.get();
  if (!page || !page->GetSafeHwnd()) return;
  if (::IsDlgButtonChecked(d, ids::kFaxRadio) == BST_CHECKED) {
    const std::u16string number = Trimmed(WindowText(::GetDlgItem(d, ids::kFaxEdit)));
    const std::u16string sub = Trimmed(WindowText(::GetDlgItem(d, ids::kSubEdit)));
    const std::u16string sid = Trimmed(WindowText(::GetDlgItem(d, ids::kSidEdit)));
    ::SetDlgItemTextW(d, ids::kFaxEdit, number.c_str());
    ::SetDlgItemTextW(d, ids::kSubEdit, sub.c_str());
    ::SetDlgItemTextW(d, ids::kSidEdit, sid.c_str());
    const bool sub_bad = !sub.empty() && !IsSubAddressText(sub);
    const bool sid_bad = !sid.empty() && !IsSubAddressText(sid);
    // A missing number gets no message, just the focus, unless the sub-address or sender id is
    // wrong; that is reported first.
    if (number.empty()) {
      if (sub_bad) {
        Warn(1509);
        Select(ids::kSubEdit);
      } else if (sid_bad) {
        Warn(1508);
        Select(ids::kSidEdit);
      } else {
        ::SetFocus(::GetDlgItem(d, ids::kFaxEdit));
      }
      return;
    }
    if (!IsFaxNumberText(number)) {
      Warn(1507);
      Select(ids::kFaxEdit);
      return;
    }
    if (sub_bad) {
      Warn(1509);
      Select(ids::kSubEdit);
      return;
    }
    if (sid_bad) {
      Warn(1508);
      Select(ids::kSidEdit);
      return;
    }
    // The list text is made before the entry is moved away. List line and recipient are added
    // together, in the same order, so the two lists stay in step.
    auto entry = MakeFaxEntry(u"", number, sub, sid, 0);
    page->AddListText(FaxListText(*entry, sub_label, sid_label, false));
    AppendRecipient(*context_->working, std::move(entry), nullptr);
  } else {
    const std::u16string address = Trimmed(WindowText(::GetDlgItem(d, ids::kMailEdit)));
    ::SetDlgItemTextW(d, ids::kMailEdit, address.c_str());
    if (address.empty()) {
      ::SetFocus(::GetDlgItem(d, ids::kMailEdit));
      return;
    }
    if (!IsMailAddressText(address)) {
      Warn(1510);
      Select(ids::kMailEdit);
      return;
    }
    auto entry = MakeMailEntry(u"", address, 0);
    page->AddListText(MailListText(*entry));
    AppendRecipient(*context_->working, nullptr, std::move(entry));
  }
  // Runs after the addition, so the new recipient is counted.
  page->ApplyRecipientLimit();
  EndDialog(IDOK);
}

BOOL CDirectDialDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam), code = HIWORD(wparam);
  switch (id) {
    case ids::kMailRadio:
    case ids::kFaxRadio:
      // Other notifications from the radio buttons are swallowed without effect.
      if (code == BN_CLICKED) {
        ::CheckRadioButton(GetSafeHwnd(), ids::kMailRadio, ids::kFaxRadio, id);
        ChooseMail(id == ids::kMailRadio);
      }
      return TRUE;
    case IDOK: OnOkButton(); return TRUE;
    case IDCANCEL: EndDialog(IDCANCEL); return TRUE;
    default: return CDialog::OnCommand(wparam, lparam);
  }
}

}  // namespace fax
