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

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PaintExtras();

 private:
  std::vector<HBITMAP> pictures_;
  bool progress_ = false;
  int lower_ = 0, upper_ = 100, pos_ = 0, step_ = 1;
};
