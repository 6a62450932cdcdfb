// The box browser's main window: the device's boxes in a tree, their contents in a list,
// a tool bar, two status bars and the command buttons. Run modally by fnExportSharedLibrary.
#pragma once

#include <afx/afxcmn.h>
#include <afx/afxext.h>
#include <afx/afxwin.h>

#include <string>

#include "boxbrowse/app.h"
#include "boxbrowse/backend.h"

// The view and size last stored for the document list: 0 icons, 1 report, 2 list.
inline constexpr int kViewIcons = 0, kViewReport = 1, kViewList = 2;
// The tree item data of the device root; smaller values are box indices.
inline constexpr DWORD_PTR kRootItemData = 400;
// The browser answers this message with the same number, so a second launcher finds it.
inline constexpr UINT kBrowserPing = 9998;
// 1 on a Windows 9x platform (platform id 1).
extern int g_bWin9x;
inline constexpr const char* kPublishedWindowKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\FileDownloader\\";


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

  // Seams of the document and page display; they only tidy the list for now.
  void ShowSelectedNode();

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

 protected:
  void OnCancel() override;  // Esc: stand-alone ignores it, the scanner source asks first
  void OnOK() override {}
  void PostNcDestroy() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnCloseButton();
  afx_msg LRESULT OnPing(WPARAM, LPARAM);
  afx_msg LRESULT OnMinMaxInfo(WPARAM, LPARAM);
  afx_msg void OnTreeDoubleClick(NMHDR*, LRESULT* result);
  afx_msg void OnTreeSelChanged(NMHDR*, LRESULT* result);

 private:
  std::u16string Text(UINT id) const;
  BOOL FinishFailedStart();
  void WriteSixValues();
  void ReportConnectFailure(CSHLIBException& error, BOOL report);
  void ReleaseViews();

  HBITMAP m_pConnectionPicture = nullptr;
  CImageList m_treeImages;
  CSize m_sizeMin{0, 0};
  bool m_bMinimised = false;
  bool m_bCreated = false;
};

// The window's values for outside programs: the class name and the title.
BOOL PublishWindow(HWND window, HMODULE language);
void WithdrawWindow();
