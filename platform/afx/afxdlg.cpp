// CDialog (modal over DialogBoxParamW, modeless over CreateDialogParamW), data exchange and
// the standard control wrappers.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "afx/afxwin.h"
#include "plat/unicode.h"

// Ties dialog objects to native dialog windows and moves data between controls and variables.
// DoModal and Create leave the object in a thread-local slot, and the first message to reach
// AfxDlgProc binds it to the new window, in time for OnInitDialog. UpdateData runs DoDataExchange
// in one direction: DDX functions find a control and convert its value, DDV functions check the
// value, and a failure unwinds as a CUserException to UpdateData. The rest creates the standard
// controls, hands owner-draw messages to their methods and reads list texts and selections.
HWND AfxSetLockoutWindow_(HWND hwnd);

namespace {
// The dialog object whose window DoModal/Create is making on this thread.
thread_local CDialog* t_dlg_init = nullptr;

// Binds the object first and swaps the window procedure last, so AfxWndProc finds the object from
// its first message on. The old procedure is kept as m_pfnSuper; if it is AfxWndProc already,
// storing it would make the window call itself.
void TakeOver(CDialog* d, HWND h) {
  if (d->Attach(h)) {
    d->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc) d->m_pfnSuper = old;
  }
}
}  // namespace

// Used by the property pages: the object takes a dialog made by someone else's procedure.
void AfxTakeOverDialog_(CDialog* d, HWND h) { TakeOver(d, h); }

INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(hWnd);
  if (!w && t_dlg_init) {
    // The first message the dialog procedure sees: from now on the object sees them first.
    CDialog* d = t_dlg_init;
    // Emptied before the takeover, so that another dialog made while this one initialises can't
    // claim the same object.
    t_dlg_init = nullptr;
    TakeOver(d, hWnd);
    w = d;
  }
  if (message == WM_INITDIALOG) {
    CDialog* d = DYNAMIC_DOWNCAST(CDialog, w);
    // The result of OnInitDialog goes back to the dialog manager: TRUE lets it set the default
    // focus, FALSE means the handler has set it.
    return d ? d->OnInitDialog() : TRUE;
  }
  // FALSE leaves the message to the dialog manager's default handling; the object has had its turn
  // through AfxWndProc.
  return FALSE;
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(const char16_t* lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

// Without an explicit parent the main window owns the dialog, unless the dialog is itself the main
// window and would become its own parent.
HWND CDialog::ParentHwnd() const {
  if (m_pParentWnd) return m_pParentWnd->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  return main && main != this ? main->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal() {
  // An object can hold one window at a time, so a second DoModal while the first is open returns
  // -1, as does a missing template.
  if (m_hWnd || !m_lpszTemplateName) return -1;
  CDialog* prev = t_dlg_init;
  t_dlg_init = this;
  // PreTranslateMessage reads this flag: the modal loop handles dialog keys itself.
  modal_ = true;
  const INT_PTR r = ::DialogBoxParamW(AfxGetResourceHandle(), m_lpszTemplateName, ParentHwnd(), &AfxDlgProc,
                                      reinterpret_cast<LPARAM>(this));
  modal_ = false;
  // The slot still holds this object only if no message claimed it, as when creation fails. Left
  // there, it would bind the next dialog on this thread to the wrong object.
  if (t_dlg_init == this) t_dlg_init = prev;
  // The window is gone: WM_NCDESTROY detached it; a window left over is let go too.
  if (m_hWnd) UnsubclassWindow();
  return r;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd); }

BOOL CDialog::Create(const char16_t* lpszTemplateName, CWnd* pParentWnd) {
  if (m_hWnd || !lpszTemplateName) return FALSE;
  m_lpszTemplateName = lpszTemplateName;
  // A numeric template ID doubles as the help ID, unless one is already set.
  if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp) m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
  if (pParentWnd) m_pParentWnd = pParentWnd;
  CDialog* prev = t_dlg_init;
  t_dlg_init = this;
  HWND h = ::CreateDialogParamW(AfxGetResourceHandle(), lpszTemplateName, ParentHwnd(), &AfxDlgProc,
                                reinterpret_cast<LPARAM>(this));
  if (t_dlg_init == this) t_dlg_init = prev;
  if (!h) {
    // Creation can fail after the first message has bound the object; letting go of the handle
    // allows a later Create to pass the check at the top.
    if (m_hWnd) Detach();
    return FALSE;
  }
  created_by_object_ = true;
  // TRUE only if the takeover bound this object to the very window that was created.
  return m_hWnd == h;
}

// For a modal dialog this ends the loop inside DialogBoxParamW, and nResult becomes DoModal's
// return value.
void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::OnInitDialog() {
  // Fills the controls and binds the DDX_Control members. An override that uses those members must
  // call this base method first.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation keeps the dialog open, so the user can correct the entry.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// No exchange takes place here, so the variables keep the values they had.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, bSaveAndValidate);
  // The previous lockout window is kept and put back below, so nested updates restore each other's
  // state.
  HWND prev = AfxSetLockoutWindow_(m_hWnd);
  BOOL ok = TRUE;
  try {
    // Values are stored one by one: those exchanged before a failure keep their new content,
    // although the result is FALSE.
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    // The exception was made with new in AfxThrowUserException, so the catcher has to delete it.
    e->Delete();
    ok = FALSE;
  }
  AfxSetLockoutWindow_(prev);
  return ok;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // Modeless dialogs get their keyboard handling here (a modal loop does its own).
  if (!modal_ && pMsg && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
    return ::IsDialogMessageW(m_hWnd, pMsg);
  return FALSE;
}

// The non-zero last argument says that wParam is a window handle. Unlike a bare SetFocus, this
// message also keeps the default button's look up to date.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl && pWndCtrl->m_hWnd)
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base class goes first, so handlers can fill or change the menu before its items are
  // updated. The test below skips the window menu, for which the high word is set, and a window
  // destroyed meanwhile.
  const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
  // A pop-up of the dialog's own menus opening: its items ask ON_UPDATE_COMMAND_UI.
  if (message == WM_INITMENUPOPUP && !HIWORD(lParam) && m_hWnd)
    AfxUpdateMenuCommands(this, reinterpret_cast<HMENU>(wParam));
  return r;
}

// ---- data exchange -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException() { throw new CUserException(); }

namespace {

// The failure prompts of the data exchange.
constexpr const char16_t* kParseInt = u"Please enter an integer.";
constexpr const char16_t* kParseUInt = u"Please enter a positive integer.";
constexpr const char16_t* kParseByte = u"Please enter an integer between 0 and 255.";
constexpr const char16_t* kParseReal = u"Please enter a number.";

void Prompt(const char16_t* text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

CString ControlText(HWND h) {
  CString s;
  CWnd::FromHandle(h)->GetWindowText(s);
  return s;
}

// Whole text as a signed or unsigned integer in [lo, hi]: blanks around it are allowed,
// anything else fails.
bool ParseInteger(const CString& text, long long lo, long long hi, bool allow_sign, long long* out) {
  CString t(text);
  t.Trim();
  if (t.IsEmpty()) return false;
  const std::string s = plat::ToUtf8(t.str());
  // The range check would stop \"-5\" for an unsigned field but not \"-0\", which parses as 0;
  // hence the separate test for a minus sign.
  if (!allow_sign && (s[0] == '-')) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // Parsing must consume the whole text: \"12a\" stops at the letter and fails. ERANGE catches
  // numbers too big for long long, which strtoll would otherwise clamp to its limit.
  if (errno == ERANGE || !end || *end != '\0' || end == s.c_str()) return false;
  // The target type's own limits apply here: 256 parses well but fails for a BYTE with hi = 255.
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseReal(const CString& text, double* out) {
  CString t(text);
  t.Trim();
  if (t.IsEmpty()) return false;
  const std::string s = plat::ToUtf8(t.str());
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod accepts \"inf\" and \"nan\" as numbers, so isfinite has to refuse them; ERANGE refuses
  // texts such as \"1e999\".
  if (errno == ERANGE || !end || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

template <class T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi, const char16_t* prompt) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    // A negative lower bound is what permits a minus sign.
    if (!ParseInteger(ControlText(h), lo, hi, lo < 0, &v)) {
      Prompt(prompt);
      // Fail always throws, so the assignment below is not reached and value keeps its old
      // content.
      pDX->Fail();
    }
    value = static_cast<T>(v);
  } else {
    CString s;
    // Widening to the largest type lets one format per signedness serve short, int, BYTE and UINT;
    // the argument's size must match the format.
    if constexpr (std::is_signed_v<T>) s.Format(u"%lld", static_cast<long long>(value));
    else s.Format(u"%llu", static_cast<unsigned long long>(value));
    ::SetWindowTextW(h, s);
  }
}

template <class T>
void TextReal(CDataExchange* pDX, int nIDC, T& value, int digits) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    // A float needs a range check of its own: 1e39 is a valid double but exceeds the float maximum
    // of about 3.4e38.
    if (!ParseReal(ControlText(h), &v) ||
        (std::is_same_v<T, float> && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))) {
      Prompt(kParseReal);
      pDX->Fail();
    }
    value = static_cast<T>(v);
  } else {
    CString s;
    // The digit count fits the type's precision: a float 0.1 shows as 0.1 with 7 digits, but as
    // 0.100000001490116 with 15.
    s.Format(u"%.*g", digits, static_cast<double>(value));
    ::SetWindowTextW(h, s);
  }
}

// Asks the control itself what it is, so plain and automatic radio buttons both count.
bool IsRadio(HWND h) { return (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; }

}  // namespace

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  if (!h) AfxThrowUserException();  // no such control in the template: nothing can be exchanged
  // Fail and DDV_MaxChars refer to the control noted here, so a check must directly follow the
  // exchange of its own value.
  m_idLastControl = static_cast<UINT>(nIDC);
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  // Must come after PrepareCtrl, which clears the flag.
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  // Only when saving does the focus go back to the offending control; the exception is thrown in
  // both directions.
  if (m_bSaveAndValidate && m_idLastControl) {
    if (HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl))) {
      ::SetFocus(h);
      // 0 to -1 selects the whole text, so typing replaces the bad entry.
      if (m_bEditLastControl) ::SendMessageW(h, EM_SETSEL, 0, -1);
    }
  }
  AfxThrowUserException();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;  // bound at the first exchange
  HWND h = pDX->PrepareCtrl(nIDC);
  // A failed binding stops the exchange, and UpdateData returns FALSE.
  if (!rControl.SubclassWindow(h)) AfxThrowUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = ControlText(h);
  else ::SetWindowTextW(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, char16_t* value, int nMaxLen) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  // The control is looked up before this test, so a missing control throws even when there is no
  // buffer.
  if (!value || nMaxLen <= 0) return;
  // nMaxLen counts the terminator: a buffer of 10 takes at most 9 characters, and longer text is
  // cut.
  if (pDX->m_bSaveAndValidate) ::GetWindowTextW(h, value, nMaxLen);
  else ::SetWindowTextW(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  TextInteger(pDX, nIDC, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), kParseInt);
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  // The lower bound of 0 also makes TextInteger refuse a minus sign.
  TextInteger(pDX, nIDC, value, 0, std::numeric_limits<UINT>::max(), kParseUInt);
}
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
  TextInteger(pDX, nIDC, value, std::numeric_limits<short>::min(), std::numeric_limits<short>::max(), kParseInt);
}
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) { TextInteger(pDX, nIDC, value, 0, 255, kParseByte); }
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) { TextReal(pDX, nIDC, value, 7); }
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { TextReal(pDX, nIDC, value, 15); }

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  } else {
    // Only the three states exist; any other value shows unchecked.
    ::SendMessageW(h, BM_SETCHECK, value >= 0 && value <= 2 ? static_cast<WPARAM>(value) : 0, 0);
  }
}

// Maps a radio group to the zero-based position of its checked button. nIDC names the first
// button, and the walk follows the sibling order until the next control with WS_GROUP.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    // A value of -1 checks none.
  } else {
    // Stays -1 if no button is checked.
    value = -1;
  }
  int i = 0;
  for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT)) {
    // The first button normally carries WS_GROUP itself, so it is exempt; otherwise the loop would
    // end at once.
    if (b != h && (::GetWindowLongW(b, GWL_STYLE) & WS_GROUP)) break;
    // Other controls in the group take no number: radio, label, radio gives the buttons 0 and 1.
    if (!IsRadio(b)) continue;
    if (pDX->m_bSaveAndValidate) {
      // The test for value < 0 keeps the first checked button if several are checked.
      if (::SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED && value < 0) value = i;
    } else {
      ::SendMessageW(b, BM_SETCHECK, i == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++i;
  }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // -1 means no selection in both directions: it is read when nothing is selected, and setting it
  // clears the selection.
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
  else ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Showing a value selects the first item that begins with it, so \"Ab\" can pick \"Abc\". With no
// match the text goes straight into the control. DDX_CBStringExact wants the whole string to
// match.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = ControlText(h);
  } else if (::SendMessageW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
             CB_ERR) {
    ::SetWindowTextW(h, value);
  }
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = ControlText(h);
    return;
  }
  // The search starts from the top (-1) and ignores case, but the item must match in full length.
  const LRESULT i =
      ::SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  if (i == CB_ERR) ::SetWindowTextW(h, value);
  else ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // As with the combo box, -1 stands for no selection.
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
  else ::SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    const LRESULT i = ::SendMessageW(h, LB_GETCURSEL, 0, 0);
    // Emptied first, so no selection or a failed read gives an empty string and not the old value.
    value.Empty();
    if (i >= 0) {
      const LRESULT n = ::SendMessageW(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      if (n >= 0) {
        // One extra element holds the terminator that LB_GETTEXT writes. The reported length may
        // exceed the real one, so the buffer is then cut to the count actually copied.
        std::u16string buf(static_cast<std::size_t>(n) + 1, u'\0');
        const LRESULT got = ::SendMessageW(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
        buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        value = CString(std::move(buf));
      }
    }
  } else {
    ::SendMessageW(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  }
}

// When saving, it refuses text that is too long; when loading, it limits typing in the edit
// control exchanged last. It therefore belongs right after that control's DDX_Text.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (pDX->m_bSaveAndValidate) {
    if (value.GetLength() > nChars) {
      CString s;
      s.Format(u"Please enter no more than %d characters.", nChars);
      Prompt(s);
      pDX->Fail();
    }
  } else if (pDX->m_idLastControl) {
    HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, static_cast<int>(pDX->m_idLastControl));
    if (h && pDX->m_bEditLastControl) ::SendMessageW(h, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  // Both bounds are allowed values. Loading checks nothing, so a variable outside the range is
  // still shown.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString s;
  s.Format(u"Please enter an integer between %d and %d.", minVal, maxVal);
  Prompt(s);
  pDX->Fail();
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString s;
  s.Format(u"Please enter an integer between %u and %u.", minVal, maxVal);
  Prompt(s);
  pDX->Fail();
}

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal) {
  // A NaN fails both comparisons and is therefore refused.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString s;
  s.Format(u"Please enter a number between %g and %g.", minVal, maxVal);
  Prompt(s);
  pDX->Fail();
}

// ---- control wrappers ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CStatic::Create(const char16_t* lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // WS_CHILD is added here and in the Create methods below, so callers need not pass it.
  return CreateEx(0, u"Static", lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
BOOL CButton::Create(const char16_t* lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"Button", lpszCaption, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"Edit", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"ComboBox", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"ListBox", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"ScrollBar", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  // The caller may pass no result pointer; returning TRUE still reports the message as handled.
  if (pResult) *pResult = TRUE;
  return TRUE;
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (pResult) *pResult = TRUE;
  return TRUE;
}

namespace {
// Shared by the combo and list boxes. The taken flag is separate from the return value, so the
// callers know when to pass a message on to CWnd.
template <class C>
BOOL OwnerDrawNotify(C* c, UINT message, LPARAM lParam, LRESULT* pResult, bool* taken) {
  *taken = true;
  LRESULT r = TRUE;
  switch (message) {
    case WM_DRAWITEM: c->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: c->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    // This is the one message whose answer carries data: the sort order from CompareItem must
    // reach the control through pResult.
    case WM_COMPAREITEM: r = c->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)); break;
    case WM_DELETEITEM: c->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); break;
    default: *taken = false; return FALSE;
  }
  if (pResult) *pResult = r;
  return TRUE;
}
}  // namespace

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  bool taken = false;
  const BOOL r = OwnerDrawNotify(this, message, lParam, pResult, &taken);
  return taken ? r : CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  bool taken = false;
  const BOOL r = OwnerDrawNotify(this, message, lParam, pResult, &taken);
  return taken ? r : CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  const int n = GetLBTextLen(nIndex);
  if (n < 0) {
    // A bad index gives a negative length and so an empty string.
    rString.Empty();
    return;
  }
  std::u16string buf(static_cast<std::size_t>(n) + 1, u'\0');
  const int got = GetLBText(nIndex, buf.data());
  buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  rString = CString(std::move(buf));
}

// Works like GetLBText: ask for the length, read into a buffer with room for the terminator, cut
// to what was copied. The check list box draws its row text through this.
void CListBox::GetText(int nIndex, CString& rString) const {
  const int n = GetTextLen(nIndex);
  if (n < 0) {
    rString.Empty();
    return;
  }
  std::u16string buf(static_cast<std::size_t>(n) + 1, u'\0');
  const int got = GetText(nIndex, buf.data());
  buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  rString = CString(std::move(buf));
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
  // One result carries two answers: the nearest item's index in the low word, and in the high word
  // whether the point lies outside the client area.
  const DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
  bOutside = HIWORD(r) != 0;
  return LOWORD(r);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  DWORD s = 0, e = 0;
  // The positions come through the pointers because the message's return value has only 16 bits
  // for each. Equal values mean a caret with no selection.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  nStartChar = static_cast<int>(s);
  nEndChar = static_cast<int>(e);
}
