// The Twin Color dialog: one colour for the printed parts of a document, kept as its list
// position in the device mode.
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnpages/basic_tab.h"

namespace {

constexpr int kPrompt = 1018, kColorLabel = 1019, kColorList = 1020;
constexpr UINT kTitle = 5187, kPromptText = 5078, kColorText = 5079, kOkText = 4272, kCancelText = 4273;
// The one other notification code the dialog passes on to the default processing.
constexpr int kPassedOnCode = 16;

// The stored position when it names a colour of the table, else the first colour.
int OpeningPosition(const UIContext* c) {
  const int stored = c->DriverBlock ? PrivateDevmode(c->DriverBlock - kDriverBlockOffset).TwinColor() : 0;
  return stored >= 0 && stored < static_cast<int>(std::size(kTwinColorTable)) ? stored : 0;
}

}  // namespace

void CPdTwinColorDlg::DoDataExchange(CDataExchange* dx) {
  CPageSubDialog::DoDataExchange(dx);
  if (::GetDlgItem(GetSafeHwnd(), kColorList)) DDX_Control(dx, kColorList, picker_);
}

BOOL CPdTwinColorDlg::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  HWND self = GetSafeHwnd();
  UIContext* c = GetDlgUIContext(self);
  if (!c) return FALSE;
  c->SetDlgItemTextFromId(self, kPromptText, kPrompt);
  c->SetDlgItemTextFromId(self, kColorText, kColorLabel);
  c->SetDlgItemTextFromId(self, kCancelText, IDCANCEL);
  c->SetDlgItemTextFromId(self, kOkText, IDOK);
  WCHAR text[256] = {};
  LoadResourceString(text, kTitle, nullptr, c);
  ::SetWindowTextW(self, text);
  if (!picker_.GetSafeHwnd()) return TRUE;
  for (const TwinColorEntry& e : kTwinColorTable) {
    WCHAR name[256] = {};
    LoadResourceString(name, e.name, nullptr, c);
    picker_.AddColor(std::u16string(plat::U16View(name)), e.colour);
  }
  picker_.SetCurSel(OpeningPosition(c));
  return TRUE;
}

void CPdTwinColorDlg::OnOK() {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  const int chosen = picker_.GetSafeHwnd() ? picker_.GetCurSel() : CB_ERR;
  // Without a choice the stored colour stays; the combo box's error value is no position.
  if (c && c->DriverBlock && chosen >= 0)
    PrivateDevmode(c->DriverBlock - kDriverBlockOffset).TwinColor() = static_cast<std::int16_t>(chosen);
  CPageSubDialog::OnOK();
}

BOOL CPdTwinColorDlg::OnCommand(WPARAM wparam, LPARAM) {
  switch (HIWORD(wparam)) {
    case BN_CLICKED:
      if (LOWORD(wparam) == IDOK) OnOK();
      else if (LOWORD(wparam) == IDCANCEL) OnCancel();
      Default();
      break;
    case kPassedOnCode: Default(); break;
    default: break;
  }
  return TRUE;
}
