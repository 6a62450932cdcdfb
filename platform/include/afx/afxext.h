// The class library's bars: the status bar control's wrapper (CStatusBarCtrl), the status
// bar of panes by indicator id (CStatusBar), and a status bar whose panes may show a picture
// and which can show a progress display inside itself (CPaneStatusBar).
#pragma once

#include <vector>

#include "afx/afxwin.h"
#include "win/commctrl.h"

#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
#define ID_INDICATOR_EXT 0xE700u
#define ID_INDICATOR_CAPS 0xE701u
#define ID_INDICATOR_NUM 0xE702u
#define ID_INDICATOR_SCRL 0xE703u
#define AFX_IDW_STATUS_BAR 0xE801u

// Bar styles of the class library (kept by the object, never given to the window).
#define CBRS_ALIGN_TOP 0x2000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_BORDER_TOP 0x0200u
#define CBRS_TOP (CBRS_ALIGN_TOP | 0x0800u)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ALL 0x0040FFFFu

// Pane styles.
#define SBPS_NORMAL 0x0000u
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000u
#define SBPS_STRETCH 0x08000000u

class CStatusBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CStatusBarCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, STATUSCLASSNAMEW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  BOOL SetParts(int nParts, int* pWidths) {
    return SendMessage(SB_SETPARTS, static_cast<WPARAM>(nParts), reinterpret_cast<LPARAM>(pWidths)) != 0;
  }
  int GetParts(int nParts, int* pParts) const {
    return static_cast<int>(SendMessage(SB_GETPARTS, static_cast<WPARAM>(nParts), reinterpret_cast<LPARAM>(pParts)));
  }
  BOOL SetText(const char16_t* lpszText, int nPane, int nType) {
    return SendMessage(SB_SETTEXTW, static_cast<WPARAM>(nPane | nType), reinterpret_cast<LPARAM>(lpszText)) != 0;
  }
  CString GetText(int nPane, int* pType = nullptr) const;
  int GetTextLength(int nPane, int* pType = nullptr) const;
  BOOL GetBorders(int& nHorz, int& nVert, int& nSpacing) const;
  BOOL GetRect(int nPane, LPRECT lpRect) const {
    return SendMessage(SB_GETRECT, static_cast<WPARAM>(nPane), reinterpret_cast<LPARAM>(lpRect)) != 0;
  }
  void SetMinHeight(int nMin) { SendMessage(SB_SETMINHEIGHT, static_cast<WPARAM>(nMin)); }
  BOOL SetSimple(BOOL bSimple = TRUE) { return SendMessage(SB_SIMPLE, static_cast<WPARAM>(bSimple)) != 0; }
  BOOL IsSimple() const { return SendMessage(SB_ISSIMPLE) != 0; }
  BOOL SetIcon(int nPane, HICON hIcon) {
    return SendMessage(SB_SETICON, static_cast<WPARAM>(nPane), reinterpret_cast<LPARAM>(hIcon)) != 0;
  }
};

// Panes by indicator id: SetIndicators loads each pane's text from the resource string of its
// id (ID_SEPARATOR: an empty pane; the keyboard indicators have texts of their own) and fails
// for an id without one. A pane is as wide as its text, the SBPS_STRETCH pane takes what is
// left; the first pane stretches when it is a separator. The window is made with
// CCS_NOPARENTALIGN | CCS_NORESIZE, so its owner places it.
class CStatusBar : public CWnd {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  int GetCount() const { return static_cast<int>(panes_.size()); }
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  UINT GetPaneStyle(int nIndex) const;
  void SetPaneStyle(int nIndex, UINT nStyle);
  CString GetPaneText(int nIndex) const;
  void GetPaneText(int nIndex, CString& rString) const { rString = GetPaneText(nIndex); }
  BOOL SetPaneText(int nIndex, const char16_t* lpszNewText, BOOL bUpdate = TRUE);
  // The same window seen as the control (CStatusBarCtrl adds no data to CWnd).
  CStatusBarCtrl& GetStatusBarCtrl() const { return *reinterpret_cast<CStatusBarCtrl*>(const_cast<CStatusBar*>(this)); }
  // Lays the panes out again (their widths and the stretching pane) and/or gives the control
  // their texts.
  void UpdateAllPanes(BOOL bUpdateRects, BOOL bUpdateText);
  DWORD GetBarStyle() const { return bar_style_; }

 protected:
  struct Pane {
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    CString text;
  };
  bool ValidIndex(int nIndex) const { return nIndex >= 0 && nIndex < static_cast<int>(panes_.size()); }
  std::vector<Pane> panes_;
  DWORD bar_style_ = 0;
};

// A status bar whose panes may show a picture instead of their text (the bitmap is borrowed;
// drawn centred in the pane) and which can show a progress display across its first pane.
class CPaneStatusBar : public CStatusBar {
  DECLARE_DYNAMIC(CPaneStatusBar)
 public:
  BOOL SetPanePicture(int nIndex, HBITMAP hBitmap);
  HBITMAP GetPanePicture(int nIndex) const;
  // The progress display: a range, a position and a step, as a progress bar has.
  void StartProgress(int nLower, int nUpper, int nStep = 1);
  void StepProgress();
  void SetProgressPos(int nPos);
  void EndProgress();
  bool ProgressShown() const { return progress_; }
  int ProgressPos() const { return pos_; }
  int ProgressUpper() const { return upper_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PaintExtras();

 private:
  std::vector<HBITMAP> pictures_;
  bool progress_ = false;
  int lower_ = 0, upper_ = 100, pos_ = 0, step_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Tool bars.
#define AFX_IDW_TOOLBAR 0xE800u
#ifndef ID_VIEW_TOOLBAR
#define ID_VIEW_TOOLBAR 0xE800u
#endif
#define CBRS_TOOLTIPS 0x0010u
#define CBRS_FLYBY 0x0020u
// Fly-by texts: a tool bar with CBRS_FLYBY sends its owner WM_SETMESSAGESTRING (wParam a
// command id) when the pointer comes onto a button, and with AFX_IDS_IDLEMESSAGE when it
// leaves the buttons.
#define WM_SETMESSAGESTRING 0x0362
#define AFX_IDS_IDLEMESSAGE 0xE001
#define CBRS_GRIPPER 0x00400000u
#define CBRS_SIZE_DYNAMIC 0x0400u

// Button styles of the class library: the button's style in the low word, its state in the
// high word, "disabled" standing for a state without TBSTATE_ENABLED.
#define TBBS_BUTTON MAKELONG(TBSTYLE_BUTTON, 0)
#define TBBS_SEPARATOR MAKELONG(TBSTYLE_SEP, 0)
#define TBBS_CHECKBOX MAKELONG(TBSTYLE_CHECK, 0)
#define TBBS_GROUP MAKELONG(TBSTYLE_GROUP, 0)
#define TBBS_CHECKGROUP MAKELONG(TBSTYLE_CHECKGROUP, 0)
#define TBBS_DROPDOWN MAKELONG(TBSTYLE_DROPDOWN, 0)
#define TBBS_CHECKED MAKELONG(0, TBSTATE_CHECKED)
#define TBBS_PRESSED MAKELONG(0, TBSTATE_PRESSED)
#define TBBS_DISABLED MAKELONG(0, TBSTATE_ENABLED)
#define TBBS_INDETERMINATE MAKELONG(0, TBSTATE_INDETERMINATE)
#define TBBS_HIDDEN MAKELONG(0, TBSTATE_HIDDEN)

class CToolBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolBarCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  BOOL EnableButton(int nID, BOOL bEnable = TRUE) { return Bool(TB_ENABLEBUTTON, nID, bEnable); }
  BOOL CheckButton(int nID, BOOL bCheck = TRUE) { return Bool(TB_CHECKBUTTON, nID, bCheck); }
  BOOL PressButton(int nID, BOOL bPress = TRUE) { return Bool(TB_PRESSBUTTON, nID, bPress); }
  BOOL HideButton(int nID, BOOL bHide = TRUE) { return Bool(TB_HIDEBUTTON, nID, bHide); }
  BOOL IsButtonEnabled(int nID) const { return SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(nID)) > 0; }
  BOOL IsButtonChecked(int nID) const { return SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(nID)) > 0; }
  BOOL IsButtonPressed(int nID) const { return SendMessage(TB_ISBUTTONPRESSED, static_cast<WPARAM>(nID)) > 0; }
  BOOL IsButtonHidden(int nID) const { return SendMessage(TB_ISBUTTONHIDDEN, static_cast<WPARAM>(nID)) > 0; }
  int GetState(int nID) const { return static_cast<int>(SendMessage(TB_GETSTATE, static_cast<WPARAM>(nID))); }
  BOOL SetState(int nID, UINT nState) { return Bool(TB_SETSTATE, nID, static_cast<BOOL>(nState)); }
  int AddBitmap(int nNumButtons, UINT nBitmapID);
  BOOL AddButtons(int nNumButtons, LPTBBUTTON lpButtons) {
    return SendMessage(TB_ADDBUTTONSW, static_cast<WPARAM>(nNumButtons), reinterpret_cast<LPARAM>(lpButtons)) != 0;
  }
  BOOL InsertButton(int nIndex, LPTBBUTTON lpButton) {
    return SendMessage(TB_INSERTBUTTONW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpButton)) != 0;
  }
  BOOL DeleteButton(int nIndex) { return SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(nIndex)) != 0; }
  BOOL GetButton(int nIndex, LPTBBUTTON lpButton) const {
    return SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpButton)) != 0;
  }
  int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
  UINT CommandToIndex(UINT nID) const { return static_cast<UINT>(SendMessage(TB_COMMANDTOINDEX, nID)); }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)) != 0;
  }
  int HitTest(LPPOINT ppt) const { return static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(ppt))); }
  BOOL SetButtonSize(CSize size) { return SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy)) != 0; }
  BOOL SetBitmapSize(CSize size) { return SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy)) != 0; }
  CSize GetButtonSize() const {
    const LRESULT r = SendMessage(TB_GETBUTTONSIZE);
    return CSize(LOWORD(r), HIWORD(r));
  }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)); }
  void AutoSize() { SendMessage(TB_AUTOSIZE); }
  DWORD SetExtendedStyle(DWORD dwExStyle) { return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, dwExStyle)); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(TB_GETEXTENDEDSTYLE)); }
  HIMAGELIST SetImageList(HIMAGELIST himl) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(himl)));
  }

 private:
  BOOL Bool(UINT m, int nID, BOOL on) {
    return SendMessage(m, static_cast<WPARAM>(nID), MAKELPARAM(on ? 1 : 0, 0)) != 0;
  }
};

// A tool bar of buttons by command id. LoadToolBar takes the TOOLBAR resource (the button
// size and the commands, 0 for a separator) and the bitmap of the same id from the current
// resource library; buttons are the bitmap size plus 7 pixels each way. The window is made
// with CCS_NOPARENTALIGN | CCS_NORESIZE, so its owner places it; CBRS_TOOLTIPS gives it a tool
// tip control whose texts its owner gives (TTN_NEEDTEXT, the button's command as idFrom).
class CToolBar : public CWnd {
  DECLARE_DYNAMIC(CToolBar)
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                UINT nID = AFX_IDW_TOOLBAR);
  BOOL LoadToolBar(UINT nIDResource);
  BOOL LoadToolBar(const char16_t* lpszResourceName);
  BOOL LoadBitmap(UINT nIDResource);
  // Buttons for the ids (ID_SEPARATOR: a separator); the images in order of the buttons.
  BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
  void SetSizes(SIZE sizeButton, SIZE sizeImage);
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  UINT GetButtonStyle(int nIndex) const;
  void SetButtonStyle(int nIndex, UINT nStyle);
  void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
  void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
  // The text shown under a button's picture (the bar's buttons grow to hold it).
  BOOL SetButtonText(int nIndex, const char16_t* lpszText);
  CString GetButtonText(int nIndex) const;
  int GetCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
  DWORD GetBarStyle() const { return bar_style_; }
  void SetBarStyle(DWORD dwStyle) { bar_style_ = dwStyle & CBRS_ALL; }
  // The same window seen as the control (CToolBarCtrl adds no data to CWnd).
  CToolBarCtrl& GetToolBarCtrl() const { return *reinterpret_cast<CToolBarCtrl*>(const_cast<CToolBar*>(this)); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  DWORD bar_style_ = 0;
  UINT flyby_ = 0;  // the command whose text the owner was told of last (0: the idle text)
};

// A splash window: a pop-up without a frame showing one bitmap of the current resource
// library, centred on the screen (or on `pParentWnd`), shown and painted at once by Create.
// It stays until DestroyWindow, or until `nMillis` have passed (on a window timer) when
// Create is given a time.
class CSplashWnd : public CWnd {
  DECLARE_DYNAMIC(CSplashWnd)
 public:
  BOOL Create(UINT nBitmapID, CWnd* pParentWnd = nullptr, UINT nMillis = 0);
  HBITMAP GetBitmap() const { return bitmap_; }
  ~CSplashWnd() override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HBITMAP bitmap_ = nullptr;
  SIZE size_{};
};
