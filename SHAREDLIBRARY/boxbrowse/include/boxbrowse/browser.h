// The box browser's main window: the device's boxes in a tree, their contents in a list,
// a tool bar, two status bars and the command buttons. Run modally by fnExportSharedLibrary.
#pragma once

#include <afx/afxcmn.h>
#include <afx/afxext.h>
#include <afx/afxwin.h>

#include <atomic>
#include <string>

#include "boxbrowse/app.h"
#include "boxbrowse/backend.h"

// 1 while a device command rebuilds the tree: the box-level refresh then does nothing.
extern std::atomic<int> g_bReconnected;
// Device addresses name the same device whatever the case of their ASCII letters.
bool SameAddress(const char* a, const char* b);
// 0 while the box-level refresh rebuilds the tree.
extern std::atomic<int> g_bBoxRefreshIdle;
// The view and size last stored for the document list: 0 icons, 1 report, 2 list.
inline constexpr int kViewIcons = 0, kViewReport = 1, kViewList = 2;
// The tree item data of the device root; smaller values are box indices.
inline constexpr DWORD_PTR kRootItemData = 400;
// The browser answers this message with the same number, so a second launcher finds it.
inline constexpr UINT kBrowserPing = 9998;
// 1 on a Windows 9x platform (platform id 1).
extern int g_bWin9x;
inline constexpr const char* kPublishedWindowKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\FileDownloader\\";
// Messages of the loading worker: 0x407 sent (0 connected, 1 a page done, 2 ended, 3 connection
// lost), 0x408 posted (a count text, or text 144 for lParam -1).
inline constexpr UINT kWorkerNotice = 0x407, kWorkerCount = 0x408;
// Start the automatic download inside the dialog (posted or sent by the dialog itself).
inline constexpr UINT kStartInDialog = 0x418;
// The automatic download's timers: the next pass (the polling interval) and the minute count.
inline constexpr UINT_PTR kNextPassTimer = 4003, kMinuteTimer = 4008;
// Lists longer than this keep the largest pictures and, on 9x, the icon view off.
inline constexpr int kLongList = 400;

// A folder or document of the tree or of a list row: its numbers, its collection item, the
// document's page list (owned) or the folder's collection (the cache's), its position in the
// device's order and whether the row's picture is in the image list (1) or not (0xFFFF).
struct TreeItemRecord {
  DWORD box = 0, folder = 0, document = 0;
  BoxCollectionItem* item = nullptr;
  HGLOBAL list = nullptr;
  DWORD position = 0;
  WORD picture = 0xFFFF;
};

// One opened box or folder: its collection and the password that opened it.
struct CollectionCacheEntry {
  HGLOBAL collection = nullptr;
  CollectionCacheEntry* next = nullptr;
  DWORD box = 0, folder = 0, count = 0;
  char password[260] = {};
};

// The sort style (-1 none; 0-3 the arrange menu; 10k+c+1 a header click) and its direction.
extern int g_nSortStyle;
extern BYTE g_bSortAscending;
// Set while thumbnails are off because the list is long.
extern int g_bThumbsSuspended;
extern DWORD g_nPageCount;
// The loading worker: its stop event (auto-reset, made by every refresh) and its thread.
extern HANDLE g_hWorkerEvent, g_hWorkerThread;
// The list's order: the level's records compared under `style`.
int CALLBACK CompareListItems(LPARAM a, LPARAM b, LPARAM style);
// The small image of a document by its source kind.
int SourceKindImage(const BoxCollectionItem* item);
// The tree picture of a document by its source kind.
int DocumentTreeImage(const BoxCollectionItem* item);
// Item i of a collection of `count` items, or none.
const BoxCollectionItem* CollectionItem(HGLOBAL collection, DWORD count, DWORD i);

class CAutoDownload;
class CADRestartManager;
class CRetryMsgThread;
// The minutes counted since the last pass ended (starts at 1).
extern std::atomic<int> g_nMinuteCounter;
// The page count of the document the automatic download is fetching.
extern std::atomic<int> g_nProgressPages;

class CSHLIBSharedLibrary : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBSharedLibrary(int mode, CWnd* parent = nullptr);
  ~CSHLIBSharedLibrary() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Runs the Close command (the engine-free path).
  virtual void CloseBrowser();

  // Enables (enable != 0) or disables the command groups of `mask`, re-captioning every menu
  // item it touches from the language library. False without a menu bar or when a menu that
  // a set bit needs is missing (the bits handled before stay applied).
  BOOL EnableCommands(BYTE enable, DWORD mask, BYTE standard_date_caption);
  // Puts `text` into a pane of the main status bar, cut with "..." when wider than the pane.
  void SetStatusText(const std::u16string& text, int pane);
  // 276 connected, 277 not connected, into the picture pane.
  void ShowConnectionPicture(UINT id);
  HTREEITEM InsertRootItem();
  // Asks the device for its boxes and puts them under `parent`; false after a reported failure.
  BOOL FillBoxList(HTREEITEM parent, CSHLIBException* error);
  void InsertBoxItems(HTREEITEM parent);
  void RefreshSettingsSummary();
  void Layout(int width, int height);
  // The connect step of the start-up and the device commands: the connection window shown
  // while the back end connects to `address`; true when `error` holds no code.
  BOOL ConnectStep(const char* address, CSHLIBException* error);
  // Empties the tree (records released), the settings summary and the document list.
  void EmptyViews();
  // Text 75 with the error (text 311 for 1260; for the refresh text 354 unless 1605 or 2250),
  // the disconnected picture, and the commands a missing device leaves.
  void ShowDeviceFailure(CSHLIBException& error, bool refresh);
  // "Last Selected Device IP Address" and "Selected Device Name" of the current device.
  void StoreCurrentDevice();
  // Back at the device root: the box list asked again, the tree rebuilt when the boxes changed.
  void RefreshBoxLevel();

  // The tree's selected folder or document in the list: a folder's documents, a document's
  // pages (its properties checked against the device first).
  void ShowSelectedNode();
  // A document's pages as rows filled by the loading worker; `use_cached` keeps the record's
  // page list, `refresh_document` fetches its properties again. False after a failure.
  BOOL ShowDocumentPages(TreeItemRecord* record, BOOL use_cached, BOOL refresh_document);
  BOOL WritePageReportTexts(TreeItemRecord* record);

  // The chosen pages (g_pChosenPages, the build count and the five summary flags): the page
  // rows selected after row `first_selected_plus_one` - 1, or every page of a document.
  BOOL BuildChosenPages(int first_selected_plus_one, SelectedPageNode* tail);
  BOOL BuildChosenDocument(TreeItemRecord* node, SelectedPageNode* tail);
  // Transfer (button 4006): the question, the chosen pages, then the lock and the end of the
  // dialog (scanner source) or the save step (stand-alone).
  void OnTransfer();
  void OnProperties();
  // The stand-alone download of the chosen pages of `record` (null: the tree's selection).
  BOOL SaveChosenPages(TreeItemRecord* record);
  // Deletes the chosen pages or document; `silent` (after a download) asks nothing and the
  // document is already locked.
  void DeleteSelection(BYTE silent);
  // Deletes "*.bmp" of `folder`: 1 when done or none, 0 for an empty name or a failed search.
  static BOOL DeleteCacheBitmaps(const std::string& folder);

  // Tree navigation.
  BOOL FillBoxChildren(HTREEITEM box_item);
  BOOL AddFolderChildren(TreeItemRecord* parent, HTREEITEM parent_item);
  void DeleteChildren(HTREEITEM item);
  void ReleaseRecords(HTREEITEM item);
  static void ReleaseRecord(DWORD_PTR data);
  // The collection cache.
  BOOL FetchCollection(DWORD box, DWORD folder);
  DWORD CachedCount(DWORD box, DWORD folder) const;
  HGLOBAL CachedCollection(DWORD box, DWORD folder) const;
  void ReleaseCollectionCache();

  // The document list.
  BOOL SetColumns();
  void FillBoxLevelRows();
  void ClearListCache(BOOL keep_lists);
  std::u16string ColourText(DWORD kind) const;
  BOOL WriteDocumentReportTexts();
  BOOL WriteBoxReportTexts();
  BOOL WriteReportTexts(BOOL dashed_folders);
  void FitColumn(const std::u16string& text, int column, CDC* dc);
  CImageList* PrepareImageLists(BOOL with_small);
  BOOL ShowBoxContents(BOOL keep_slots);
  BOOL ShowFolderDocuments(TreeItemRecord* node, BOOL keep_slots);
  BOOL FillBoxRow(int i, BoxCollectionItem* collection, CImageList* images);
  BOOL FillFolderRow(int i, TreeItemRecord* record, CImageList* images);
  BOOL FillDocumentRow(TreeItemRecord* record, int i, BOOL is_document, CImageList* images);
  void ShowCountText(int count, int kind);
  void WaitForWorker();
  std::string CacheFile(int number) const;
  std::string FolderBitmapPath() const;
  void SortAndMark();
  void RestoreSortMarks();
  void PutSortArrow(int column, BOOL on, BOOL ascending);
  void ShowThumbnailView();
  // The worker thread: fills the rows of the tree's selection.
  static DWORD WINAPI LoadingWorker(void* dialog);

  BYTE m_bBlockNextExpand = 0, m_bDocumentShown = 0, m_bSkipPasswordPrompt = 0, m_bChooseFromList = 0;
  BYTE m_bCollapsedAfterExpand = 0, m_bTreeChanging = 0, m_bDocumentChoice = 0, m_bBoxesChanged = 0;
  bool m_bSelectedBefore = false;
  BOOL m_bMultiplyKey = FALSE, m_bContextKey = FALSE;
  HTREEITEM m_hLastSelectedItem = nullptr, m_hRememberedItem = nullptr;
  HGLOBAL m_hCollection = nullptr;
  CollectionCacheEntry* m_pCollectionCache = nullptr;
  TreeItemRecord* m_pThumbSlots = nullptr;
  int m_nSlotCount = 0;
  std::atomic<int> m_bWorkerRunning{0};
  int m_nSavedThumbSize = 1;
  BYTE m_bDocumentStatus = 0, m_bQuestionOpen = 0;
  int m_nSortColumn = 0;
  CImageList m_imagesLarge, m_imagesSmall, m_pSortImages;

  int m_nView = 0;
  int m_nThumbSize = 1;
  CButton m_btnClose, m_btnTransfer, m_btnDelete;
  CListCtrl m_listDocuments, m_listSettings;
  CTreeCtrl m_treeBoxes;
  CToolBar m_wndToolBar;
  CCustomStatusBar m_wndProgressBar, m_wndStatusBar;
  HGLOBAL m_hBoxList = nullptr;
  DWORD m_nBoxCount = 0;
  HMODULE m_hLangLib = nullptr;
  std::string m_strFolderBitmap;
  CSHLIBCleanup* m_pCleanup = nullptr;
  BOOL m_bTreeDoubleClick = FALSE;
  BOOL m_bSelectAllChecked = FALSE;

  // The automatic download (stand-alone only): the engine, the restart manager, the failed
  // passes in a row and the retry message while it is up (cleared by the thread's object).
  CAutoDownload* m_pAutoDownload = nullptr;
  CADRestartManager* m_pRestartManager = nullptr;
  int m_nRetryCount = 0;
  std::atomic<CRetryMsgThread*> m_pRetryThread{nullptr};
  // Shows again what the tree and the list showed before the set-up wizard ran.
  void ReturnToPreviousPlace();

 protected:
  // Keys: the context-menu and multiply keys remembered, input held while the loading worker
  // runs (Esc stops it), accelerators 4351 (Ctrl+A, Delete, F5), Esc asked in the scanner source.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnCancel() override;  // Esc: stand-alone ignores it, the scanner source asks first
  void OnOK() override;      // Enter opens the chosen row
  void PostNcDestroy() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnCloseButton();
  afx_msg LRESULT OnPing(WPARAM, LPARAM);
  afx_msg LRESULT OnMinMaxInfo(WPARAM, LPARAM);
  afx_msg void OnTreeDoubleClick(NMHDR*, LRESULT* result);
  afx_msg void OnTreeSelChanged(NMHDR*, LRESULT* result);
  afx_msg void OnTreeItemExpanding(NMHDR*, LRESULT* result);
  afx_msg void OnTreeItemExpanded(NMHDR*, LRESULT* result);
  afx_msg void OnTreeClick(NMHDR*, LRESULT* result);
  afx_msg void OnListDoubleClick(NMHDR*, LRESULT* result);
  afx_msg void OnColumnClick(NMHDR*, LRESULT* result);
  afx_msg LRESULT OnWorkerNotice(WPARAM, LPARAM);
  afx_msg LRESULT OnWorkerCount(WPARAM, LPARAM);
  afx_msg void OnThumbSize(UINT id);
  afx_msg void OnThumbnailButton();
  afx_msg void OnReportView();
  afx_msg void OnListView();
  afx_msg void OnArrange(UINT id);
  afx_msg void OnOpenRow();
  afx_msg LRESULT OnMenuSelect(WPARAM, LPARAM);
  afx_msg void OnShrinkToHalf();
  afx_msg void OnListRightClick(NMHDR*, LRESULT* result);
  afx_msg void OnSelectAll();
  afx_msg void OnHelp();
  afx_msg void OnAbout();
  afx_msg BOOL OnToolTipText(UINT, NMHDR* header, LRESULT* result);
  afx_msg void OnDeleteCommand();
  afx_msg LRESULT OnDeleteAfterTransfer(WPARAM, LPARAM);
  afx_msg LRESULT OnDownloadEnded(WPARAM, LPARAM);
  afx_msg LRESULT OnStartInDialog(WPARAM, LPARAM);
  afx_msg LRESULT OnEngineNotification(WPARAM code, LPARAM value);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnStartAutoDownload();
  afx_msg void OnStopAutoDownload();
  afx_msg void OnAutoDownloadSummary();
  afx_msg void OnRefresh();           // 32835
  afx_msg void OnDeviceList();        // 32833
  afx_msg void OnDiscoverDevice();    // 32832
  afx_msg void OnBoxProperties();     // 32927
  afx_msg void OnFolderProperties();  // 32928

 public:
  void OpenSelectedRow();
  BOOL ChooseBox(int row);
  BOOL AskPassword();  // runs the box password dialog: false when cancelled

 protected:
 private:
  std::u16string Text(UINT id) const;
  BOOL FinishFailedStart();
  void WriteSixValues();
  void ReportConnectFailure(CSHLIBException& error, BOOL report);
  void ReleaseViews();
  void ReleaseBoxList();
  // The automatic download's steps shared by its commands and notifications.
  void LockForAutoDownload();
  void UnlockAfterAutoDownload();
  void EnableTopMenus(BOOL enable);
  void OpenLogAndClearViews();
  void EndPass(int code);
  void EndProgressWindow();
  void ShowRetryMessage();
  void CloseRetryMessage();
  void StopTimers();
  void PublishTitle(const std::u16string& title);
  void ShowStatusDialog();
  // The retry message's window while it is up.
  std::atomic<HWND> m_hRetryWindow{nullptr};

  HBITMAP m_pConnectionPicture = nullptr;
  CImageList m_treeImages;
  CSize m_sizeMin{0, 0};
  bool m_bMinimised = false;
  bool m_bCreated = false;
};

// The refresh's long-list rule: thumbnails and sizes for a list of `n` rows.
void ApplyLongListRule(CSHLIBSharedLibrary& w, DWORD n);
// The number of pages the last chosen-page build made.
extern DWORD g_nBuiltPageCount;
class CSHLIBDownLoadInProgress;
// The download progress window of the stand-alone browser, one for the library.
extern CSHLIBDownLoadInProgress* g_pDownloadProgress;

// The window's values for outside programs: the class name and the title.
BOOL PublishWindow(HWND window, HMODULE language);
void WithdrawWindow();
