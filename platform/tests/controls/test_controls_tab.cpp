// The tab control and its class-library wrapper: a person's click or arrow key asks the parent
// (TCN_SELCHANGING, non-zero refuses) and then tells it (TCN_SELCHANGE); code changes nothing
// the parent hears of; the tabs' rectangles, hit testing and the display area; how it looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// ParentProc appends one line per notification, and the tests compare the whole list, so order,
// extra and absent notifications all count. It is at file scope because a window procedure
// receives no fixture pointer; SetUp empties it, and the tests clear it again between steps.
std::vector<std::string> g_heard;
bool g_refuse = false;
HWND g_tab = nullptr;

// The selection is read back from the control while the notification is being handled. That way
// "changing from" proves the old tab is still selected when the parent is asked, and "changed to"
// proves the new one is in place when it is told.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const NMHDR*>(l);
    const std::string sel = std::to_string(SendMessageW(n->hwndFrom, TCM_GETCURSEL, 0, 0));
    if (n->code == TCN_SELCHANGING) {
      g_heard.push_back("changing from " + sel);
      // The return value of WM_NOTIFY is the answer: TRUE keeps the old tab, FALSE lets the change
      // go on to TCN_SELCHANGE.
      return g_refuse ? TRUE : FALSE;
    }
    if (n->code == TCN_SELCHANGE) g_heard.push_back("changed to " + sel);
    if (n->code == TCN_KEYDOWN)
      g_heard.push_back("key " + std::to_string(reinterpret_cast<const NMTCKEYDOWN*>(l)->wVKey));
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Each test starts with a visible parent whose tab control is 300 by 200 pixels and holds three
// tabs, the first of them selected.
class TabTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_heard.clear();
    g_refuse = false;
    // A fixed advance of 6 pixels a letter lets the tests work out tab widths by hand, whatever
    // fonts are installed. TearDown passes 0 again.
    plat::SetTestFontAdvance(6);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    // A class background given as a system colour must be the colour's index plus one, since index
    // 0 would otherwise be a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"TabParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TabParent", u"", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(tabs_.Create(WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 310, 210}, CWnd::FromHandle(parent_), 300));
    // Inserting at the current count appends, so the tabs get the indexes 0, 1 and 2 in this
    // order.
    for (const char16_t* t : {u"General", u"Paper", u"Finishing"}) tabs_.InsertItem(tabs_.GetItemCount(), t);
  }
  // The order matters: the control goes before its parent, and the class can be unregistered only
  // once no window uses it.
  void TearDown() override {
    tabs_.DestroyWindow();
    DestroyWindow(parent_);
    UnregisterClassW(u"TabParent", nullptr);
    plat::SetTestFontAdvance(0);
    TestRoot::TearDown();
  }
  // The messages are sent, not posted, so g_heard is complete on return. The point is in the
  // control's client coordinates, the same as GetItemRect gives. A failed assertion here leaves
  // only this helper, not the calling test.
  void ClickTab(int i) {
    RECT r{};
    ASSERT_TRUE(tabs_.GetItemRect(i, &r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs_.m_hWnd, WM_LBUTTONUP, 0, at);
  }
  HWND parent_ = nullptr;
  CTabCtrl tabs_;
};

TEST_F(TabTest, APersonsChoiceIsAskedThenToldAndCodesIsNot) {
  EXPECT_EQ(3, tabs_.GetItemCount());
  EXPECT_EQ(0, tabs_.GetCurSel()) << "the first tab is selected once there is one";
  // SetCurSel returns the index selected before, here 0. An index past the end gives -1 and leaves
  // tab 2 selected.
  EXPECT_EQ(0, tabs_.SetCurSel(2));
  EXPECT_EQ(-1, tabs_.SetCurSel(7));
  EXPECT_EQ(2, tabs_.GetCurSel());
  EXPECT_TRUE(g_heard.empty());

  ClickTab(1);
  EXPECT_EQ((std::vector<std::string>{"changing from 2", "changed to 1"}), g_heard);
  EXPECT_EQ(tabs_.m_hWnd, GetFocus()) << "a click takes the focus";
  g_heard.clear();
  ClickTab(1);  // the selected tab: nothing to change
  EXPECT_TRUE(g_heard.empty());

  g_refuse = true;
  ClickTab(0);
  // The question is heard but no "changed to" follows, and the selection stays at 1.
  EXPECT_EQ((std::vector<std::string>{"changing from 1"}), g_heard);
  EXPECT_EQ(1, tabs_.GetCurSel());
  g_refuse = false;

  g_heard.clear();
  // Starting from tab 1, Right moves to 2, the second Right has nowhere to go and reports only the
  // key, and Home moves to 0. Each key is reported before the question it leads to.
  ui::PressKey(tabs_.m_hWnd, VK_RIGHT);
  ui::PressKey(tabs_.m_hWnd, VK_RIGHT);  // already the last
  ui::PressKey(tabs_.m_hWnd, VK_HOME);
  const std::string right = "key " + std::to_string(VK_RIGHT);
  EXPECT_EQ((std::vector<std::string>{right, "changing from 1", "changed to 2", right, "key " + std::to_string(VK_HOME),
                                      "changing from 2", "changed to 0"}),
            g_heard);
}

// Tabs stand side by side, as wide as their text with padding (or all one width with
// TCS_FIXEDWIDTH); the display area lies inside the panel below them, and TCM_ADJUSTRECT
// turns it back into the window's rectangle.
TEST_F(TabTest, TabsHitTestingAndTheDisplayArea) {
  RECT r[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tabs_.GetItemRect(i, &r[i]));
  RECT none{};
  EXPECT_FALSE(tabs_.GetItemRect(3, &none));
  EXPECT_EQ(7 * 6 + 12, r[0].right - r[0].left);  // "General": 7 letters of 6 pixels, 6 either side
  EXPECT_EQ(5 * 6 + 12, r[1].right - r[1].left);
  EXPECT_EQ(r[0].right, r[1].left);
  EXPECT_EQ(r[1].right, r[2].left);
  EXPECT_EQ(r[0].bottom - r[0].top, r[2].bottom - r[2].top);
  for (int i = 0; i < 3; ++i) {
    TCHITTESTINFO hit{{(r[i].left + r[i].right) / 2, (r[i].top + r[i].bottom) / 2}, 0};
    EXPECT_EQ(i, tabs_.HitTest(&hit));
    EXPECT_EQ(static_cast<UINT>(TCHT_ONITEMLABEL), hit.flags);
  }
  // By the width rule the three tabs take 54 + 42 + 66 = 162 pixels, so x = 250 lies in the strip
  // to the right of the last one.
  TCHITTESTINFO miss{{250, 5}, 0};
  EXPECT_EQ(-1, tabs_.HitTest(&miss));
  EXPECT_EQ(static_cast<UINT>(TCHT_NOWHERE), miss.flags);

  // This is the control's own size, 310 - 10 by 210 - 10. FALSE shrinks it to the display area,
  // and TRUE must undo that to the pixel.
  const RECT whole{0, 0, 300, 200};
  RECT area = whole;
  tabs_.AdjustRect(FALSE, &area);
  EXPECT_GE(area.top, r[0].bottom);
  EXPECT_GT(area.left, 0);
  EXPECT_LT(area.right, 300);
  EXPECT_LT(area.bottom, 200);
  tabs_.AdjustRect(TRUE, &area);
  EXPECT_TRUE(EqualRect(&area, &whole));

  // The new bit is added to the style already there, so the control keeps WS_VISIBLE and the rest.
  // With fixed widths the size set next applies to every tab, whatever its text.
  SetWindowLongW(tabs_.m_hWnd, GWL_STYLE, GetWindowLongW(tabs_.m_hWnd, GWL_STYLE) | static_cast<LONG>(TCS_FIXEDWIDTH));
  tabs_.SetItemSize(CSize(80, 25));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tabs_.GetItemRect(i, &r[i]));
    EXPECT_EQ(80, r[i].right - r[i].left);
    EXPECT_EQ(25, r[i].bottom - r[i].top);
  }
}

TEST_F(TabTest, ItemsAreReadCutToTheBufferAndDeletingMovesTheSelection) {
  ASSERT_EQ(3, tabs_.InsertItem(TCIF_TEXT | TCIF_PARAM, 3, u"Colour", 0, 42));
  WCHAR buf[5] = {};
  TCITEMW it{};
  it.mask = TCIF_TEXT | TCIF_PARAM;
  it.pszText = buf;
  // The count includes the terminating zero, so five units hold "Colo" and the zero.
  it.cchTextMax = 5;
  ASSERT_TRUE(tabs_.GetItem(3, &it));
  EXPECT_EQ(u"Colo", std::u16string(buf));
  EXPECT_EQ(42, it.lParam);
  EXPECT_FALSE(tabs_.GetItem(4, &it));
  EXPECT_FALSE(tabs_.GetItem(0, nullptr));
  // An insertion without an item record answers -1, the same as other failures that return an
  // index.
  EXPECT_EQ(-1, static_cast<int>(SendMessageW(tabs_.m_hWnd, TCM_INSERTITEMW, 0, 0)));

  // "Finishing" is selected at index 2. Deleting tab 0 shifts it to 1, and deleting index 1 then
  // removes the selected tab itself, which leaves no selection instead of choosing a neighbour.
  // "Paper" and "Colour" remain.
  tabs_.SetCurSel(2);
  ASSERT_TRUE(tabs_.DeleteItem(0));
  EXPECT_EQ(1, tabs_.GetCurSel()) << "the same tab stays selected";
  ASSERT_TRUE(tabs_.DeleteItem(1));
  EXPECT_EQ(-1, tabs_.GetCurSel()) << "the selected tab went";
  EXPECT_FALSE(tabs_.DeleteItem(9));
  EXPECT_EQ(2, tabs_.GetItemCount());
  EXPECT_TRUE(tabs_.DeleteAllItems());
  EXPECT_EQ(0, tabs_.GetItemCount());
  EXPECT_TRUE(g_heard.empty());
}

// The selected tab stands above the others and opens into the panel; the others sit on the
// panel's top edge; with the focus the selected tab's text is framed.
TEST_F(TabTest, TheSelectedTabStandsOutAndShowsTheFocus) {
  tabs_.SetCurSel(1);
  RECT r0{}, r1{};
  tabs_.GetItemRect(0, &r0);
  tabs_.GetItemRect(1, &r1);
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  // Without the focus no frame is drawn, which gives the picture to compare against.
  SetFocus(nullptr);
  const plat::Image plain = ui::Picture(tabs_.m_hWnd);
  const int x0 = (r0.left + r0.right) / 2, x1 = (r1.left + r1.right) / 2;
  EXPECT_EQ(ground, plain.at(x0, r0.top - 1)) << "nothing above an unselected tab";
  EXPECT_NE(ground, plain.at(x1, r1.top - 2)) << "the selected tab's top edge, raised";
  EXPECT_NE(ground, plain.at(x0, r0.bottom)) << "the panel's edge under an unselected tab";
  EXPECT_EQ(ground, plain.at(x1, r1.bottom)) << "the selected tab opens into the panel";
  SetFocus(tabs_.m_hWnd);
  const plat::Image focused = ui::Picture(tabs_.m_hWnd);
  // The two pictures may differ only within the selected tab, including the two rows by which it
  // rises above its rectangle. The comparison yields 0 or 1, so outside counts the stray pixels,
  // while the lower bound on changed proves that a frame was drawn at all.
  int changed = 0, outside = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x)
      if (plain.at(x, y) != focused.at(x, y)) {
        ++changed;
        outside += x < r1.left || x >= r1.right || y < r1.top - 2 || y >= r1.bottom;
      }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(0, outside);
}

}  // namespace
