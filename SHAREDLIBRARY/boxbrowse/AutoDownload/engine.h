// The automatic download's engine: one pass opens a session, lists the chosen box as a tree on
// the caller's thread, then downloads every listed document on a thread of its own into files
// under the target folder, and tells the browser's window how the pass ended.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <win/windef.h>
#include <win/winuser.h>

#include "AutoDownload/settings.h"
#include "boxbrowse/backend.h"

// Sent (never posted) to the browser's window: wParam the code, lParam its value.
inline constexpr UINT kAutoDownloadNotification = WM_USER + 6;

// A box (kind 0), folder (1) or document (2) of the pass's tree.
class CTreeNode {
 public:
  virtual ~CTreeNode();
  BOOL InitRoot(BoxListEntry* entry);
  BOOL InitChild(BoxCollectionItem* record, DWORD folder);
  BOOL Fill();
  BOOL GetChild(int index, CTreeNode** child) const;
  // The document's pages (at most its page count); `block` receives the list's memory.
  BOOL GetPages(std::vector<PageProperty*>* pages, bool* has_monochrome, DWORD box, HGLOBAL* block);
  BoxCollectionItem* Record() const { return kind == 0 ? nullptr : static_cast<BoxCollectionItem*>(item); }
  BoxListEntry* Box() const { return kind == 0 ? static_cast<BoxListEntry*>(item) : nullptr; }

  std::vector<CTreeNode*> children;
  int pageCount = 0;
  int kind = -1;
  int itemCount = 0;
  DWORD folderNumber = 0;
  CSHLIBException error;
  void* item = nullptr;
  HGLOBAL listing = nullptr;  // the listing block this node owns
};

class CAutoDownload {
 public:
  virtual ~CAutoDownload();
  BOOL StartAutoDownload(const AutoDownloadSettings& settings, HWND dialog, int retry_count = 0);
  BOOL StopAutoDownload();
  int State() const { return m_nState.load(); }

  static std::string FormatSizeText(double bytes);
  std::string TotalsText() const;
  double Bytes() const { return m_dBytes.load(); }
  int Documents() const { return m_nDocuments.load(); }
  int Pages() const { return m_nPages.load(); }

  std::atomic<int> m_nDocPages{0};
  std::atomic<int> m_bResetOnNextStart{0};
  std::atomic<int> m_bOneFilePerPage{0};
  std::string m_strPrefix;
  std::atomic<unsigned char> m_bFinishing{0};
  std::atomic<int> m_bSessionOpened{0};
  std::atomic<int> m_bCancelRequest{0};
  std::atomic<int> m_bSummaryPending{0};
  HMODULE m_hLanguage = nullptr;
  std::atomic<int> m_nState{0};
  AutoDownloadSettings m_settings;
  CTreeNode* m_pTree = nullptr;
  std::atomic<HWND> m_hDialog{nullptr};
  HGLOBAL m_hBoxList = nullptr;
  int m_nBoxCount = 0;
  BoxListEntry* m_pBoxEntries = nullptr;
  std::string m_strStartTime, m_strStopTime;
  std::atomic<int> m_nDocuments{0}, m_nPages{0};
  std::atomic<double> m_dBytes{0};
  std::string m_strCurrentFile;
  bool m_bFileIsOpen = false;   // a whole-document file is open
  bool m_bDocComplete = false;  // every page of the count written, files closed
  int m_nRetryCount = 0;

  // The thread's work; public for the thread function.
  BOOL DownloadSaveDocs(CTreeNode* node, int level, CSHLIBException* error);

 private:
  friend CAutoDownload* GetAutoDownload();
  CAutoDownload() = default;
  void Notify(int code, LPARAM value);
  BOOL OpenSessionAndFindBox(CSHLIBException* error);
  void EndSession();
  void ReportFailure(int retry, CSHLIBException* error, bool in_pass, bool engine_info_failed);
  int StartDownloading(CTreeNode* node, const std::string& prefix, CSHLIBException* error);
  BOOL SaveDocAsFile(const std::string& prefix, CTreeNode* node, PageProperty* page, bool has_monochrome,
                     BOOL file_open, CSHLIBException* error);
  void LogDocument(CTreeNode* node, CSHLIBException* error, bool failed);
  std::string SizeText(const std::string& path, HGLOBAL data);
  bool IsFolderSelected(const BoxCollectionItem* folder) const;
  std::string Text(UINT id) const;
};

CAutoDownload* GetAutoDownload();
BOOL ReleaseAutoDownload();
// The engine's thread handle (null when none).
extern std::atomic<HANDLE> g_hAutoDownloadThread;
