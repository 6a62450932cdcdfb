/*
 * Fills the import and export progress windows from the language library and turns Cancel or the
 * close box into a flag. Each constructor passes its template, string and control numbers to the
 * shared base, whose OnInitDialog loads the texts.
 */
#include "progress.h"

#include "abmanager/frame.h"
#include "language.h"
#include "plat/codepage.h"
#include "resource.h"
#include "win/winuser.h"

namespace abviewer {

BEGIN_MESSAGE_MAP(CCsvProgressDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CImportProgressDlg::CImportProgressDlg(CWnd* parent)
    : CCsvProgressDlg(IDD_IMPORT_PROGRESS, parent, 72, 73, 3003, 3004) {}
CExportProgressDlg::CExportProgressDlg(CWnd* parent)
    : CCsvProgressDlg(IDD_EXPORT_PROGRESS, parent, 76, 75, 3006, 3007) {}

BOOL CCsvProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LanguageLibrary lang(m_hWnd);
  if (!lang) return FALSE;  // the template's texts stay
  char caption[256] = {}, first[256] = {}, second[256] = {}, cancel[256] = {};
  const UINT ids[] = {caption_, 74, second_line_, 357};
  char* texts[] = {caption, first, second, cancel};
  for (int i = 0; i < 4; ++i) {
    if (LoadLanguageString(m_hWnd, lang.Module(), ids[i], texts[i], 256) == 0) {
      MessageBoxW(m_hWnd, u"Failed to load the string from the Language Dll", abmanager::kFixedCaption,
                  MB_OK | MB_ICONERROR);
      return FALSE;
    }
    if (i == 0) ::SetWindowTextW(m_hWnd, plat::FromAnsi(caption).c_str());
    // The text control takes two strings at once, so it is set at index 2, when both string 74 and
    // the window's own second line have been loaded.
    if (i == 2)
      ::SetWindowTextW(::GetDlgItem(m_hWnd, text_id_), plat::FromAnsi(std::string(first) + "\n\n" + second).c_str());
    if (i == 3) ::SetWindowTextW(::GetDlgItem(m_hWnd, IDCANCEL), plat::FromAnsi(cancel).c_str());
  }
  m_bCancelled = 0;
  return TRUE;
}

void CCsvProgressDlg::OnCancel() {
  // CDialog::OnCancel is not called, as it would end the dialog through EndDialog, which is for
  // modal dialogs.
  m_bCancelled = 1;
  ::ShowWindow(m_hWnd, SW_HIDE);
}

void CCsvProgressDlg::OnClose() { OnCancel(); }

}  // namespace abviewer
