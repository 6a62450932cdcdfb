// CPropertySheet and CPropertyPage over the layer's property sheets.
#include "afx/afxdlgs.h"

#include <algorithm>

// Shows tabbed property sheets and wizards and connects their windows to C++ objects. A page's
// native description carries the object's address in lParam, and PageProc uses it to bind the
// window on WM_INITDIALOG. The sheet's window is bound by Callback, which finds its object through
// a thread-local pointer set just before PropertySheetW. Once bound, a page receives the sheet's
// notifications in OnNotify, which calls virtual handlers and translates their answers into the
// codes the sheet expects. DoModal and Create share Prepare for building page handles and the
// header.
void AfxTakeOverDialog_(CDialog* d, HWND h);

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The page procedure: the page's WM_INITDIALOG carries its record, whose lParam names the
// object; from then on the object sees the page's messages first.
INT_PTR PageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Messages sent before WM_INITDIALOG have no object to go to yet, so they get FALSE and default
  // handling.
  if (!CWnd::FromHandlePermanent(h)) {
    if (m != WM_INITDIALOG || !l) return FALSE;
    auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(l)->lParam);
    if (!page) return FALSE;
    AfxTakeOverDialog_(page, h);
    return page->OnInitDialog();
  }
  return AfxDlgProc(h, m, w, l);
}

// The sheet now being opened on this thread. The native callback receives no object pointer, so
// DoModal and Create leave it here and Callback takes it.
thread_local CPropertySheet* t_sheet_init = nullptr;

}  // namespace

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
  Construct(nIDTemplate ? MAKEINTRESOURCEW(nIDTemplate) : nullptr, nIDCaption);
  m_nIDHelp = nIDTemplate;
}

// Rebuilds m_psp from zero, so earlier edits to it are lost. Because lParam holds the raw address
// of this object, the page must neither move nor die while a native page made from m_psp exists.
// With no caption ID the title comes from the dialog template.
void CPropertyPage::Construct(const char16_t* lpszTemplateName, UINT nIDCaption) {
  m_lpszTemplateName = lpszTemplateName;
  m_psp = PROPSHEETPAGEW{};
  m_psp.dwSize = sizeof(PROPSHEETPAGEW);
  m_psp.dwFlags = nIDCaption ? PSP_USETITLE : PSP_DEFAULT;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = lpszTemplateName;
  m_psp.pszTitle = nIDCaption ? MAKEINTRESOURCEW(nIDCaption) : nullptr;
  m_psp.pfnDlgProc = &PageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

// Works only while the page is a direct child of a sheet window already bound by Callback;
// otherwise the lookup or the downcast gives null.
CPropertySheet* CPropertyPage::GetSheet() const {
  return DYNAMIC_DOWNCAST(CPropertySheet, CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

void CPropertyPage::SetModified(BOOL bChanged) {
  if (!m_hWnd) return;
  ::SendMessageW(::GetParent(m_hWnd), bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
  return m_hWnd ? ::SendMessageW(::GetParent(m_hWnd), PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

// Refreshes the controls from the members on every return to the page but not on the first visit.
// DoModal sets the flag again afterwards, so a second run starts the same way.
BOOL CPropertyPage::OnSetActive() {
  if (first_active_) first_active_ = false;  // OnInitDialog has just exchanged
  else UpdateData(FALSE);
  return TRUE;
}

// A failed exchange returns FALSE, which OnNotify turns into the answer that keeps the user on
// this page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* n = reinterpret_cast<NMHDR*>(lParam);
  // Only the sheet's own notifications are decoded here; those from controls on the page take the
  // normal dialog route.
  if (!n || n->hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnNotify(wParam, lParam, pResult);
  switch (n->code) {
    case PSN_SETACTIVE: *pResult = OnSetActive() ? 0 : -1; return TRUE;
    // The senses are opposite: the handler says TRUE for "may leave", while the sheet reads a
    // nonzero result as "stay". Query-cancel and finish are inverted for the same reason.
    case PSN_KILLACTIVE: *pResult = OnKillActive() ? FALSE : TRUE; return TRUE;
    case PSN_APPLY: *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
    case PSN_RESET:
      OnReset();
      *pResult = 0;
      return TRUE;
    case PSN_QUERYCANCEL: *pResult = OnQueryCancel() ? FALSE : TRUE; return TRUE;
    // Passed back unchanged, so the handler must answer in the sheet's own terms: 0 moves on, -1
    // stays.
    case PSN_WIZBACK: *pResult = OnWizardBack(); return TRUE;
    case PSN_WIZNEXT: *pResult = OnWizardNext(); return TRUE;
    case PSN_WIZFINISH: *pResult = OnWizardFinish() ? FALSE : TRUE; return TRUE;
    case PSN_HELP:
      OnHelp();
      *pResult = 0;
      return TRUE;
    default: return CDialog::OnNotify(wParam, lParam, pResult);
  }
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
  CString caption;
  caption.LoadString(nIDCaption);
  Construct(caption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(const char16_t* pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  Construct(pszCaption, pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(const char16_t* pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  caption_ = pszCaption ? pszCaption : u"";
  m_pParentWnd = pParentWnd;
  start_ = iSelectPage;
  m_psh = PROPSHEETHEADERW{};
  m_psh.dwSize = sizeof(PROPSHEETHEADERW);
  m_psh.hInstance = AfxGetResourceHandle();
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return;
  // Sent before the erase, while the index still means the same page in the window and in pages_.
  if (m_hWnd) SendMessage(PSM_REMOVEPAGE, static_cast<WPARAM>(nPage));
  pages_.erase(pages_.begin() + nPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < GetPageCount() ? pages_[static_cast<std::size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
  auto it = std::find(pages_.begin(), pages_.end(), pPage);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

int CPropertySheet::GetActiveIndex() const {
  // Before the window exists this is the requested start page, which has not been range-checked;
  // GetActivePage still gets null for a bad one through GetPage.
  if (!m_hWnd) return static_cast<int>(start_);
  HWND cur = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
  // Pages not yet visited have no window, so without the test on cur a null answer would match the
  // first of them.
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (cur && pages_[i]->m_hWnd == cur) return static_cast<int>(i);
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    start_ = static_cast<UINT>(nPage);
    return TRUE;
  }
  return SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(nPage)) != 0;
}

void CPropertySheet::SetTitle(const char16_t* lpszText, UINT nStyle) {
  caption_ = lpszText ? lpszText : u"";
  if (nStyle & PSH_PROPTITLE) m_psh.dwFlags |= PSH_PROPTITLE;
  else m_psh.dwFlags &= ~PSH_PROPTITLE;
  if (m_hWnd) SendMessage(PSM_SETTITLEW, nStyle, reinterpret_cast<LPARAM>(caption_.c_str()));
}

void CPropertySheet::EndDialog(int nEndID) {
  if (!m_hWnd) return;
  // Pressing a button instead of destroying the window lets the pages go through their usual apply
  // or cancel notifications. Any code but IDOK cancels.
  PressButton(nEndID == IDOK ? PSBTN_OK : PSBTN_CANCEL);
}

int CPropertySheet::Callback(HWND hwnd, UINT uMsg, LPARAM) {
  if (uMsg != PSCB_INITIALIZED) return 0;
  CPropertySheet* s = t_sheet_init;
  // Cleared before OnInitDialog runs, so a sheet opened from that handler cannot pick up this
  // object.
  t_sheet_init = nullptr;
  if (s && s->SubclassWindow(hwnd)) s->OnInitDialog();
  return 0;
}

// Makes a handle for every page or, on failure, destroys those already made and returns false. On
// success m_psh points into the caller's vector and caption_, so both must stay unchanged until
// PropertySheetW returns.
bool CPropertySheet::Prepare(std::vector<HPROPSHEETPAGE>* handles) {
  for (CPropertyPage* p : pages_) {
    HPROPSHEETPAGE h = CreatePropertySheetPageW(&p->m_psp);
    if (!h) {
      for (HPROPSHEETPAGE made : *handles) DestroyPropertySheetPage(made);
      handles->clear();
      return false;
    }
    handles->push_back(h);
  }
  m_psh.dwSize = sizeof(PROPSHEETHEADERW);
  // The kind bits are recomputed on each opening, so one object can serve modal and modeless runs;
  // other flags, such as the title prefix, survive.
  m_psh.dwFlags = (m_psh.dwFlags & ~(PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_MODELESS)) | PSH_USECALLBACK |
                  (wizard_ ? PSH_WIZARD : 0u) | (modeless_ ? PSH_MODELESS : 0u);
  m_psh.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!m_psh.hwndParent && !modeless_) {
    CWnd* main = AfxGetMainWnd();
    m_psh.hwndParent = main ? main->m_hWnd : nullptr;
  }
  m_psh.pszCaption = caption_.c_str();
  m_psh.nPages = static_cast<UINT>(handles->size());
  // A start index past the end falls back to the first page: 5 with three pages gives 0.
  m_psh.nStartPage = start_ < handles->size() ? start_ : 0;
  m_psh.phpage = handles->data();
  m_psh.pfnCallback = &CPropertySheet::Callback;
  return true;
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd || pages_.empty()) return -1;
  modeless_ = false;
  std::vector<HPROPSHEETPAGE> handles;
  if (!Prepare(&handles)) return -1;
  CPropertySheet* prev = t_sheet_init;
  t_sheet_init = this;
  const INT_PTR r = PropertySheetW(&m_psh);  // the sheet owns the handles now
  // Callback normally has cleared the pointer by now; it still names this sheet only if
  // initialisation was never reached.
  if (t_sheet_init == this) t_sheet_init = prev;
  m_psh.phpage = nullptr;
  // Leaves m_hWnd clear, without which the next DoModal would refuse to start.
  if (m_hWnd) UnsubclassWindow();
  for (CPropertyPage* p : pages_) p->first_active_ = true;
  if (r < 0) return -1;
  if (r == 0) return IDCANCEL;
  return wizard_ ? ID_WIZFINISH : IDOK;
}

// The two style arguments are ignored. A modeless PropertySheetW returns at once, so success also
// requires that Callback has already set m_hWnd.
BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD, DWORD) {
  if (m_hWnd || pages_.empty()) return FALSE;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  modeless_ = true;
  std::vector<HPROPSHEETPAGE> handles;
  if (!Prepare(&handles)) return FALSE;
  CPropertySheet* prev = t_sheet_init;
  t_sheet_init = this;
  const INT_PTR r = PropertySheetW(&m_psh);
  if (t_sheet_init == this) t_sheet_init = prev;
  m_psh.phpage = nullptr;
  if (r <= 0 || !m_hWnd) return FALSE;
  created_by_object_ = true;
  return TRUE;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
  // A modeless sheet lives on the application's message loop, so Tab, Enter and similar keys work
  // only if they are offered to the sheet here.
  if (modeless_ && m_hWnd && pMsg && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
    return SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)) != 0;
  return FALSE;
}
