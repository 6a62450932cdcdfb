// The PostScript Settings and Version dialogs.
#include "prnpages/others_dialogs.h"

#include "prnpages/others_tab.h"
#include "prnpages/page_states.h"

namespace {

// Runs the PostScript Settings dialog, which edits engine states, and the Version dialog, which
// only shows texts. The first saves the states when it opens, so OK can keep the edits and Cancel
// can put the old values back. The second fills its controls from a table of string numbers and
// then adds the model's id texts. RegisterOthersDialogs makes both available by template number.
constexpr int kVersionText = 18577, kThirdIdText = 19829, kSecondIdText = 19830, kHiddenNotice = 18686;

// Texts of the Version dialog in the order they are set: control and string.
constexpr struct {
  int control;
  UINT string;
} kVersionTexts[] = {{18520, 4392}, {18576, 4399}, {18578, 9999}, {19759, 4393}, {19760, 4395}, {18579, 4423},
                     {18687, 4510}, {18686, 4509}, {1, 4272},     {19758, 5316}, {18577, 5324}};

// Moves both ends inwards, so two spaces, "ab" and one space give "ab". On blank text the ends
// meet and the result is empty.
std::u16string Trimmed(const std::u16string& text) {
  const auto blank = [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

void SetTitle(HWND dialog, UIContext* c, UINT id) {
  WCHAR title[256] = {};
  LoadResourceString(title, id, nullptr, c);
  ::SetWindowTextW(dialog, title);
}

// SS_RIGHT is added to the present style bits to keep the others, and before the text is set, so
// the text is drawn with the new alignment.
void RightAligned(HWND dialog, int control, const std::u16string& text) {
  HWND item = ::GetDlgItem(dialog, control);
  if (!item) return;
  ::SetWindowLongPtrW(item, GWL_STYLE, ::GetWindowLongPtrW(item, GWL_STYLE) | SS_RIGHT);
  ::SetWindowTextW(item, text.c_str());
}

}  // namespace

CPSSettingsDlg::CPSSettingsDlg() : CPageSubDialog(kPSSettingsTemplate) {}

BOOL CPSSettingsDlg::OnInitDialog() {
  UIContext* c = Context();
  if (!c) return FALSE;
  CPageSubDialog::OnInitDialog();
  // Saved before the observers are attached, so Cancel returns to the values from before any edit
  // in this dialog.
  SaveTabStates();
  AttachTabObservers(c, kPSSettingsTemplate, GetSafeHwnd());
  SetTitle(GetSafeHwnd(), c, 4329);
  c->SetDlgItemTextFromId(GetSafeHwnd(), 4273, IDCANCEL);
  c->SetDlgItemTextFromId(GetSafeHwnd(), 4272, IDOK);
  return TRUE;
}

void CPSSettingsDlg::OnOK() {
  UIContext* c = Context();
  SaveHandlerPage(c, kPSSettingsTemplate);
  // Tab 5 is told after the page has been saved and before the dialog closes.
  if (CPageTab* others = PageTabOf(c, 5)) NotifyTabChanged(others->GetSafeHwnd());
  CPageSubDialog::OnOK();
}

void CPSSettingsDlg::OnCancel() {
  RestoreStates();
  // Must follow RestoreStates, so that the restored values are passed on and not the abandoned
  // edits.
  PropagatePage(Context(), kPSSettingsTemplate);
  CPageSubDialog::OnCancel();
}

CVersionDlg::CVersionDlg() : CPageSubDialog(kVersionTemplate) {}

BOOL CVersionDlg::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  UIContext* c = Context();
  if (!c) return FALSE;
  HWND self = GetSafeHwnd();
  ::ShowWindow(::GetDlgItem(self, kHiddenNotice), SW_HIDE);
  SetTitle(self, c, 5589);
  for (const auto& t : kVersionTexts) c->SetDlgItemTextFromId(self, t.string, t.control);
  // Must follow the loop, because it appends to the version text that the loop sets.
  ShowModelDataVersion();
  return TRUE;
}

void CVersionDlg::ShowModelDataVersion() {
  UIContext* c = Context();
  if (!c) return;
  HWND self = GetSafeHwnd();
  const std::u16string third = ModelIdText(c, 2);
  // Trimming serves only this test; the id is shown below as it was read.
  if (!Trimmed(third).empty()) {
    WCHAR text[260] = {};
    ::GetDlgItemTextW(self, kVersionText, text, 256);
    ::SetDlgItemTextW(self, kVersionText, (std::u16string(text) + u"  c").c_str());
  }
  RightAligned(self, kThirdIdText, third);
  RightAligned(self, kSecondIdText, ModelIdText(c, 1));
}

void RegisterOthersDialogs() {
  RegisterSubDialog(kPSSettingsTemplate, [](UIContext*) -> CPageSubDialog* { return new CPSSettingsDlg(); });
  RegisterSubDialog(kVersionTemplate, [](UIContext*) -> CPageSubDialog* { return new CVersionDlg(); });
}
