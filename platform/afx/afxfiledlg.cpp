// CFileDialog over the layer's file dialogs: the object's hook attaches it to the hook's child
// dialog and turns the dialog's notifications into its virtual handlers.
#include <algorithm>

#include "afx/afxdlgs.h"
#include "plat/unicode.h"

// Runs the common open and save dialogs for a CFileDialog. The constructor points m_ofn at the
// object's own buffers, DoModal shows the dialog, and the getters split the path it leaves in
// file_. During the run, the hook finds the object through t_opening and attaches it to the child
// dialog, whose notifications OnNotify turns into virtual calls. Since m_hWnd is that child,
// messages meant for the file dialog itself go to its parent.
void AfxTakeOverDialog_(CDialog* d, HWND h);

namespace {
// The file dialog whose window DoModal is opening on this thread.
thread_local CFileDialog* t_opening = nullptr;
}  // namespace

UINT_PTR AfxFileDialogHook_(HWND hWnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  CFileDialog* d = t_opening;
  if (!d || CWnd::FromHandlePermanent(hWnd)) return TRUE;
  // Cleared before OnInitDialog, so another file dialog's hook on this thread cannot take this
  // object by mistake.
  t_opening = nullptr;
  AfxTakeOverDialog_(d, hWnd);
  return d->OnInitDialog();
}

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char16_t* lpszDefExt, const char16_t* lpszFileName, DWORD dwFlags,
                         const char16_t* lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog) {
  m_pParentWnd = pParentWnd;
  if (lpszDefExt) def_ext_ = lpszDefExt;
  if (lpszFileName) {
    // Cut so that one of the MAX_PATH slots remains for the terminator.
    const std::u16string_view name = plat::U16View(lpszFileName).substr(0, MAX_PATH - 1);
    std::copy(name.begin(), name.end(), file_);
  }
  // "A|*.a|B|*.b||" becomes the NUL-separated pairs the dialog reads.
  if (lpszFilter) {
    filter_ = lpszFilter;
    std::replace(filter_.begin(), filter_.end(), u'|', u'\0');
    // Together with the string's own terminator this guarantees the closing double NUL, even for a
    // filter without trailing bars: "A|*.a" ends as *.a, NUL, NUL.
    filter_.push_back(u'\0');
  }
  m_ofn.lStructSize = sizeof m_ofn;
  // These pointers lead into the object itself, so it must stay in place, and def_ext_ and filter_
  // must not be reassigned without updating m_ofn.
  m_ofn.lpstrFile = file_;
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.lpstrFileTitle = title_;
  m_ofn.nMaxFileTitle = MAX_PATH;
  m_ofn.lpstrDefExt = def_ext_.empty() ? nullptr : def_ext_.c_str();
  m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
  m_ofn.nFilterIndex = 1;
  // The Explorer style is what provides the child dialog and the CDN notifications; the hook flag
  // makes lpfnHook effective.
  m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
  m_ofn.lpfnHook = &AfxFileDialogHook_;
}

void CFileDialog::SetTemplate(UINT, UINT nWin4ID) {
  m_ofn.Flags |= OFN_ENABLETEMPLATE;
  m_ofn.hInstance = AfxGetResourceHandle();
  m_ofn.lpTemplateName = MAKEINTRESOURCEW(nWin4ID);
}

INT_PTR CFileDialog::DoModal() {
  if (m_hWnd) return -1;
  // The owner is looked up once and stays in m_ofn for later runs.
  if (!m_ofn.hwndOwner) m_ofn.hwndOwner = ParentHwnd();
  CFileDialog* prev = t_opening;
  t_opening = this;
  modal_ = true;
  const BOOL ok = m_bOpenFileDialog ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
  modal_ = false;
  // Needed whether or not the hook has consumed the pointer, so an outer dialog still being opened
  // gets its own back.
  t_opening = prev;
  if (m_hWnd) UnsubclassWindow();
  // Cancelling and failing both come back as IDCANCEL.
  return ok ? IDOK : IDCANCEL;
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
  switch (n->hdr.code) {
    case CDN_INITDONE: OnInitDone(); return TRUE;
    case CDN_SELCHANGE: OnFileNameChange(); return TRUE;
    case CDN_FOLDERCHANGE: OnFolderChange(); return TRUE;
    case CDN_TYPECHANGE: OnTypeChange(); return TRUE;
    // A dialog procedure hands its result back through DWLP_MSGRESULT; a nonzero value keeps the
    // dialog open.
    case CDN_FILEOK:
      *pResult = OnFileNameOK();
      ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, *pResult);
      return TRUE;
    default: return CDialog::OnNotify(wParam, lParam, pResult);
  }
}

CString CFileDialog::GetPathName() const { return CString(file_); }

CString CFileDialog::GetFileName() const {
  const CString path(file_);
  // Without a backslash ReverseFind gives -1, so Mid(0) keeps the whole string.
  return path.Mid(path.ReverseFind(u'\\') + 1);
}

CString CFileDialog::GetFileExt() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind(u'.');
  // Only the last dot counts: "a.tar.gz" gives "gz" here and "a.tar" from GetFileTitle.
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? name : name.Left(dot);
}

// Asks the live dialog, so the result is empty before it opens and after it closes.
CString CFileDialog::GetFolderPath() const {
  WCHAR buf[MAX_PATH] = {};
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buf));
  return CString(buf);
}

void CFileDialog::SetControlText(int nID, const char16_t* lpsz) {
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, nID, reinterpret_cast<LPARAM>(lpsz));
}

void CFileDialog::HideControl(int nID) {
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_HIDECONTROL, nID, 0);
}

void CFileDialog::SetDefExt(const char16_t* lpsz) {
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(lpsz));
}
