/*
 * Implements a narrow vertical bar that the user drags sideways. Create or PlaceAt positions it
 * and pins both limits to its centre, so SetLimits has to follow before a drag can go anywhere.
 * While the button is down only tracker lines move on the screen; on release MoveTo moves the
 * window and stores the offset in the registry, and the parent learns of the shift through
 * WM_NOTIFY. StoredSplitOffset reads the offset back.
 */
#include "splitter.h"

#include <cstdlib>
#include <string>

#include "language.h"
#include "win/wingdi.h"
#include "win/winreg.h"
#include "win/winuser.h"

namespace abviewer {

namespace {
HCURSOR g_size_cursor = nullptr;  // loaded with the first bar, never freed
}

BEGIN_MESSAGE_MAP(CSplitterBar, CStatic)
ON_WM_PAINT()
ON_MESSAGE(WM_SETCURSOR, &CSplitterBar::OnSetCursor)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

int StoredSplitOffset(int tree_width) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSplitterKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  char text[257] = {};
  DWORD type = 0, size = 256;
  const LONG r = RegQueryValueExA(key, "SplitOffset", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return 0;
  const int offset = std::atoi(text);
  // For a tree_width of 240, offsets from -120 to 80 are accepted; 81 gives 0, not the nearest
  // bound. Text that is not a number also ends as 0 through atoi.
  return offset >= -(tree_width / 2) && offset <= tree_width / 3 ? offset : 0;
}

RECT CSplitterBar::RectInParent() const {
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  HWND parent = ::GetParent(m_hWnd);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  if (::GetWindowLongW(parent, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) std::swap(r.left, r.right);
  return r;
}

BOOL CSplitterBar::Create(DWORD style, const RECT& place, CWnd* parent, UINT id, int offset) {
  RECT r = place;
  r.right = r.left + 5;
  // SS_NOTIFY lets the static control receive mouse messages; without it hit testing passes them
  // to the window beneath.
  if (!CStatic::Create(u"", style | SS_NOTIFY, r, parent, id)) return FALSE;
  if (!g_size_cursor) g_size_cursor = ::LoadCursorW(nullptr, IDC_SIZEWE);
  if (!g_size_cursor) return FALSE;
  ::OffsetRect(&r, offset, 0);
  ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  placed_offset = offset;
  placed_centre = r.left + (r.right - r.left) / 2;
  left_limit = right_limit = placed_centre;
  return TRUE;
}

void CSplitterBar::SetLimits(int left_span, int right_span, int centre, int offset) {
  // With -1 the current position is used and the offset taken off again, so the spans count from
  // the unshifted place. A bar centred at 210 with offset 10 and spans 50 and 80 gets the limits
  // 150 and 280.
  if (centre == -1) {
    const RECT r = RectInParent();
    centre = r.left + (r.right - r.left) / 2 - offset;
  }
  left_limit = centre - left_span;
  right_limit = centre + right_span;
}

void CSplitterBar::PlaceAt(const RECT& rect, int offset) {
  RECT r = rect;
  ::OffsetRect(&r, offset, 0);
  ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  placed_offset = offset;
  placed_centre = r.left + (r.right - r.left) / 2;
  left_limit = right_limit = placed_centre;
}

void CSplitterBar::MoveTo(int x) {
  RECT r = RectInParent();
  const int width = r.right - r.left;
  r.left = x - width / 2;
  r.right = r.left + width;
  // placed_offset and placed_centre stay at the last placement, so repeated moves do not add up:
  // placed with offset 10 at centre 210, a move to 250 stores 50 and a later one to 230 stores 30.
  SaveOffset(std::to_string(placed_offset + x - placed_centre).c_str(), "SplitOffset");
  ::MoveWindow(m_hWnd, r.left, r.top, width, r.bottom - r.top, TRUE);
}

void CSplitterBar::SaveOffset(const char* text, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSplitterKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::char_traits<char>::length(text) + 1));
  RegCloseKey(key);
}

// The drawing mode inverts, so a second call with the same x removes the lines; each drawing needs
// one matching erasure. The vertical extent is in screen coordinates, so dc must be the screen's.
void CSplitterBar::DrawTracker(HDC dc, int x, int y) {
  (void)y;
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
  const int old_rop = ::SetROP2(dc, R2_NOTXORPEN);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  for (int line : {x - 1, x + 1}) {
    ::MoveToEx(dc, line, r.top, nullptr);
    ::LineTo(dc, line, r.bottom);
  }
  ::SelectObject(dc, old_pen);
  ::SetROP2(dc, old_rop);
  ::DeleteObject(pen);
}

void CSplitterBar::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
  HBRUSH fill = ::CreateSolidBrush(RGB(200, 220, 220));
  if (!pen || !fill) {
    if (pen) ::DeleteObject(pen);
    if (fill) ::DeleteObject(fill);
    ::EndPaint(m_hWnd, &ps);
    ShowLanguageMessage(m_hWnd, 101, 58, MB_ICONERROR);
    ::EndDialog(::GetParent(m_hWnd), 0);
    return;
  }
  ::FrameRect(dc, &client, ::GetSysColorBrush(COLOR_ACTIVEBORDER));
  // In a client area 5 wide the frame takes columns 0 and 4; Rectangle leaves out its right edge
  // and so covers 1 to 3.
  HGDIOBJ old_pen = ::SelectObject(dc, pen), old_brush = ::SelectObject(dc, fill);
  ::Rectangle(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
  ::SelectObject(dc, old_pen);
  ::SelectObject(dc, old_brush);
  ::DeleteObject(pen);
  ::DeleteObject(fill);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CSplitterBar::OnSetCursor(WPARAM, LPARAM lparam) {
  if (LOWORD(lparam) == HTCLIENT) {
    ::SetCursor(g_size_cursor);
    return TRUE;
  }
  return Default();
}

void CSplitterBar::OnLButtonDown(UINT, CPoint) {
  Default();
  dragging_ = 1;
  ::SetCapture(m_hWnd);
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  start_x_ = tracker_x_ = r.left + (r.right - r.left) / 2;
  tracker_y_ = r.top;
  HDC screen = ::GetDC(nullptr);
  DrawTracker(screen, tracker_x_, tracker_y_);
  ::ReleaseDC(nullptr, screen);
}

void CSplitterBar::OnMouseMove(UINT, CPoint point) {
  if (dragging_) {
    HDC screen = ::GetDC(nullptr);
    // Erases the old lines, which has to happen before tracker_x_ changes.
    DrawTracker(screen, tracker_x_, tracker_y_);
    HWND parent = ::GetParent(m_hWnd);
    POINT p{point.x, point.y};
    ::ClientToScreen(m_hWnd, &p);
    ::ScreenToClient(parent, &p);
    // The limits are in the parent's client coordinates, so the point is converted there, clamped
    // and turned back into screen coordinates.
    if (p.x < left_limit) p.x = left_limit;
    if (p.x > right_limit) p.x = right_limit;
    ::ClientToScreen(parent, &p);
    tracker_x_ = p.x;
    tracker_y_ = p.y;
    DrawTracker(screen, tracker_x_, tracker_y_);
    ::ReleaseDC(nullptr, screen);
  }
  Default();
}

void CSplitterBar::OnLButtonUp(UINT, CPoint) {
  if (dragging_) {
    HDC screen = ::GetDC(nullptr);
    // Erased while the bar is still where the lines were drawn, because DrawTracker takes their
    // height from its window.
    DrawTracker(screen, tracker_x_, tracker_y_);
    ::ReleaseDC(nullptr, screen);
    dragging_ = 0;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    HWND parent = owner ? owner : ::GetParent(m_hWnd);
    if (parent) {
      POINT p{tracker_x_, tracker_y_};
      ::ScreenToClient(parent, &p);
      // The bar is moved before the notification, so the parent's handler finds it in its new
      // place. A click without a drag comes here as well and sends a delta of 0.
      MoveTo(p.x);
      SplitterNotify n{};
      n.hdr.hwndFrom = m_hWnd;
      n.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
      n.hdr.code = kSplitterMoved;
      n.delta = tracker_x_ - start_x_;
      ::SendMessageW(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    }
  }
  Default();
  ::ReleaseCapture();
}

}  // namespace abviewer
