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
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

HBRUSH g_static_brush = nullptr;  // the parent's answer to WM_CTLCOLORSTATIC
std::vector<UINT> g_ctlcolor;     // the WM_CTLCOLOR* messages the parent heard
std::vector<DRAWITEMSTRUCT> g_drawn;
HGDIOBJ g_drawn_font = nullptr;         // the font selected into the last WM_DRAWITEM's DC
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
      g_drawn_font = GetCurrentObject(di->hDC, OBJ_FONT);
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
  SendMessageW(l, LB_ADDSTRING, 0,
               reinterpret_cast<LPARAM>(u"abcdefghijk\tx"));  // past the first stop: the next, at 120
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
  HWND l = Make(u"ListBox", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, 10, 10, 100, 50);
  for (const char16_t* t : {u"one", u"two", u"three", u"four"})
    SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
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

// A group box frames the controls inside it whether it stands above them in the z-order (as
// templates list it) or below: it draws its frame and its text, the text on the ground its
// parent gives for WM_CTLCOLORSTATIC, and leaves its interior to what is inside.
TEST_F(RenderTest, AGroupBoxHidesNoneOfTheControlsInsideIt) {
  g_static_brush = CreateSolidBrush(RGB(255, 0, 0));
  struct Inside {
    const char16_t* cls;
    const char16_t* text;
    DWORD style;
    RECT r;
  };
  const Inside inside[] = {
      {u"Static", u"Copies", SS_LEFT, {24, 36, 84, 52}},
      {u"Edit", u"12", WS_BORDER, {90, 34, 150, 54}},
      {u"ComboBox", u"", CBS_DROPDOWNLIST, {160, 34, 280, 54}},
      {u"Button", u"Collate", BS_AUTOCHECKBOX, {24, 70, 124, 86}},
      {u"Button", u"Portrait", BS_AUTORADIOBUTTON, {24, 94, 124, 110}},
      {u"Button", u"Landscape", BS_AUTORADIOBUTTON, {130, 94, 250, 110}},
  };
  const RECT group{10, 10, 300, 130};
  std::vector<plat::Image> pictures;
  for (bool group_first : {false, true}) {
    SCOPED_TRACE(group_first ? "group box above" : "group box below");
    std::vector<HWND> made;
    auto make_group = [&] {
      made.push_back(Make(u"Button", u"Options", BS_GROUPBOX, group.left, group.top, group.right - group.left,
                          group.bottom - group.top, 600));
    };
    if (group_first) make_group();  // first made: the top of the z-order
    int id = 601;
    for (const Inside& c : inside) {
      made.push_back(Make(c.cls, c.text, c.style, c.r.left, c.r.top, c.r.right - c.r.left, c.r.bottom - c.r.top, id++));
      if (c.cls == std::u16string(u"ComboBox")) {
        SendMessageW(made.back(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
        SendMessageW(made.back(), CB_SETCURSEL, 0, 0);
      }
    }
    SendMessageW(made[group_first ? 4 : 3], BM_SETCHECK, BST_CHECKED, 0);
    if (!group_first) make_group();
    pictures.push_back(ui::Picture(parent_));
    const plat::Image& img = pictures.back();
    // The text's ground is the parent's answer; the interior away from the controls is not.
    int red_near_text = 0;
    for (int y = group.top; y < group.top + 8; ++y)
      for (int x = group.left + 8; x < group.left + 40; ++x) red_near_text += img.at(x, y) == RGB(255, 0, 0);
    EXPECT_GT(red_near_text, 20);
    // The ground is behind the text only: the frame's top line runs on past it.
    int line = 0;
    for (int y = group.top; y < group.top + 12; ++y)
      line += img.at(group.right - 30, y) == GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(1, line);
    EXPECT_NE(RGB(255, 0, 0), img.at(group.left + 80, group.top + 2));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), img.at(200, 75));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), img.at(270, 120));
    // Every control shows: ink of its text or mark, and the edit's and combo's white field.
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    for (const Inside& c : inside) {
      int inked = 0, white = 0;
      for (int y = c.r.top; y < c.r.bottom; ++y)
        for (int x = c.r.left; x < c.r.right; ++x) {
          inked += img.at(x, y) == ink;
          white += img.at(x, y) == GetSysColor(COLOR_WINDOW);
        }
      EXPECT_GT(inked, 8) << plat::ToUtf8(c.cls) << " " << plat::ToUtf8(c.text);
      if (c.cls != std::u16string(u"Static") && c.cls != std::u16string(u"Button"))
        EXPECT_GT(white, 300) << plat::ToUtf8(c.cls);
    }
    for (HWND h : made) DestroyWindow(h);
  }
  // Whichever stands above, the picture is the same.
  ASSERT_EQ(2u, pictures.size());
  EXPECT_EQ(pictures[0].pixels, pictures[1].pixels);
}

// Without LBS_NOINTEGRALHEIGHT a list box is cut to whole rows when it is made and when it is
// sized; with it, it keeps the height it is given.
TEST_F(RenderTest, AListBoxShowsWholeRowsUnlessToldOtherwise) {
  struct Case {
    DWORD style;
    int asked;
    int window_height;
  };
  // Items of 16 pixels; a border takes one pixel above and below.
  const Case cases[] = {
      {0, 100, 96},
      {WS_BORDER, 100, 98},
      {WS_BORDER, 50, 50},
      {WS_BORDER, 10, 10},  // lower than one row: left alone
      {LBS_NOINTEGRALHEIGHT, 100, 100},
      {LBS_NOINTEGRALHEIGHT | WS_BORDER, 57, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << " asked " << c.asked);
    HWND l = Make(u"ListBox", u"", c.style, 10, 10, 120, c.asked);
    ASSERT_NE(nullptr, l);
    RECT w, cl;
    GetWindowRect(l, &w);
    GetClientRect(l, &cl);
    EXPECT_EQ(c.window_height, w.bottom - w.top);
    if (!(c.style & LBS_NOINTEGRALHEIGHT) && c.asked >= 16) EXPECT_EQ(0, cl.bottom % 16);
    // Sized later: the same rule.
    SetWindowPos(l, nullptr, 0, 0, 120, c.asked + 21, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(l, &cl);
    if (c.style & LBS_NOINTEGRALHEIGHT) {
      GetWindowRect(l, &w);
      EXPECT_EQ(c.asked + 21, w.bottom - w.top);
    } else {
      EXPECT_EQ(0, cl.bottom % 16);
    }
    DestroyWindow(l);
  }
}

// The pixels where two pictures of the same size differ, as a rectangle (empty: none).
RECT Differences(const plat::Image& a, const plat::Image& b) {
  RECT r{a.width, a.height, 0, 0};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r.right > r.left ? r : RECT{};
}

int Count(const plat::Image& img, COLORREF c, RECT in = RECT{0, 0, 10000, 10000}) {
  int n = 0;
  for (int y = std::max<LONG>(in.top, 0); y < std::min<LONG>(in.bottom, img.height); ++y)
    for (int x = std::max<LONG>(in.left, 0); x < std::min<LONG>(in.right, img.width); ++x) n += img.at(x, y) == c;
  return n;
}

// What the focus changes: a check box's focus rectangle frames its text only; an edit box shows
// its selection while it has the focus; a drop-down list's field is selected; a trackbar is
// framed.
TEST_F(RenderTest, AFocusedControlShowsItsFocusWhereThePlatformDoes) {
  plat::SetTestFontAdvance(6);
  HWND check = Make(u"Button", u"Collate", BS_AUTOCHECKBOX, 10, 10, 200, 20, 501);
  HWND edit = Make(u"Edit", u"Office printer", WS_BORDER, 10, 40, 200, 20, 502);
  SendMessageW(edit, EM_SETSEL, 7, 14);
  HWND combo = Make(u"ComboBox", u"", CBS_DROPDOWNLIST, 10, 70, 150, 100, 503);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  HWND track = Make(TRACKBAR_CLASSW, u"", TBS_NOTICKS, 170, 70, 140, 30, 504);
  const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  for (HWND h : {check, edit, combo, track}) {
    SetFocus(nullptr);
    const plat::Image before = ui::Picture(h);
    SetFocus(h);
    const plat::Image after = ui::Picture(h);
    const RECT d = Differences(before, after);
    if (h == check) {
      // 13 pixels of mark, 4 of gap, then 7 letters of 6 pixels with a pixel either side.
      EXPECT_EQ(16, d.left);
      EXPECT_EQ(17 + 42 + 1, d.right);
    } else if (h == edit) {
      EXPECT_EQ(0, Count(before, hl));
      const RECT sel = Differences(before, after);
      EXPECT_EQ(1 + 1 + 7 * 6, sel.left);  // border, margin, "Office "
      EXPECT_EQ(1 + 1 + 14 * 6, sel.right);
      EXPECT_GT(Count(after, hl), 7 * 6);
    } else if (h == combo) {
      EXPECT_EQ(0, Count(before, hl));
      EXPECT_GT(Count(after, hl), 100);
    } else {
      EXPECT_EQ(0, d.left);  // the whole control is framed
      EXPECT_EQ(0, d.top);
      EXPECT_EQ(140, d.right);
    }
  }
}

// A disabled check box's mark has the face colour inside and a grey tick; a disabled scroll bar
// has grey arrows and no thumb; a disabled combo's field has the static ground.
TEST_F(RenderTest, ADisabledControlLooksDisabled) {
  HWND check = Make(u"Button", u"Collate", BS_AUTOCHECKBOX, 10, 10, 100, 20, 501);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  HWND bar = Make(u"ScrollBar", u"", SBS_HORZ, 10, 40, 200, 17, 502);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 40, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  HWND combo = Make(u"ComboBox", u"", CBS_DROPDOWNLIST, 10, 70, 150, 100, 503);
  for (HWND h : {check, bar, combo}) EnableWindow(h, FALSE);
  const plat::Image c = ui::Picture(check);
  const RECT mark{2, 5, 11, 14};  // inside the mark's edge
  EXPECT_EQ(0, Count(c, GetSysColor(COLOR_WINDOW), mark));
  EXPECT_EQ(0, Count(c, GetSysColor(COLOR_WINDOWTEXT), mark));
  EXPECT_GT(Count(c, GetSysColor(COLOR_GRAYTEXT), mark), 10);
  const plat::Image b = ui::Picture(bar);
  EXPECT_EQ(0, Count(b, GetSysColor(COLOR_BTNTEXT)));
  EXPECT_GT(Count(b, GetSysColor(COLOR_GRAYTEXT)), 10);
  EXPECT_EQ(0, Count(b, GetSysColor(COLOR_BTNHIGHLIGHT), RECT{18, 0, 182, 17})) << "a thumb";
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), ui::Picture(combo).at(20, 12));
}

// The scroll-bar styles of a combo are its list's: the combo has no bar of its own. Its
// dropped list has a border and whole items, no more than it holds.
TEST_F(RenderTest, AComboHasNoBarOfItsOwnAndItsListShowsWholeItems) {
  HWND combo = Make(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 110, 501);
  EXPECT_EQ(0u, ui::Style(combo) & WS_VSCROLL);
  RECT w, c;
  GetWindowRect(combo, &w);
  GetClientRect(combo, &c);
  EXPECT_EQ(w.right - w.left, c.right);
  COMBOBOXINFO info{sizeof info};
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  for (int items : {2, 9}) {
    SCOPED_TRACE(items);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < items; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray"));
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    RECT lw, lc;
    GetWindowRect(info.hwndList, &lw);
    GetClientRect(info.hwndList, &lc);
    EXPECT_EQ(2, (lw.bottom - lw.top) - lc.bottom) << "a one-pixel border";
    EXPECT_EQ(0, lc.bottom % 16);
    EXPECT_EQ(items == 2 ? 32 : 80, lc.bottom);  // 110 - 24 of field: five whole items
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  }
}

// A window's own bar shows its arrows, black while there is something to scroll; the close
// box shows on the caption of a window with a system menu; an owner-drawn button's parent
// draws with the button's font.
TEST_F(RenderTest, OwnBarsCaptionsAndOwnerDrawnButtonsShowWhatThePlatformShows) {
  HWND list = Make(u"ListBox", u"", WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100, 501);
  const RECT top_arrow{103, 0, 120, 17};
  EXPECT_EQ(0, Count(ui::Picture(list), GetSysColor(COLOR_BTNTEXT), top_arrow));
  EXPECT_GT(Count(ui::Picture(list), GetSysColor(COLOR_GRAYTEXT), top_arrow), 5);
  for (int i = 0; i < 12; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray"));
  EXPECT_GT(Count(ui::Picture(list), GetSysColor(COLOR_BTNTEXT), top_arrow), 5);

  for (DWORD sysmenu : {0u, static_cast<DWORD>(WS_SYSMENU)}) {
    HWND w = CreateWindowExW(0, u"RenderParent", u"T", WS_POPUP | WS_VISIBLE | WS_CAPTION | sysmenu, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    const plat::Image img = ui::Picture(w);
    const RECT close_box{200 - 24, 0, 200, 24};
    EXPECT_EQ(sysmenu != 0, Count(img, GetSysColor(COLOR_BTNTEXT), close_box) > 8) << sysmenu;
    DestroyWindow(w);
  }

  HWND owner_drawn = Make(u"Button", u"", BS_OWNERDRAW, 10, 150, 100, 30, 502);
  HFONT font = CreateFontW(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
  SendMessageW(owner_drawn, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  g_drawn_font = nullptr;
  ui::Picture(owner_drawn);
  EXPECT_EQ(font, g_drawn_font);
  DestroyWindow(owner_drawn);
  DeleteObject(font);
}

TEST_F(RenderTest, AWindowIsWrittenAsAPngFile) {
  Make(u"Static", u"Printer", SS_LEFT, 10, 10, 100, 20);
  Make(PROGRESS_CLASSW, u"", 0, 10, 40, 100, 20, 501);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("render-" + std::to_string(getpid()) + ".png");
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
