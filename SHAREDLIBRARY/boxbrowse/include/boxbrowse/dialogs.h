// Small dialogs of the browser: the box password, the overwrite question and the download
// progress dialog.
#pragma once

#include <string>
#include <string_view>

#include <afx/afxcmn.h>
#include <afx/afxwin.h>

#include "boxbrowse/download.h"

// Set when the password dialog ends with OK, cleared when it is cancelled.
extern std::atomic<int> g_bPasswordChanged;

class CSHLIBPasswordDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBPasswordDialog(CWnd* parent = nullptr) : CDialog(4029, parent) {}
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;  // the Help key
  afx_msg void OnPasswordChange();

 private:
  bool m_bCorrecting = false;
};

class CSHLIBOverWrite : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBOverWrite(CWnd* parent = nullptr) : CDialog(4352, parent) {}
  BOOL OnInitDialog() override;
  afx_msg void OnAnswer(UINT id);
};

// The hooks the back end and the download call: the dialogs above, run modally.
INT_PTR RunBoxPasswordDialog(HWND parent);
int RunOverwriteQuestion(const std::string& path);

// The page counter of the progress dialog from its language text (479, "%d/%d"): the page's
// number in place of the text's first integer conversion ("%d", "%i" or "%u"), the page count in
// place of the second; "%%" is a percent sign, any other '%' stays. The text is never a printf
// format, so a translation holding "%s" cannot make the dialog read past its arguments.
std::string PageCounterText(std::string_view format, int page_index, int page_count);

// The progress dialog of a download; for a manual download it makes and starts the thread.
class CSHLIBDownLoadInProgress : public CDialog, public DownloadProgressView {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBDownLoadInProgress(CWnd* parent) : CDialog(4082, parent), m_pParent(parent) {}
  // A thread that was never started is deleted here (a started one deletes itself).
  ~CSHLIBDownLoadInProgress() override {
    if (!m_bStarted) delete m_pThread;
  }
  void SetFolderName(const std::string& folder) { m_strFolderName = folder; }
  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnEndProgress(WPARAM, LPARAM);

  HWND BrowserWindow() override { return m_pParent ? m_pParent->GetSafeHwnd() : nullptr; }
  void ShowDocument(const std::string& name) override;
  void ShowCounter(int page_index, int page_count) override;
  void StepBar() override;
  void FillPageShare() override;
  void CompleteBar() override;
  int PagePercent() override { return m_nPagePercent; }
  void SetPagePercent(int percent) override { m_nPagePercent = percent; }
  void EndWithCancel() override;
  CSHLIBDownLoad* Thread() const { return m_pThread; }
  // The automatic download's bar for a document of `pages` pages: 0 to 100 per page, 32-bit.
  void StartBar(int pages) {
    m_progress.SetPos(0);
    m_progress.SetRange32(0, 100 * (pages > 0 ? (pages < 21474836 ? pages : 21474836) : 0));
  }
  // Destroys the window for the browser at the end of an automatic pass: its destruction then
  // does not stop the automatic download.
  void DestroyForBrowser() {
    m_bClosedByBrowser = true;
    if (GetSafeHwnd()) DestroyWindow();
  }
  HWND Animation() const { return m_animation.GetSafeHwnd(); }

 private:
  std::atomic<int> m_nPagePercent{0};
  CWnd* m_pParent;
  CProgressCtrl m_progress;
  CAnimateCtrl m_animation;
  CSHLIBDownLoad* m_pThread = nullptr;
  bool m_bStarted = false;
  bool m_bClosedByBrowser = false;
  std::string m_strFolderName;
};
