// The store-to-box dialog.
#include "prnpages/store_to_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/handlers.h"
#include "prnpages/job_options.h"
#include "prnpages/page_states.h"
#include "win/winnls.h"

#include "window_text.h"

namespace {

constexpr int kPasswordEdit = 2232, kOk = 2233, kCancel = 2234, kPasswordLabel = 2235, kStoreLabel = 2236;
constexpr int kBoxCombo = 2237, kPrintCheck = 2238, kFolderLabel = 2239;
// Serves both as the edit's typing limit and as the one length, besides empty, at which
// OnPasswordChange leaves OK enabled.
constexpr int kBoxPasswordDigits = 5;
constexpr std::uint32_t kPrintAlsoBit = 1;

// DriverBlock points into the private devmode, so stepping back by the offset gives its start. The
// context and its DriverBlock must have been checked before.
PrivateDevmode BlockOf(UIContext* c) { return PrivateDevmode(c->DriverBlock - kDriverBlockOffset); }

using prnpages::DigitsOf;
using prnpages::WindowText;

// This text is the first entry of both box lists, and UpdatePasswordState recognises the public
// box by comparing with it.
std::u16string PublicBox(UIContext* c) { return ResourceText(c, kPublicBoxString); }

}  // namespace

// The buttons have ids of their own instead of IDOK and IDCANCEL, so their clicks have to be
// mapped here.
BEGIN_MESSAGE_MAP(CStoreToBoxDlg, CPageSubDialog)
ON_BN_CLICKED(kOk, &CStoreToBoxDlg::OnOkClicked)
ON_BN_CLICKED(kCancel, &CStoreToBoxDlg::OnCancelClicked)
ON_EN_CHANGE(kPasswordEdit, &CStoreToBoxDlg::OnPasswordChange)
ON_CBN_SELCHANGE(kBoxCombo, &CStoreToBoxDlg::OnBoxChange)
ON_MESSAGE(WM_SETCURSOR, &CStoreToBoxDlg::OnSetCursorMessage)
END_MESSAGE_MAP()

CStoreToBoxDlg::~CStoreToBoxDlg() {
  if (UIContext* c = Context(); c && c->Dialogs.StoreToBox == this) c->Dialogs.StoreToBox = nullptr;
}

// The order matters: the list is filled first, then the stored box is selected, and only then can
// the password state be worked out from that selection. The print check box comes last and depends
// on none of them.
BOOL CStoreToBoxDlg::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  UIContext* c = Context();
  if (!c || !c->DriverBlock) return FALSE;
  c->Dialogs.StoreToBox = this;
  HWND self = GetSafeHwnd();
  WCHAR title[256] = {};
  c->LoadString(4088, title, 256);
  ::SetWindowTextW(self, title);
  static constexpr struct {
    UINT string;
    int control;
  } kTexts[] = {{5083, kStoreLabel}, {5082, kFolderLabel}, {4093, kPasswordLabel},
                {4094, kPrintCheck}, {4272, kOk},          {4273, kCancel}};
  for (const auto& t : kTexts)
    if (::GetDlgItem(self, t.control)) c->SetDlgItemTextFromId(self, t.string, t.control);
  ::SendDlgItemMessageW(self, kPasswordEdit, EM_LIMITTEXT, kBoxPasswordDigits, 0);
  const bool snmp = c->DeviceInfo && c->DeviceInfo->info.SnmpEnabled != 0;
  // Without SNMP the device is not asked at all. If it is off or the device does not answer, the
  // list holds plain numbers instead.
  if (!snmp || !FillBoxListFromDevice()) {
    FillNumberedBoxList();
    ::SetDlgItemTextW(self, kPasswordEdit, u"");
  }
  busy_ = false;
  HWND combo = ::GetDlgItem(self, kBoxCombo);
  JobSettings* job = c->JobSettings.get();
  const std::u16string number = job ? FieldText(job->BoxNumber, std::size(job->BoxNumber)) : std::u16string();
  const std::u16string name = job ? AnsiFieldText(job->BoxName, sizeof job->BoxName) : std::u16string();
  if (!name.empty()) {
    // A named box has to match a whole entry, such as "007:Sales". The numbered list carries no
    // names, so there a named box falls back to the first entry and its password is not filled in.
    const std::u16string wanted = number + u":" + name;
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
      if (ComboItemText(combo, i) == wanted) found = i;
    ::SendMessageW(combo, CB_SETCURSEL, found < 0 ? 0 : found, 0);
    if (found >= 0)
      ::SetDlgItemTextW(self, kPasswordEdit, FieldText(job->BoxPassword, std::size(job->BoxPassword)).c_str());
  } else {
    SelectByNumber(number);
  }
  // Reads the combo's selection, so it must follow the selecting above. For the public box it also
  // empties the password edit.
  UpdatePasswordState();
  const PrivateDevmode block = BlockOf(c);
  HWND print = ::GetDlgItem(self, kPrintCheck);
  // While storing is on, print mode 1 ticks the box and 5 clears it. A disabled check box is also
  // ticked when OutputFlags holds the bit that OnOK saves for that case.
  if (block.StoreToBox() == 1) {
    if (block.PrintMode() == 1) ::SendMessageW(print, BM_SETCHECK, BST_CHECKED, 0);
    if (block.PrintMode() == 5) ::SendMessageW(print, BM_SETCHECK, BST_UNCHECKED, 0);
    if (!::IsWindowEnabled(print) && job && (job->OutputFlags & kPrintAlsoBit))
      ::SendMessageW(print, BM_SETCHECK, BST_CHECKED, 0);
  } else {
    ::SendMessageW(print, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  return TRUE;
}

// Uses the number as a position: "007" selects entry 7, which fits the numbered list with the
// public box at 0. An empty text, one with other characters, or one past the end selects entry 0.
// At most five digits are converted, so std::stoi can't overflow.
void CStoreToBoxDlg::SelectByNumber(const std::u16string& number) {
  HWND combo = ::GetDlgItem(GetSafeHwnd(), kBoxCombo);
  const std::u16string digits = DigitsOf(number);
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int index = 0;
  if (!digits.empty() && digits.size() <= 5 && digits == number) index = std::stoi(plat::ToUtf8(digits));
  ::SendMessageW(combo, CB_SETCURSEL, index < count ? index : 0, 0);
}

// Without this the default handling would bring back the arrow whenever the mouse moves during the
// device query. TRUE ends the processing of the message.
LRESULT CStoreToBoxDlg::OnSetCursorMessage(WPARAM, LPARAM) {
  if (!busy_) return Default();
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  return TRUE;
}

// Returns 1 when the device answered and the list was rebuilt. On 0 the combo has not been
// touched, and the caller fills in the numbered list.
int CStoreToBoxDlg::FillBoxListFromDevice() {
  UIContext* c = Context();
  std::vector<DeviceBox> boxes;
  if (!c) return 0;
  // The device may take a while: the wait cursor until it answered.
  busy_ = true;
  HCURSOR before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  const int read = ReadDeviceBoxes(c, &boxes);
  busy_ = false;
  ::SetCursor(before);
  if (!read) return 0;
  HWND combo = ::GetDlgItem(GetSafeHwnd(), kBoxCombo);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PublicBox(c).c_str()));
  // Entries take the form number, colon, name, which OnOK splits again at the first colon. A box
  // without a number can't be addressed and is left out.
  for (const DeviceBox& box : boxes)
    if (!box.number.empty())
      ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((box.number + u":" + box.name).c_str()));
  const JobSettings* job = c->JobSettings.get();
  SelectByNumber(job ? FieldText(job->BoxNumber, std::size(job->BoxNumber)) : std::u16string());
  UpdatePasswordState();
  return 1;
}

void CStoreToBoxDlg::FillNumberedBoxList() {
  UIContext* c = Context();
  if (!c) return;
  HWND combo = ::GetDlgItem(GetSafeHwnd(), kBoxCombo);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PublicBox(c).c_str()));
  // Three digits with leading zeros, "001" to "200". As the public box is entry 0, box i lands at
  // entry i in an unsorted combo, which SelectByNumber relies on.
  for (int i = 1; i <= 200; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    const std::u16string text = plat::FromUtf8(number);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void CStoreToBoxDlg::UpdatePasswordState() {
  UIContext* c = Context();
  if (!c) return;
  HWND self = GetSafeHwnd();
  HWND combo = ::GetDlgItem(self, kBoxCombo);
  const int selected = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // The public box is recognised by its text, not by its position. It takes no password, so the
  // edit is emptied and OK enabled, whatever was typed for another box before.
  const bool public_box = ComboItemText(combo, selected) == PublicBox(c);
  ::EnableWindow(::GetDlgItem(self, kPasswordLabel), !public_box);
  ::EnableWindow(::GetDlgItem(self, kPasswordEdit), !public_box);
  if (public_box) {
    ::EnableWindow(::GetDlgItem(self, kOk), TRUE);
    ::SetDlgItemTextW(self, kPasswordEdit, u"");
  }
}

// OK is available for an empty password or exactly five digits: "1234" disables it and "12345"
// enables it. Other characters are removed as they arrive, so "12a45" becomes "1245".
void CStoreToBoxDlg::OnPasswordChange() {
  HWND self = GetSafeHwnd();
  HWND edit = ::GetDlgItem(self, kPasswordEdit);
  const std::u16string typed = WindowText(edit);
  const std::u16string digits = DigitsOf(typed);
  if (digits != typed) ::SetWindowTextW(edit, digits.c_str());  // runs this handler again
  ::EnableWindow(::GetDlgItem(self, kOk), digits.empty() || digits.size() == kBoxPasswordDigits);
}

// Writes the choices twice, into the job settings and into the driver's block, which have to
// agree. If either is missing, the dialog ends as cancelled and nothing is written.
void CStoreToBoxDlg::OnOK() {
  UIContext* c = Context();
  JobSettings* job = c ? c->JobSettings.get() : nullptr;
  if (!c || !c->DriverBlock || !job) {
    EndDialog(IDCANCEL);
    return;
  }
  HWND self = GetSafeHwnd();
  const PrivateDevmode block = BlockOf(c);
  // Clearing first means that a disabled combo leaves no box number or name behind. The copy into
  // BoxName below also depends on it, since it writes no terminator.
  std::fill(std::begin(job->BoxNumber), std::end(job->BoxNumber), u'\0');
  std::fill(std::begin(job->BoxName), std::end(job->BoxName), '\0');
  block.BoxNumber().Clear();
  block.BoxName().Clear();
  HWND combo = ::GetDlgItem(self, kBoxCombo);
  if (::IsWindowEnabled(combo)) {
    const std::u16string text = ComboSelectedText(combo);
    SetField(c->BoxNameText, 256, text);
    std::u16string number = text;
    const std::size_t colon = text.find(u':');
    if (colon != std::u16string::npos) {
      // Device texts lost their control characters when the list was read.
      // Cut at a character's boundary: half a double-byte character would reach the device.
      const std::string name = plat::CutAtCharacter(
          CP_ACP, plat::ToAnsi(WithoutControlCharacters(text.substr(colon + 1))), sizeof job->BoxName - 1);
      // The name was cut to one byte less than the field, so the last zero from the fill above
      // remains as its end.
      std::copy(name.begin(), name.end(), job->BoxName);
      block.BoxName().Set(name, 67);
      if (colon != 0) number = text.substr(0, colon);
    }
    // "012:Sales" has become "012" by now. An entry without digits, such as a public box text in
    // plain words, leaves nothing and is stored as "000".
    number = DigitsOf(number);
    if (number.empty()) number = u"000";
    number.resize(std::min<std::size_t>(number.size(), 5));
    SetField(job->BoxNumber, std::size(job->BoxNumber), number);
    block.BoxNumber().Set(number, 5);
  }
  if (::IsWindowEnabled(::GetDlgItem(self, kPasswordEdit))) {
    std::u16string password = WindowText(::GetDlgItem(self, kPasswordEdit));
    SetField(job->BoxPassword, std::size(job->BoxPassword), password.substr(0, 9));
    std::fill(password.begin(), password.end(), u'\0');
  }
  HWND print = ::GetDlgItem(self, kPrintCheck);
  const bool ticked = ::SendMessageW(print, BM_GETCHECK, 0, 0) == BST_CHECKED;
  job->PrintMode = ticked ? 1 : 5;
  block.PrintMode() = job->PrintMode;
  // The bit records a tick on a disabled check box, from which OnInitDialog restores it. In every
  // other case it is cleared, so an old one can't linger.
  if (ticked && !::IsWindowEnabled(print)) job->OutputFlags |= kPrintAlsoBit;
  else job->OutputFlags &= ~kPrintAlsoBit;
  block.BoxPassword().Set(FieldText(job->BoxPassword, std::size(job->BoxPassword)), 9);
  block.StoreToBox() = 1;
  job->StoreToBox = 1;
  // Both notices come after the job and the block are complete, so whoever reacts to them finds
  // the new values.
  if (CPageTab* basic = PageTabOf(c, 0)) NotifyTabChanged(basic->GetSafeHwnd());
  NotifyPreviewOf(c);
  EndDialog(IDOK);
}

int CStoreToBoxDlg::VerifyBoxPassword() { return VerifyJobBoxPassword(Context()); }

void RegisterStoreToBox() {
  // The second call fetches its procedure by the template number registered here, so keep the two
  // in this order.
  RegisterSubDialog(kStoreToBoxTemplate, [](UIContext*) -> CPageSubDialog* { return new CStoreToBoxDlg(); });
  RegisterStoreToBoxDialogProc(SubDialogProc(kStoreToBoxTemplate));
}
