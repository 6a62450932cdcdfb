// The browser's small windows: the "connecting" window, the automatic download's retry
// message on a thread of its own, and the exit confirmation with its log viewer.
#pragma once

#include <afx/afxwin.h>

#include <atomic>
#include <string>

// The browser's temporary folder (UTF-8, without a trailing backslash); the automatic
// download's log "LogFile.txt" lies in it.
extern std::string g_strTempFolder;

// Shows "<temp folder>\LogFile.txt" in the text editor: Notepad.exe with the path as one
// quoted argument. An editor that an earlier call started and that still runs is ended first,
// by the process handle kept from its start (never by a name or an identifier). FALSE when
// the editor does not start.
BOOL OpenLogFileInEditor();
// Ends the kept editor process (when it still runs) and forgets it.
void CloseLogFileEditor();

// Template 4373: a modeless "connecting" window, shown while the browser connects; the caller
// destroys it when the attempt ends.
class CConnectionDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CConnectionDialog(CWnd* parent = nullptr) : m_pParent(parent) {}
  BOOL Create() { return CDialog::Create(4373, m_pParent); }
  afx_msg void OnShowWindow(BOOL show, UINT status);

 private:
  CWnd* m_pParent;
};

// Template 4362: the automatic download is retrying. WM_USER+10 ends it like OK.
class CRetryMsgDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  // `language`: the language library to read the text with (not owned).
  CRetryMsgDlg(HMODULE language, CWnd* parent) : CDialog(4362, parent), m_hLanguage(language) {}
  // `*window` holds the dialog's window while it is shown.
  void PublishWindowTo(std::atomic<HWND>* window) { m_pWindow = window; }
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnCloseMessage(WPARAM, LPARAM);

 private:
  HMODULE m_hLanguage;
  std::atomic<HWND>* m_pWindow = nullptr;
};

// The thread that shows the retry message, so that the browser's thread goes on. The object
// deletes itself when its thread ends and then clears `*slot` (the browser's pointer to it).
// `window`, when given, holds the dialog's window while it is shown, so that the browser can
// close it without touching an object that may be deleting itself.
class CRetryMsgThread : public CWinThread {
 public:
  CRetryMsgThread(CWnd* browser, HMODULE language, std::atomic<CRetryMsgThread*>* slot,
                  std::atomic<HWND>* window = nullptr)
      : m_pDialog(new CRetryMsgDlg(language, browser)), m_pBrowser(browser), m_pSlot(slot), m_pWindow(window) {}
  ~CRetryMsgThread() override;
  BOOL InitInstance() override;
  // No message loop of its own: the dialog's modal loop was the thread's life.
  int Run() override { return ExitInstance(); }
  int ExitInstance() override;
  // The dialog's window while it is shown (null before and after), to post WM_USER+10 to.
  HWND DialogWindow() const { return m_pWindow ? m_pWindow->load() : m_hDialog.load(); }

 private:
  CRetryMsgDlg* m_pDialog;
  CWnd* m_pBrowser;
  std::atomic<CRetryMsgThread*>* m_pSlot;
  std::atomic<HWND>* m_pWindow;
  std::atomic<HWND> m_hDialog{nullptr};
};

// Template 4381: stop the running automatic download and close the browser (1), or keep it
// running (2); button 4263 shows the log.
class CExitConfirmDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CExitConfirmDlg(CWnd* parent = nullptr) : CDialog(4381, parent) {}
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  afx_msg void OnViewLog();
};

// Template 4053: the about box, titled for the stand-alone browser or for the browser hosted by
// the scanner source; its pictures drawn with red as the transparent colour.
class CSHLIBAboutFileDownLoader : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBAboutFileDownLoader(BOOL hosted_by_twain, CWnd* parent = nullptr)
      : CDialog(4053, parent), m_bHostedByTwain(hosted_by_twain) {}
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();

 private:
  BOOL m_bHostedByTwain;
};
