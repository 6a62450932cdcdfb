// List boxes in columns (LBS_MULTICOLUMN with LB_SETCOLUMNWIDTH) and scrolled by the mouse wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfptest/root.h"
#include "pictures.h"
#include "rects.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

class ListBoxColumnsTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    parent_ = CreateWindowExW(0, u"#32770", u"Columns", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 360, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent_);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    TestRoot::TearDown();
  }
  // A list of `n` items "item 0", "item 1"... with a client area of w x h.
  HWND List(DWORD style, int n, int w, int h) {
    HWND l = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, 10, 10, w, h, parent_,
                             reinterpret_cast<HMENU>(100), nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      const std::u16string t = u"item " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                               (i >= 10 ? std::u16string(1, static_cast<char16_t>(u'a' + i / 10 - 1)) : u"");
      SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    return l;
  }
  static RECT ItemRect(HWND l, int i) {
    RECT r{};
    EXPECT_NE(LB_ERR, SendMessageW(l, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  static int Top(HWND l) { return static_cast<int>(SendMessageW(l, LB_GETTOPINDEX, 0, 0)); }
  HWND parent_ = nullptr;
};

TEST_F(ListBoxColumnsTest, ItemsRunDownColumnsOfTheSetWidth) {
  // Columns of 50 pixels, two of them in sight; three rows of 16 pixels until the bar comes.
  HWND l = List(LBS_MULTICOLUMN | WS_HSCROLL, 10, 100, 50);
  ASSERT_EQ(LB_OKAY, SendMessageW(l, LB_SETCOLUMNWIDTH, 50, 0));
  // Not every column fits: the list shows its horizontal bar (never a vertical one), which
  // leaves room for two rows.
  const DWORD style = static_cast<DWORD>(GetWindowLongW(l, GWL_STYLE));
  EXPECT_NE(0u, style & WS_HSCROLL);
  EXPECT_EQ(0u, style & WS_VSCROLL);
  EXPECT_EQ((RECT{50, 16, 100, 32}), ItemRect(l, 3));
  EXPECT_EQ((RECT{100, 0, 150, 16}), ItemRect(l, 4));  // out of sight to the right
  EXPECT_EQ(MAKELRESULT(3, 0), SendMessageW(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(60, 20)));

  // A person picks an item out of sight: the list scrolls by columns to show it.
  ui::Choose(l, 9);
  EXPECT_EQ(9, SendMessageW(l, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(6, Top(l));  // the last two of the five columns
  EXPECT_EQ((RECT{50, 16, 100, 32}), ItemRect(l, 9));
  // Left goes a column back, scrolling once the item would leave the view.
  ui::PressKey(l, VK_LEFT);
  EXPECT_EQ(7, SendMessageW(l, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(6, Top(l));
  ui::PressKey(l, VK_LEFT);
  EXPECT_EQ(5, SendMessageW(l, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(4, Top(l));
  ui::PressKey(l, VK_RIGHT);
  EXPECT_EQ(7, SendMessageW(l, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(4, Top(l));
  // The scroll bar moves by columns.
  ui::Scroll(l, SB_LINELEFT, 0, true);
  EXPECT_EQ(2, Top(l));
  EXPECT_EQ(1, GetScrollPos(l, SB_HORZ));
  ui::Scroll(l, SB_THUMBPOSITION, 0, true);
  EXPECT_EQ(0, Top(l));
}

TEST_F(ListBoxColumnsTest, TheWheelScrollsThreeLinesAStepAndStopsAtTheEnds) {
  HWND l = List(WS_VSCROLL, 20, 100, 80);  // five rows in sight
  struct Step {
    int delta;
    int top;
  } steps[] = {
      {-WHEEL_DELTA, 3},  {-2 * WHEEL_DELTA, 9}, {-60, 9},
      {-60, 12},          {-WHEEL_DELTA, 15},  // 15: the last page
      {-WHEEL_DELTA, 15}, {WHEEL_DELTA, 12},     {10 * WHEEL_DELTA, 0},
  };
  for (const Step& s : steps) {
    ui::Wheel(l, s.delta);
    EXPECT_EQ(s.top, Top(l)) << s.delta;
  }
  EXPECT_EQ(0, GetScrollPos(l, SB_VERT));
  ui::Wheel(l, -WHEEL_DELTA);
  EXPECT_EQ(3, GetScrollPos(l, SB_VERT));
  // A list that shows two rows scrolls one line a step, so nothing is skipped.
  HWND small = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE, 200, 10, 100, 32, parent_,
                               reinterpret_cast<HMENU>(101), nullptr, nullptr);
  for (const char16_t* t : {u"a", u"b", u"c", u"d"}) SendMessageW(small, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  ui::Wheel(small, -WHEEL_DELTA);
  EXPECT_EQ(1, Top(small));
  // A multi-column list turns a column a step.
  HWND cols = List(LBS_MULTICOLUMN, 12, 100, 48);
  SendMessageW(cols, LB_SETCOLUMNWIDTH, 50, 0);
  ui::Wheel(cols, -WHEEL_DELTA);  // three rows to a column
  EXPECT_EQ(3, Top(cols));
  ui::Wheel(cols, -3 * WHEEL_DELTA);
  EXPECT_EQ(6, Top(cols));  // the last two of four columns
  ui::Wheel(cols, WHEEL_DELTA);
  EXPECT_EQ(3, Top(cols));
}

TEST_F(ListBoxColumnsTest, AMultiColumnListRendersItsItemsSideBySide) {
  HWND l = List(LBS_MULTICOLUMN | WS_HSCROLL | WS_BORDER, 14, 302, 62);
  SendMessageW(l, LB_SETCOLUMNWIDTH, 75, 0);
  SendMessageW(l, LB_SETCURSEL, 5, 0);
  const plat::Image img = ui::Picture(l);
  ASSERT_FALSE(img.pixels.empty());
  // Two rows above the bar: item 5 (second row of the third column) is highlighted at its
  // place, inside the border.
  const RECT r5 = ItemRect(l, 5);
  EXPECT_EQ(150, r5.left);
  EXPECT_EQ(16, r5.top);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), img.at(r5.left + 1 + 70, r5.top + 1 + 2));
  EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), img.at(r5.left + 1 - 4, r5.top + 1 + 2));
  EXPECT_TRUE(ui::SavePicture(parent_, mfptest::PlatformPicture("listbox-multicolumn.png")));
}

}  // namespace
