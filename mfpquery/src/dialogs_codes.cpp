// The code and number dialogs: department code, box password, document number; the library's
// messages.
#include <cstring>

#include "dialogs.h"
#include "mfpquery/address.h"
#include "mfpquery/options.h"
#include "plat/codepage.h"
#include "res/resource.h"

namespace mfpq {

// Asks for short numeric codes in small modal dialogs, and supplies the text and message helpers
// that the other dialogs use too. While the user types, a change handler decides whether OK is
// available; an accepted OK copies the field into a string member, which the calling function
// converts to ANSI and hands back. A cancelled dialog leaves the caller's text as it was. The
// functions that open a dialog here switch the module state first, so that resources are looked up
// in this library and not in the host program.
const char16_t kBoxCaption[] = u"PELVANE QUORELLE412-626";

// A string that cannot be loaded comes back empty and raises no error; a caller that must know has
// to test for emptiness.
CString LoadText(UINT id) {
  CString s;
  if (!s.LoadString(id)) s.Empty();
  return s;
}

void ShowMessage(const char16_t* text, const char16_t* caption) { ::MessageBoxW(nullptr, text, caption, MB_OK); }

void ShowDeviceConnectError() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ShowMessage(LoadText(IDS_CONNECT_ERROR), LoadText(IDS_ERROR));
}

std::string Ansi(const CString& text) { return plat::ToAnsi(text.str()); }
// A null pointer counts as an empty text, so optional C strings can be passed straight in.
CString Wide(const char* text) { return CString(plat::FromAnsi(text ? text : "")); }

// ---------------------------------------------------------------- department code

BEGIN_MESSAGE_MAP(CDeptCode, CDialog)
ON_EN_CHANGE(IDC_DEPT_CODE, &CDeptCode::OnCodeChange)
END_MESSAGE_MAP()

CDeptCode::CDeptCode(const char* code, CWnd* parent) : CDialog(IDD_DEPT_CODE, parent), m_strCode(Wide(code)) {}

void CDeptCode::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_DEPT_CODE, m_strCode);
  DDV_MaxChars(pDX, m_strCode, 5);
  DDX_Control(pDX, IDC_DEPT_CODE, m_edCode);
}

BOOL CDeptCode::OnInitDialog() {
  CDialog::OnInitDialog();
  // Sets the state of OK for the starting code, before the user has typed anything.
  OnCodeChange();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowText(LoadText(IDS_DEPT_TITLE));
  SetDlgItemText(IDC_DEPT_PROMPT, LoadText(IDS_DEPT_PROMPT));
  SetDlgItemText(IDC_DEPT_LABEL, LoadText(IDS_DEPT_LABEL));
  SetDlgItemText(IDOK, LoadText(IDS_DEPT_OK));
  SetDlgItemText(IDCANCEL, LoadText(IDS_DEPT_CANCEL));
  return TRUE;
}

// OK needs at least five characters in what DigitsOnly returns. If that result is shorter than the
// field, the field is rewritten, which raises the change notification again; the second pass finds
// equal lengths and stops there.
void CDeptCode::OnCodeChange() {
  CString text;
  m_edCode.GetWindowText(text);
  const std::u16string digits = DigitsOnly(text.str());
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(digits.size() >= 5);
  if (digits.size() != static_cast<std::size_t>(text.GetLength())) m_edCode.SetWindowText(digits.c_str());
}

void CDeptCode::OnOK() {
  CString text;
  m_edCode.GetWindowText(text);
  // Five zeros are refused without a message: the field gets the focus with its text selected, and
  // the dialog stays open.
  if (text.str() == u"00000") {
    GotoDlgCtrl(&m_edCode);
    m_edCode.SetSel(0, -1);
    return;
  }
  CDialog::OnOK();
}

// Opens with the code already in the buffer. Returns 1 after OK, and 0 for a null buffer or a
// cancel, with the buffer untouched.
int ValidateDepartmentCode(char* code) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!code) return 0;
  CDeptCode dialog(code, nullptr);
  if (dialog.DoModal() != IDOK) return 0;
  // At most five digits and the terminator: the caller's buffer holds six bytes.
  const std::string confirmed = Ansi(dialog.m_strCode).substr(0, 5);
  std::memcpy(code, confirmed.c_str(), confirmed.size() + 1);
  return 1;
}

// ---------------------------------------------------------------- box password

BEGIN_MESSAGE_MAP(BoxPassword, CDialog)
ON_EN_CHANGE(IDC_BOX_PASSWORD, &BoxPassword::OnPasswordChange)
END_MESSAGE_MAP()

BoxPassword::BoxPassword(CWnd* parent, const char* password)
    : CDialog(IDD_BOX_PASSWORD, parent), m_strPassword(Wide(password)) {}

void BoxPassword::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_BOX_PASSWORD, m_strPassword);
  DDV_MaxChars(pDX, m_strPassword, 5);
}

BOOL BoxPassword::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(LoadText(IDS_BOX_TITLE));
  SetDlgItemText(IDC_BOX_PROMPT, LoadText(IDS_BOX_PROMPT));
  SetDlgItemText(IDC_BOX_LABEL, LoadText(IDS_BOX_LABEL));
  SetDlgItemText(IDOK, LoadText(IDS_BOX_OK));
  SetDlgItemText(IDCANCEL, LoadText(IDS_BOX_CANCEL));
  return TRUE;
}

void BoxPassword::OnPasswordChange() {
  CString text;
  GetDlgItemText(IDC_BOX_PASSWORD, text);
  // Only the length of the text decides here, not its characters.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(BoxPasswordOkEnabled(static_cast<std::size_t>(text.GetLength())));
}

// Writes to entered only after OK, so on false it keeps its old value; the pointer must not be
// null.
bool DialogUi::AskBoxPassword(const std::string& current, std::string* entered) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  BoxPassword dialog(nullptr, current.c_str());
  if (dialog.DoModal() != IDOK) return false;
  *entered = Ansi(dialog.m_strPassword);
  return true;
}

// ---------------------------------------------------------------- document number

BEGIN_MESSAGE_MAP(CValidateDIN, CDialog)
ON_EN_CHANGE(IDC_DIN, &CValidateDIN::OnDinChange)
END_MESSAGE_MAP()

CValidateDIN::CValidateDIN() : CDialog(IDD_VALIDATE_DIN, nullptr) {}

void CValidateDIN::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_DIN, m_strDin);
  DDV_MaxChars(pDX, m_strDin, 5);
}

BOOL CValidateDIN::OnInitDialog() {
  CDialog::OnInitDialog();
  // OK starts disabled whatever the starting number, until a change leaves five leading digits.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
  return TRUE;
}

// Returning TRUE swallows the message. One range check serves key and character messages alike,
// because the virtual key codes of the main digit keys equal their characters. Keys typed in the
// edit field carry that field's window handle and pass; OnDinChange deals with them.
BOOL CValidateDIN::PreTranslateMessage(MSG* pMsg) {
  // Keys that reach the dialog window itself pass only when they are digits.
  if (pMsg->hwnd == m_hWnd && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR || pMsg->message == WM_KEYUP) &&
      (pMsg->wParam < '0' || pMsg->wParam > '9'))
    return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CValidateDIN::OnDinChange() {
  UpdateData(TRUE);
  const std::u16string cut = LeadingDigits(m_strDin.str());
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(cut.size() == 5);
  // Writing the shortened text back raises this notification once more, and the lengths then
  // agree.
  if (cut.size() != static_cast<std::size_t>(m_strDin.GetLength())) {
    m_strDin = cut;
    SetDlgItemText(IDC_DIN, m_strDin);
  }
}

// Checks the number again instead of relying on the state of OK; a bad one brings a message and
// leaves the dialog open.
void CValidateDIN::OnOK() {
  UpdateData(TRUE);
  if (m_strDin.GetLength() == 5 && LeadingDigits(m_strDin.str()).size() == 5) {
    UpdateData(FALSE);
    CDialog::OnOK();
    return;
  }
  ShowMessage(LoadText(IDS_INVALID_DIN), kBoxCaption);
}

}  // namespace mfpq
