// CStatusBarCtrl, CStatusBar and CPaneStatusBar over the status bar control.
#include <algorithm>

#include "afx/afxext.h"

// Runs a status bar made of panes on top of the system's status bar control. CStatusBar keeps the
// id, style, width and text of the panes in panes_, and UpdateAllPanes turns that list into the
// control's parts and texts, so a change to the list must be followed by that call. CPaneStatusBar
// adds pictures and a progress display, which it draws itself after the control has painted. Its
// setters therefore only store state and invalidate the window; the drawing happens at the next
// WM_PAINT.
IMPLEMENT_DYNAMIC(CStatusBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CWnd)
IMPLEMENT_DYNAMIC(CPaneStatusBar, CStatusBar)

namespace {

// Measures with the font the control reports, as a fresh DC would otherwise measure with its
// default font. Without a DC the width is 0.
int TextWidth(HWND bar, const CString& text) {
  HDC dc = ::GetDC(bar);
  if (!dc) return 0;
  HGDIOBJ old = nullptr;
  if (HFONT f = reinterpret_cast<HFONT>(::SendMessageW(bar, WM_GETFONT, 0, 0))) old = ::SelectObject(dc, f);
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, text.str().c_str(), text.GetLength(), &sz);
  // The DC gets its former font back before release, so the control's font is not left selected in
  // it.
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(bar, dc);
  return sz.cx;
}

}  // namespace

CString CStatusBarCtrl::GetText(int nPane, int* pType) const {
  // The reply packs two values: the text length in the low word and the drawing type in the high
  // word.
  const LRESULT info = SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(nPane));
  if (pType) *pType = HIWORD(info);
  std::u16string buf(static_cast<std::size_t>(LOWORD(info)) + 1, u'\0');
  // For an owner-drawn pane the control holds a value of the application's, not a string, so
  // nothing is copied into the buffer.
  if (!(HIWORD(info) & SBT_OWNERDRAW))
    SendMessage(SB_GETTEXTW, static_cast<WPARAM>(nPane), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(LOWORD(info));
  return CString(std::move(buf));
}

int CStatusBarCtrl::GetTextLength(int nPane, int* pType) const {
  const LRESULT info = SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(nPane));
  if (pType) *pType = HIWORD(info);
  return LOWORD(info);
}

BOOL CStatusBarCtrl::GetBorders(int& nHorz, int& nVert, int& nSpacing) const {
  // The control fills in the horizontal border, the vertical border and the space between panes,
  // in that order. The zeros are what the caller sees if the message fails.
  int b[3] = {0, 0, 0};
  const BOOL r = SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(b)) != 0;
  nHorz = b[0];
  nVert = b[1];
  nSpacing = b[2];
  return r;
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) { return CreateEx(pParentWnd, 0, dwStyle, nID); }

BOOL CStatusBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  // The CBRS bits describe the bar to the class library and are kept here. They are masked out of
  // the window style below, where the control would read them as something else.
  bar_style_ = dwStyle & CBRS_ALL;
  const DWORD style =
      (dwStyle & ~CBRS_ALL) | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE | dwCtrlStyle;
  // The window starts with no size and is placed once it exists, as a strip 20 pixels high along
  // the bottom of the parent's client area.
  RECT r{0, 0, 0, 0};
  if (!CWnd::CreateEx(0, STATUSCLASSNAMEW, nullptr, style | WS_CHILD, r, pParentWnd, nID)) return FALSE;
  // The bar takes the height of its font's text at the parent's bottom until its owner moves it.
  RECT pr;
  ::GetClientRect(pParentWnd->m_hWnd, &pr);
  if (HFONT f = reinterpret_cast<HFONT>(::SendMessageW(pParentWnd->m_hWnd, WM_GETFONT, 0, 0)))
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
  ::SetWindowPos(m_hWnd, nullptr, 0, pr.bottom - 20, pr.right, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// Builds the new list aside and swaps it in at the end, so bad arguments leave the old panes
// alone. An indicator with no text makes the result FALSE, but the panes are still installed.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  // The limit of 256 keeps the highest index at 255, which fits the low byte that SB_SETTEXT
  // reserves for it.
  if (!m_hWnd || nIDCount < 1 || nIDCount > 256 || !lpIDArray) return FALSE;
  std::vector<Pane> panes(static_cast<std::size_t>(nIDCount));
  BOOL ok = TRUE;
  for (int i = 0; i < nIDCount; ++i) {
    Pane& p = panes[static_cast<std::size_t>(i)];
    p.id = lpIDArray[i];
    if (p.id == ID_SEPARATOR) {
      // A leading separator becomes the message pane, which takes the free width. Later separators
      // keep the default style.
      if (i == 0) p.style = SBPS_STRETCH | SBPS_NOBORDERS;
      continue;
    }
    // The string resource comes first; the three lock-key indicators fall back to built-in texts.
    if (!p.text.LoadString(p.id)) {
      switch (p.id) {
        case ID_INDICATOR_CAPS: p.text = u"CAP"; break;
        case ID_INDICATOR_NUM: p.text = u"NUM"; break;
        case ID_INDICATOR_SCRL: p.text = u"SCRL"; break;
        default: ok = FALSE; break;  // an indicator without its text
      }
    }
    p.width = TextWidth(m_hWnd, p.text);
  }
  panes_ = std::move(panes);
  UpdateAllPanes(TRUE, TRUE);
  return ok;
}

// Gives the first match, so of several separators only the leftmost can be found this way.
int CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (std::size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].id == nIDFind) return static_cast<int>(i);
  return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
  return ValidIndex(nIndex) ? panes_[static_cast<std::size_t>(nIndex)].id : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  if (ValidIndex(nIndex))
    ::SendMessageW(m_hWnd, SB_GETRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

// A bad index sets all three outputs to 0, so the caller never reads stale values.
void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
  if (!ValidIndex(nIndex)) {
    nID = nStyle = 0;
    cxWidth = 0;
    return;
  }
  const Pane& p = panes_[static_cast<std::size_t>(nIndex)];
  nID = p.id;
  nStyle = p.style;
  cxWidth = p.width;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
  if (!ValidIndex(nIndex)) return;
  Pane& p = panes_[static_cast<std::size_t>(nIndex)];
  p.id = nID;
  p.style = nStyle;
  // Negative widths become 0, so the right edges worked out in UpdateAllPanes do not run
  // backwards.
  p.width = std::max(cxWidth, 0);
  UpdateAllPanes(TRUE, TRUE);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
  return ValidIndex(nIndex) ? panes_[static_cast<std::size_t>(nIndex)].style : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
  if (!ValidIndex(nIndex)) return;
  panes_[static_cast<std::size_t>(nIndex)].style = nStyle;
  UpdateAllPanes(TRUE, TRUE);
}

CString CStatusBar::GetPaneText(int nIndex) const {
  return ValidIndex(nIndex) ? panes_[static_cast<std::size_t>(nIndex)].text : CString();
}

// The text is stored even with bUpdate FALSE or before the window exists. It then reaches the
// control at the next UpdateAllPanes.
BOOL CStatusBar::SetPaneText(int nIndex, const char16_t* lpszNewText, BOOL bUpdate) {
  if (!ValidIndex(nIndex)) return FALSE;
  Pane& p = panes_[static_cast<std::size_t>(nIndex)];
  // UpdateAllPanes passes a pane's own text back in, so the temporary CString copies it before
  // p.text is assigned.
  p.text = lpszNewText ? CString(lpszNewText) : CString();
  if (bUpdate && m_hWnd) {
    // The drawing type shares wParam with the index and lies above its low byte. Pane 2 with
    // SBT_NOBORDERS (0x0100) sends 0x0102.
    const UINT type = p.style & (SBT_NOBORDERS | SBT_POPOUT);
    ::SendMessageW(m_hWnd, SB_SETTEXTW, static_cast<WPARAM>(nIndex) | type,
                   reinterpret_cast<LPARAM>(p.text.str().c_str()));
  }
  return TRUE;
}

// Sets the parts before the texts, because the control must have a pane before it can take that
// pane's text.
void CStatusBar::UpdateAllPanes(BOOL bUpdateRects, BOOL bUpdateText) {
  if (!m_hWnd || panes_.empty()) return;
  if (bUpdateRects) {
    int borders[3] = {0, 2, 2};
    ::SendMessageW(m_hWnd, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    RECT c;
    ::GetClientRect(m_hWnd, &c);
    // Each pane its width and the between-space; what is left goes to the stretching pane.
    int fixed = borders[0] + borders[2] * (static_cast<int>(panes_.size()) - 1);
    for (const auto& p : panes_)
      if (!(p.style & SBPS_STRETCH)) fixed += p.width;
    // For example, with borders 0, 2, 2, a client width of 300 and panes of stretch, 30 and 40,
    // fixed is 0 + 2 * 2 + 70 = 74 and stretch is 226. The right edges become 226, 258 and 300. A
    // bar that is too narrow gives 0, not a negative width.
    const int stretch = std::max(0, static_cast<int>(c.right) - fixed);
    std::vector<int> rights;
    int x = borders[0];
    bool stretched = false;
    for (const auto& p : panes_) {
      // Only the first pane with the stretch style takes the free width.
      const bool grows = (p.style & SBPS_STRETCH) && !stretched;
      stretched = stretched || grows;
      x += grows ? stretch : p.width;
      rights.push_back(x);
      x += borders[2];
    }
    ::SendMessageW(m_hWnd, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
  }
  if (bUpdateText)
    for (std::size_t i = 0; i < panes_.size(); ++i)
      SetPaneText(static_cast<int>(i), panes_[i].text.str().c_str(), TRUE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

BOOL CPaneStatusBar::SetPanePicture(int nIndex, HBITMAP hBitmap) {
  if (!ValidIndex(nIndex)) return FALSE;
  // The list grows on first use and may be shorter than panes_, so its readers check its own size.
  if (pictures_.size() < panes_.size()) pictures_.resize(panes_.size(), nullptr);
  // Only the handle is stored. The bitmap must stay alive while it is set here, as each paint
  // reads it again.
  pictures_[static_cast<std::size_t>(nIndex)] = hBitmap;
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

HBITMAP CPaneStatusBar::GetPanePicture(int nIndex) const {
  return nIndex >= 0 && static_cast<std::size_t>(nIndex) < pictures_.size()
             ? pictures_[static_cast<std::size_t>(nIndex)]
             : nullptr;
}

// An upper limit below the lower one is raised to it, since std::clamp in SetProgressPos needs
// ordered bounds.
void CPaneStatusBar::StartProgress(int nLower, int nUpper, int nStep) {
  progress_ = true;
  lower_ = nLower;
  upper_ = std::max(nUpper, nLower);
  step_ = nStep;
  pos_ = lower_;
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The last step stops at the upper limit: StartProgress(0, 100, 30) and four steps give 30, 60, 90
// and 100.
void CPaneStatusBar::StepProgress() { SetProgressPos(pos_ + step_); }

void CPaneStatusBar::SetProgressPos(int nPos) {
  // Positions are ignored before StartProgress and after EndProgress.
  if (!progress_) return;
  pos_ = std::clamp(nPos, lower_, upper_);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPaneStatusBar::EndProgress() {
  progress_ = false;
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CPaneStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base class goes first so that the control finishes painting; drawn earlier, the pictures
  // and the bar would be covered.
  const LRESULT r = CStatusBar::WindowProc(message, wParam, lParam);
  if (message == WM_PAINT && m_hWnd) PaintExtras();
  return r;
}

// Over what the control painted: each pane's picture, then the progress display.
void CPaneStatusBar::PaintExtras() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  // Both sizes bound the loop, because the pane list can be replaced by a shorter one while the
  // pictures remain.
  for (std::size_t i = 0; i < pictures_.size() && i < panes_.size(); ++i) {
    HBITMAP b = pictures_[i];
    if (!b) continue;
    BITMAP bm{};
    RECT r;
    if (!::GetObjectW(b, sizeof bm, &bm) || !::SendMessageW(m_hWnd, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r)))
      continue;
    RECT in = r;
    ::InflateRect(&in, -1, -1);
    ::FillRect(dc, &in, ::GetSysColorBrush(COLOR_BTNFACE));
    HDC src = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(src, b);
    // A bitmap larger than the pane is cropped from its top left corner and a smaller one is
    // centred: 16 pixels in a width of 40 start at (40 - 16) / 2 = 12.
    const int w = std::min<int>(bm.bmWidth, in.right - in.left), h = std::min<int>(bm.bmHeight, in.bottom - in.top);
    ::BitBlt(dc, in.left + (in.right - in.left - w) / 2, in.top + (in.bottom - in.top - h) / 2, w, h, src, 0, 0,
             SRCCOPY);
    ::SelectObject(src, old);
    ::DeleteDC(src);
  }
  RECT r;
  // The progress display always uses pane 0 and covers the text there while progress_ is set.
  if (progress_ && ::SendMessageW(m_hWnd, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r))) {
    RECT in = r;
    ::InflateRect(&in, -2, -2);
    ::FillRect(dc, &in, ::GetSysColorBrush(COLOR_BTNFACE));
    const long long span = static_cast<long long>(upper_) - lower_;
    RECT bar = in;
    // The filled part is proportional: a width of 200, a range of 0 to 50 and position 10 give 200
    // * 10 / 50 = 40 pixels. An empty range would divide by zero, so it draws no bar.
    bar.right = span > 0 ? static_cast<LONG>(in.left + (in.right - in.left) * (pos_ - lower_) / span) : in.left;
    ::FillRect(dc, &bar, ::GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  ::ReleaseDC(m_hWnd, dc);
}
