// Download of the chosen pages into one PDF, one multi-page TIFF or one file per page, on a
// thread of its own with one short-lived worker per page transfer.
#pragma once

#include <atomic>
#include <string>

#include <afx/afxwin.h>

#include "boxbrowse/backend.h"

// Messages to the browser dialog.
inline constexpr UINT WM_BOX_DELETE_AFTER_TRANSFER = WM_USER + 5;  // posted
inline constexpr UINT WM_BOX_DOWNLOAD_ENDED = WM_USER + 23;        // sent
inline constexpr UINT WM_BOX_USER_7 = WM_USER + 7;
inline constexpr UINT WM_BOX_USER_10 = WM_USER + 10;
inline constexpr UINT kStopAutoDownloadCommand = 32965;

// What the browser and the save dialog set before a download.
extern std::string g_strSavePath;            // target without extension
extern std::string g_strSaveExtension;       // "pdf", "tif", "jpg"
extern std::atomic<int> g_nSaveType;         // 1 single-page TIFF, 2 multi-page TIFF, 3 PDF, 4 JPEG
extern std::atomic<int> g_nSaveCompression;  // 0, 1, 2
extern std::atomic<int> g_bAllMonochrome, g_bAllColourKind0, g_bAllColourKind1;
extern std::atomic<int> g_nTransferAnswer;  // 6: delete the document after the transfer
extern std::atomic<int> g_bAutoDownloadOn;
// What the download writes.
extern std::atomic<int> g_bCancelDownload;
extern std::atomic<HGLOBAL> g_hCurrentPageData;
extern std::atomic<int> g_nDownloadOutcome;   // 0 none, 1 done, 2 failed, 3 a page transfer failed
extern std::atomic<HANDLE> g_hEditorProcess;  // the log editor started last, ended by its handle

// The overwrite question (dialog 4352) for an existing file: 3 Yes, 4 Yes to all, 4218 No,
// 4219 Cancel, 2 closed. The browser's dialog installs itself here; null answers Cancel.
using OverwriteQuestionFn = int (*)(const std::string& path);
extern OverwriteQuestionFn g_pfnOverwriteQuestion;

// What the download drives on its progress dialog; called on the download thread.
class DownloadProgressView {
 public:
  virtual ~DownloadProgressView() = default;
  virtual HWND BrowserWindow() = 0;
  virtual void ShowDocument(const std::string& name) = 0;
  virtual void ShowCounter(int page_index, int page_count) = 0;
  virtual void StepBar() = 0;
  virtual void FillPageShare() = 0;
  virtual void CompleteBar() = 0;
  virtual int PagePercent() = 0;
  virtual void SetPagePercent(int percent) = 0;
  virtual void EndWithCancel() = 0;
};

struct PageTransferRequest {
  PageProperty* page;
  HANDLE abort_event;
  HANDLE progress_event;
  DWORD* percent;  // written by the worker, read by the download thread: only through std::atomic_ref
  // Set by the worker as soon as its transfer failed, before it reports the failure, so that
  // a failure is not taken for a lost device while the report is shown.
  std::atomic<bool> failed{false};
};
DWORD WINAPI PageTransferRawThread(LPVOID request);
DWORD WINAPI PageTransferBitmapThread(LPVOID request);

class CSHLIBDownLoad : public CWinThread {
 public:
  explicit CSHLIBDownLoad(DownloadProgressView* progress);
  BOOL InitInstance() override { return TRUE; }
  int Run() override;
  int ExitInstance() override;

  std::atomic<unsigned char> m_bRunning{1};
  std::atomic<unsigned char> m_bFailed{0};

 private:
  enum class Written { kNo, kYes };
  void Download();
  bool WritePage(const SelectedPageNode* node, std::string* name, bool last, bool* handed);
  bool AskOverwrite(const std::string& name, bool* replace, bool* skip);
  void Fail(UINT text, const CSHLIBException& error, bool blanks);
  void FinishDialog();

  DownloadProgressView* m_pProgress;
  std::string m_strExtension;
  bool m_bFileOpen = false;
  bool m_bFileCreateFailed = false;
  bool m_bYesToAll = false;
  int m_nLastAnswer = 4218;
  int m_nPageCount = 0;
};
