// Windows as pictures: what each control kind paints, the colours its parent gives with the
// WM_CTLCOLOR* messages, owner-drawn list items, tab stops, and the PNG file of a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "winsys/winsys.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

HBRUSH g_static_brush = nullptr;  // the parent's answer to WM_CTLCOLORSTATIC
std::vector<UINT> g_ctlcolor;     // the WM_CTLCOLOR* messages the parent heard
std::vector<DRAWITEMSTRUCT> g_drawn;
COLORREF g_parent_paint = CLR_INVALID;  // what the parent paints its client with, if anything

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      g_ctlcolor.push_back(m);
      if (m == WM_CTLCOLORSTATIC && g_static_brush) return reinterpret_cast<LRESULT>(g_static_brush);
      return DefWindowProcW(h, m, w, l);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc && g_parent_paint != CLR_INVALID) {
        HBRUSH b = CreateSolidBrush(g_parent_paint);
        RECT c;
        GetClientRect(h, &c);
        FillRect(dc, &c, b);
        DeleteObject(b);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20; return TRUE;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      g_drawn.push_back(*di);
      // Selected items green, the others blue.
      HBRUSH b = CreateSolidBrush((di->itemState & ODS_SELECTED) ? RGB(0, 200, 0) : RGB(0, 0, 200));
      FillRect(di->hDC, &di->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

class RenderTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_static_brush = nullptr;
    g_ctlcolor.clear();
    g_drawn.clear();
    g_parent_paint = CLR_INVALID;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"RenderParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"RenderParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(nullptr, parent_);
  }
  void TearDown() override {
    plat::SetTestFontAdvance(0);
    DestroyWindow(parent_);
    UnregisterClassW(u"RenderParent", nullptr);
    if (g_static_brush) DeleteObject(g_static_brush);
    g_static_brush = nullptr;
    TestRoot::TearDown();
  }
  HWND Make(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int w, int h, int id = 500) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // How many pixels of row `y` have the colour.
  static int CountInRow(const plat::Image& img, int y, COLORREF c) {
    int n = 0;
    for (int x = 0; x < img.width; ++x) n += img.at(x, y) == c;
    return n;
  }
  HWND parent_ = nullptr;
};

TEST_F(RenderTest, AProgressBarsFillGrowsWithItsPosition) {
  HWND p = Make(PROGRESS_CLASSW, u"", 0, 10, 10, 202, 20);
  const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
  std::vector<int> filled;
  for (int pos : {0, 25, 75, 100}) {
    SendMessageW(p, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    const plat::Image img = ui::Picture(p);
    ASSERT_EQ(202, img.width);
    ASSERT_EQ(20, img.height);
    filled.push_back(CountInRow(img, 10, bar));
  }
  // Inside a one-pixel edge, 200 pixels for the whole range.
  EXPECT_EQ((std::vector<int>{0, 50, 150, 200}), filled);
  // A colour of the program's own.
  SendMessageW(p, PBM_SETBARCOLOR, 0, RGB(0, 160, 0));
  EXPECT_EQ(200, CountInRow(ui::Picture(p), 10, RGB(0, 160, 0)));
  // A vertical bar fills from the bottom.
  HWND v = Make(PROGRESS_CLASSW, u"", PBS_VERTICAL, 250, 10, 20, 102, 501);
  SendMessageW(v, PBM_SETPOS, 30, 0);
  const plat::Image img = ui::Picture(v);
  EXPECT_EQ(bar, img.at(10, 100));
  EXPECT_EQ(bar, img.at(10, 71));
  EXPECT_NE(bar, img.at(10, 69));
}

TEST_F(RenderTest, ControlsAskTheirParentForColoursAndPaintWithTheAnswer) {
  HWND s = Make(u"Static", u"", SS_LEFT, 10, 10, 60, 20);
  HWND e = Make(u"Edit", u"", WS_BORDER, 10, 40, 60, 20, 501);
  HWND b = Make(u"Button", u"", BS_PUSHBUTTON, 10, 70, 60, 20, 502);
  HWND r = Make(u"Edit", u"", ES_READONLY, 80, 40, 60, 20, 503);
  ASSERT_TRUE(s && e && b && r);
  const plat::Image before = ui::Picture(parent_);
  // The system's colours without an answer: dialog ground for a static, window colour for an edit.
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), before.at(30, 20));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), before.at(30, 50));
  for (UINT m : {WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORBTN})
    EXPECT_NE(std::find(g_ctlcolor.begin(), g_ctlcolor.end(), m), g_ctlcolor.end()) << std::hex << m;
  // A read-only edit box asks for the static colours: two WM_CTLCOLORSTATIC in all.
  EXPECT_EQ(2, std::count(g_ctlcolor.begin(), g_ctlcolor.end(), WM_CTLCOLORSTATIC));

  g_static_brush = CreateSolidBrush(RGB(255, 0, 0));
  const plat::Image after = ui::Picture(parent_);
  EXPECT_EQ(RGB(255, 0, 0), after.at(30, 20));   // the static
  EXPECT_EQ(RGB(255, 0, 0), after.at(100, 50));  // the read-only edit
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), after.at(30, 50));
  // DefWindowProc's answer is the system-colour brush of the kind.
  HDC dc = GetDC(parent_);
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW),
            reinterpret_cast<HBRUSH>(DefWindowProcW(parent_, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0)));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE),
            reinterpret_cast<HBRUSH>(DefWindowProcW(parent_, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0)));
  ReleaseDC(parent_, dc);
}

TEST_F(RenderTest, ANullBrushLeavesWhatIsBehindAStaticShowing) {
  HWND s = Make(u"Static", u"", SS_LEFT, 10, 10, 60, 20);
  g_parent_paint = RGB(0, 0, 255);
  g_static_brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  EXPECT_EQ(RGB(0, 0, 255), ui::Picture(s).at(5, 5));
  g_static_brush = nullptr;
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), ui::Picture(s).at(5, 5));
}

TEST_F(RenderTest, ACheckBoxShowsItsTick) {
  HWND c = Make(u"Button", u"Duplex", BS_AUTOCHECKBOX, 10, 10, 100, 20);
  auto dark_in_box = [&] {
    const plat::Image img = ui::Picture(c);
    int n = 0;
    for (int y = 5; y < 15; ++y)
      for (int x = 2; x < 11; ++x) n += img.at(x, y) == GetSysColor(COLOR_WINDOWTEXT);
    return n;
  };
  EXPECT_EQ(0, dark_in_box());
  ui::Click(c);
  EXPECT_GT(dark_in_box(), 10);
}

TEST_F(RenderTest, TabStopsLineUpTheColumnsOfAListBox) {
  plat::SetTestFontAdvance(6);
  HWND l = Make(u"ListBox", u"", LBS_USETABSTOPS, 10, 10, 200, 100);
  const INT stops[] = {40};  // dialog units: 60 pixels
  ASSERT_TRUE(SendMessageW(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)));
  SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ab\tcd"));
  SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"abcdefghijk\tx"));  // past the first stop: the next, at 120
  const plat::Image img = ui::Picture(l);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  auto inked = [&](int row) {
    std::vector<int> xs;
    for (int x = 0; x < img.width; ++x)
      for (int y = row * 16; y < row * 16 + 16; ++y)
        if (img.at(x, y) == ink) {
          xs.push_back(x);
          break;
        }
    return xs;
  };
  const std::vector<int> first = inked(0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(2, first.front());  // "ab" from the item's margin
  EXPECT_EQ(std::vector<int>({2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 60, 61, 62, 63, 64, 66, 67, 68, 69, 70}), first);
  const std::vector<int> second = inked(1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(120, second.back() - 4);
}

TEST_F(RenderTest, OwnerDrawnListItemsAreDrawnByTheParentWithTheirState) {
  HWND l = Make(u"ListBox", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 10, 10, 100, 50);
  for (const char16_t* t : {u"one", u"two", u"three", u"four"}) SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageW(l, LB_SETCURSEL, 1, 0);
  SendMessageW(l, LB_SETITEMDATA, 1, 42);
  g_drawn.clear();
  const plat::Image img = ui::Picture(l);
  // Items of 20 pixels in a list of 50: three are in sight, drawn top first.
  ASSERT_EQ(3u, g_drawn.size());
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<UINT>(ODT_LISTBOX), g_drawn[i].CtlType);
    EXPECT_EQ(i, g_drawn[i].itemID);
    EXPECT_EQ(static_cast<LONG>(i * 20), g_drawn[i].rcItem.top);
    EXPECT_EQ(static_cast<UINT>(ODA_DRAWENTIRE), g_drawn[i].itemAction);
    EXPECT_EQ(i == 1, (g_drawn[i].itemState & ODS_SELECTED) != 0);
  }
  EXPECT_EQ(42u, g_drawn[1].itemData);
  EXPECT_EQ(RGB(0, 0, 200), img.at(50, 10));
  EXPECT_EQ(RGB(0, 200, 0), img.at(50, 30));
}

TEST_F(RenderTest, ATrackbarsThumbAndAScrollBarsThumbFollowTheirPositions) {
  HWND t = Make(TRACKBAR_CLASSW, u"", TBS_NOTICKS, 10, 10, 216, 30);
  HWND s = Make(u"ScrollBar", u"", SBS_HORZ, 10, 60, 234, 17, 501);
  SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(0, 200));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
  SetScrollInfo(s, SB_CTL, &si, TRUE);
  auto thumb_x = [](const plat::Image& img, int y, int from = 0) {
    // The thumb's raised edge: its first light pixel from `from` (past a scroll bar's arrow).
    for (int x = from; x < img.width; ++x)
      if (img.at(x, y) == GetSysColor(COLOR_3DLIGHT) || img.at(x, y) == GetSysColor(COLOR_BTNHIGHLIGHT)) return x;
    return -1;
  };
  const int t0 = thumb_x(ui::Picture(t), 8);
  SendMessageW(t, TBM_SETPOS, TRUE, 200);
  const int t1 = thumb_x(ui::Picture(t), 8);
  EXPECT_GT(t0, 0);
  EXPECT_EQ(200, t1 - t0);  // the channel runs 200 pixels from the minimum to the maximum
  SetScrollPos(s, SB_CTL, 45, TRUE);
  const int s1 = thumb_x(ui::Picture(s), 8, 18);
  SetScrollPos(s, SB_CTL, 90, TRUE);
  const int s2 = thumb_x(ui::Picture(s), 8, 18);
  EXPECT_GT(s2, s1);
  EXPECT_GT(s1, 17);
}

TEST_F(RenderTest, AWindowIsWrittenAsAPngFile) {
  Make(u"Static", u"Printer", SS_LEFT, 10, 10, 100, 20);
  Make(PROGRESS_CLASSW, u"", 0, 10, 40, 100, 20, 501);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("render-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(ui::SavePicture(parent_, file));
  plat::Image back;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::ReadPng(file, &back));
  std::filesystem::remove(file);
  const plat::Image now = ui::Picture(parent_);
  EXPECT_EQ(320, back.width);
  EXPECT_EQ(240, back.height);
  EXPECT_EQ(now.pixels, back.pixels);
  // Another thread may not paint the window.
  DWORD other = 0;
  std::thread([&] {
    plat::Image img;
    if (!plat::RenderWindow(parent_, &img)) other = GetLastError();
  }).join();
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), other);
  // A hidden window has no picture.
  ShowWindow(parent_, SW_HIDE);
  plat::Image none;
  EXPECT_FALSE(plat::RenderWindow(parent_, &none));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), plat::RenderWindowToPng(parent_, file));
}

}  // namespace
