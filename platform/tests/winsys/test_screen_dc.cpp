// The screen's device context (GetDC(NULL)) and a splitter bar's drag over it: a static
// control with SS_NOTIFY takes the mouse, captures it, and draws its tracking lines on the
// screen with the not-xor pen, so drawing them again takes them away.
#include <gtest/gtest.h>

#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

constexpr COLORREF kTracker = RGB(200, 200, 200);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The tracking lines at screen x - 1 and x + 1 from top to bottom, on the screen's DC.
void DrawTracker(int x, int top, int bottom) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, kTracker);
  HGDIOBJ old_pen = SelectObject(screen, pen);
  const int old_rop = SetROP2(screen, R2_NOTXORPEN);
  for (int dx : {-1, 1}) {
    MoveToEx(screen, x + dx, top, nullptr);
    LineTo(screen, x + dx, bottom);
  }
  SetROP2(screen, old_rop);
  SelectObject(screen, old_pen);
  DeleteObject(pen);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

COLORREF ScreenAt(int x, int y) {
  plat::Image screen;
  if (!plat::ReadScreen(&screen) || x < 0 || y < 0 || x >= screen.width || y >= screen.height) return CLR_INVALID;
  return screen.at(x, y);
}

// A splitter bar of the shape the address-book viewer uses: the drag runs with the mouse
// captured and ends by telling the parent how far it went.
struct Drag {
  bool dragging = false;
  int start_x = 0, tracker_x = 0;
  RECT bar{};  // screen
};
Drag g_drag;
WNDPROC g_static_proc = nullptr;
int g_moved_by = 0x7FFF;

LRESULT CALLBACK BarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_LBUTTONDOWN:
      g_drag.dragging = true;
      SetCapture(h);
      GetWindowRect(h, &g_drag.bar);
      g_drag.start_x = g_drag.tracker_x = (g_drag.bar.left + g_drag.bar.right) / 2;
      DrawTracker(g_drag.tracker_x, g_drag.bar.top, g_drag.bar.bottom);
      return 0;
    case WM_MOUSEMOVE:
      if (g_drag.dragging) {
        DrawTracker(g_drag.tracker_x, g_drag.bar.top, g_drag.bar.bottom);
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ClientToScreen(h, &p);
        g_drag.tracker_x = p.x;
        DrawTracker(g_drag.tracker_x, g_drag.bar.top, g_drag.bar.bottom);
      }
      return 0;
    case WM_LBUTTONUP:
      if (g_drag.dragging) {
        DrawTracker(g_drag.tracker_x, g_drag.bar.top, g_drag.bar.bottom);
        g_drag.dragging = false;
        g_moved_by = g_drag.tracker_x - g_drag.start_x;
      }
      ReleaseCapture();
      return 0;
    default: return CallWindowProcW(g_static_proc, h, m, w, l);
  }
}

class ScreenDc : public mfptest::TestRoot {};

TEST_F(ScreenDc, LinesDrawnWithTheNotXorPenShowOnTheScreenAndGoWhenDrawnAgain) {
  ASSERT_EQ(ScreenAt(500, 300), kWhite);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  ReleaseDC(nullptr, screen);

  DrawTracker(500, 100, 400);
  EXPECT_EQ(ScreenAt(499, 300), kTracker);  // ~(200 ^ 255) over white is the pen's colour
  EXPECT_EQ(ScreenAt(501, 300), kTracker);
  EXPECT_EQ(ScreenAt(500, 300), kWhite);
  EXPECT_EQ(ScreenAt(499, 400), kWhite);  // the end point is left out
  DrawTracker(500, 100, 400);
  EXPECT_EQ(ScreenAt(499, 300), kWhite);
  EXPECT_EQ(ScreenAt(501, 300), kWhite);

  // Without a display there is no screen to draw on.
  plat::SetDisplayAvailable(false);
  EXPECT_EQ(GetDC(nullptr), nullptr);
  plat::SetDisplayAvailable(true);
}

TEST_F(ScreenDc, ASplitterBarDragsItsTrackerWithTheMouseCapturedAndLeavesTheScreenClean) {
  HWND top = CreateWindowExW(0, u"#32770", u"viewer", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND bar = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 163, 28, 5, 228, top,
                             reinterpret_cast<HMENU>(3027), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  g_static_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarProc)));
  EXPECT_NE(LoadCursorW(nullptr, IDC_SIZEWE), nullptr);
  // The notify style lets the bar take the mouse; the point is over it.
  RECT r;
  GetWindowRect(bar, &r);
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_EQ(WindowFromPoint(centre), bar);

  SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 100));
  EXPECT_EQ(GetCapture(), bar);
  EXPECT_EQ(ScreenAt(centre.x - 1, centre.y), kTracker);
  // Moved 40 pixels to the right: the capture keeps the messages coming to the bar, in its
  // client coordinates although the pointer is off it.
  SendMessageW(GetCapture(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2 + 40, 100));
  EXPECT_EQ(ScreenAt(centre.x - 1, centre.y), kWhite);
  EXPECT_EQ(ScreenAt(centre.x + 40 - 1, centre.y), kTracker);
  EXPECT_EQ(ScreenAt(centre.x + 40 + 1, centre.y), kTracker);
  SendMessageW(GetCapture(), WM_LBUTTONUP, 0, MAKELPARAM(2 + 40, 100));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(g_moved_by, 40);
  for (int x = r.left - 2; x < r.right + 44; ++x) EXPECT_EQ(ScreenAt(x, centre.y), kWhite) << x;
  DestroyWindow(top);
}

}  // namespace
