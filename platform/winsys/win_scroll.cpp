// A window's own scroll bars (WS_HSCROLL / WS_VSCROLL), and the scroll-bar calls for every
// bar: SB_CTL goes to the control as SBM_* messages (a scroll bar, or a control made over
// one, answers them); SB_HORZ and SB_VERT are the window's own bars, kept here.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "winsys/scrollbar.h"
#include "win/errhandlingapi.h"
#include "win/wingdi.h"

namespace plat::scroll {

// Keeps the range, page and position of each window's own scroll bars in a table and serves the
// scroll-bar calls from it, while SB_CTL calls are sent on to the control as messages. Changes
// made through SetScrollInfo pass through Apply, which holds the position between the minimum and
// the value TopPos gives. The position and range calls are thin wrappers over SetScrollInfo and
// GetScrollInfo. The table is shared by all threads under g_mu.
int TopPos(const Bar& b) {
  const long long hi = static_cast<long long>(b.max) - std::max<long long>(b.page, 1) + 1;
  return static_cast<int>(std::max<long long>(hi, b.min));
}

// Range, page and position are applied in this order because each is limited by the one before.
// With range 0 to 99 and page 10, a position of 95 becomes 90. The limits are applied whatever the
// mask says, so shrinking the range alone also pulls the old position in. A maximum below the
// minimum is raised to it.
void Apply(Bar* b, const SCROLLINFO& si) {
  if (si.fMask & SIF_RANGE) {
    b->min = si.nMin;
    b->max = std::max(si.nMax, si.nMin);
  }
  if (si.fMask & SIF_PAGE) b->page = si.nPage;
  const long long span = static_cast<long long>(b->max) - b->min + 1;
  // The cast loses nothing: a span smaller than the page fits in a UINT as well.
  if (static_cast<long long>(b->page) > span) b->page = static_cast<UINT>(span);
  if (si.fMask & SIF_POS) b->pos = si.nPos;
  b->pos = std::clamp(b->pos, b->min, TopPos(*b));
  b->set = true;
}

// Writes only the fields the mask asks for. The short form of the structure ends before nTrackPos,
// so that field needs the full size.
void Fill(const Bar& b, SCROLLINFO* si) {
  if (si->fMask & SIF_RANGE) {
    si->nMin = b.min;
    si->nMax = b.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b.page;
  if (si->fMask & SIF_POS) si->nPos = b.pos;
  if ((si->fMask & SIF_TRACKPOS) && si->cbSize >= sizeof(SCROLLINFO)) si->nTrackPos = b.track;
}

// Accepts the structure with or without its last int, nTrackPos.
bool SizeOk(const SCROLLINFO* si) {
  return si && (si->cbSize == sizeof(SCROLLINFO) || si->cbSize == sizeof(SCROLLINFO) - sizeof(int));
}

void PaintArrow(HDC dc, const RECT& r, bool vertical, bool forward, bool enabled) {
  RECT box = r;
  DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  const int len = vertical ? r.bottom - r.top : r.right - r.left;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = std::max(len / 4, 1);
  // The sign of d turns the triangle round. For a vertical arrow 16 pixels long s is 4, so a
  // forward arrow has its tip 4 below the centre and its base 4 above, 16 wide.
  const int d = forward ? s : -s;
  POINT p[3];
  if (vertical) p[0] = {cx, cy + d}, p[1] = {cx - s * 2, cy - d}, p[2] = {cx + s * 2, cy - d};
  else p[0] = {cx + d, cy}, p[1] = {cx - d, cy - s * 2}, p[2] = {cx - d, cy + s * 2};
  HGDIOBJ ob = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // Without the null pen the polygon would get an outline in the DC's current pen.
  HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, p, 3);
  SelectObject(dc, op);
  SelectObject(dc, ob);
}

}  // namespace plat::scroll

namespace {

using plat::scroll::Apply;
using plat::scroll::Bar;
using plat::scroll::Fill;
using plat::scroll::SizeOk;

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Indexed directly by SB_HORZ and SB_VERT, which are 0 and 1.
struct WindowBars {
  Bar bars[2];
};
std::mutex g_mu;
std::unordered_map<HWND, WindowBars>& Windows() {
  static auto* m = new std::unordered_map<HWND, WindowBars>;
  return *m;
}

// Drops the entries of windows that are gone, now and then, so the table stays small.
void PruneLocked() {
  // The limit follows the table's size, so the full sweep runs rarely. If 40 of 64 entries
  // survive, the next sweep waits for 80; the limit never drops below 64.
  static std::size_t next_prune = 64;
  auto& m = Windows();
  if (m.size() < next_prune) return;
  for (auto it = m.begin(); it != m.end();) it = IsWindow(it->first) ? std::next(it) : m.erase(it);
  next_prune = std::max<std::size_t>(64, m.size() * 2);
}

// SB_CTL goes to the window as SBM_* messages (a scroll bar, or a control made over one,
// answers them); SB_HORZ and SB_VERT are the window's own bars.
bool CheckBar(HWND h, int bar) {
  if (!IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // SB_BOTH is refused too, so once SB_CTL is dealt with, the bar number is a valid index into
  // WindowBars.
  if (bar != SB_CTL && bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
  if (!CheckBar(hwnd, nBar)) return 0;
  if (!SizeOk(lpsi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (nBar == SB_CTL)
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
  int pos;
  {
    std::lock_guard<std::mutex> l(g_mu);
    PruneLocked();
    Bar& b = Windows()[hwnd].bars[nBar];
    Apply(&b, *lpsi);
    pos = b.pos;
  }
  // Called after g_mu is released, because drawing the frame reads the bar through GetScrollInfo,
  // which takes the same non-recursive mutex.
  if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
  if (!CheckBar(hwnd, nBar)) return FALSE;
  if (!SizeOk(lpsi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (nBar == SB_CTL)
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
  // Stays a default Bar when the window has no entry; reading does not create one.
  Bar b;
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto it = Windows().find(hwnd);
    if (it != Windows().end()) b = it->second.bars[nBar];
  }
  const DWORD want = nBar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  // Fails only if no values were ever set and the style is missing too. A bar whose style was
  // removed still reports its values.
  if (!b.set && !(StyleOf(hwnd) & want)) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return FALSE;
  }
  Fill(b, lpsi);
  return TRUE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
  if (!CheckBar(hWnd, nBar)) return 0;
  // If this fails, old.nPos stays 0 and that is returned as the previous position.
  GetScrollInfo(hWnd, nBar, &old);
  const SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, nPos, 0};
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return old.nPos;
}

int GetScrollPos(HWND hWnd, int nBar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // A failure also reads as 0, so it cannot be told from a real position 0 by the result.
  return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  if (!CheckBar(hWnd, nBar)) return FALSE;
  const SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  // The page is left alone, but Apply may cut it and the position to fit the new range. The result
  // is ignored because it is a position, where 0 is no sign of failure.
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!lpMinPos || !lpMaxPos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller's variables are written only after this succeeds.
  if (!GetScrollInfo(hWnd, nBar, &si)) return FALSE;
  *lpMinPos = si.nMin;
  *lpMaxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (wBar == SB_CTL) return ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE), TRUE;
  DWORD bits = wBar == SB_HORZ   ? WS_HSCROLL
               : wBar == SB_VERT ? WS_VSCROLL
               : wBar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                 : 0;
  if (!bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD s = StyleOf(hWnd);
  SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG>(bShow ? (s | bits) : (s & ~bits)));
  // Changing the style bits does not move anything by itself; SWP_FRAMECHANGED has the client area
  // worked out again with or without the bar. The stored range and position are not touched, so
  // they are still there when the bar returns.
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (wSBflags == SB_CTL) return static_cast<BOOL>(SendMessageW(hWnd, SBM_ENABLE_ARROWS, wArrows, 0));
  std::lock_guard<std::mutex> l(g_mu);
  // May create an entry, but leaves its set flag alone, so GetScrollInfo still goes by the window
  // style until values are given.
  WindowBars& wb = Windows()[hWnd];
  if (wSBflags == SB_HORZ || wSBflags == SB_BOTH) wb.bars[SB_HORZ].disabled_arrows = wArrows & ESB_DISABLE_BOTH;
  if (wSBflags == SB_VERT || wSBflags == SB_BOTH) wb.bars[SB_VERT].disabled_arrows = wArrows & ESB_DISABLE_BOTH;
  return TRUE;
}
