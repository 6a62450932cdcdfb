// The class library's check list box: a person's click on an item's box or Space steps its
// check and tells the parent (CLBN_CHKCHANGE); code's SetCheck tells nobody; the checks follow
// their items through inserts and deletes while the item data stays the caller's; the boxes
// are drawn as the checks say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"

namespace ui = plat::automation;

namespace {

// A class-library parent, so the list's drawing comes back to its object.
class CParent : public CWnd {
 public:
  // A vector rather than a count lets a test check both how many notifications came and which item
  // each was about.
  std::vector<int> changes;  // the list's caret item at each CLBN_CHKCHANGE
  CCheckListBox* list = nullptr;
  // While list is still null, as during the parent's own creation, a notification is passed on
  // without being recorded. The base class gets the message in either case, so recording changes
  // nothing in its routing.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == CLBN_CHKCHANGE && list) changes.push_back(list->GetCaretIndex());
    return CWnd::OnCommand(wParam, lParam);
  }
};

// The parent window exists before a test body runs, but the list window does not: a test calls
// Make first, with the styles it needs. The list's address is given to the parent ahead of that,
// so notifications can be recorded from the moment the list exists.
class CheckListTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    // A system colour used as a class brush is passed as its index plus one, so that index 0 is
    // not taken for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"CheckParent";
    RegisterClassExW(&wc);
    ASSERT_TRUE(parent_.CreateEx(0, u"CheckParent", u"", WS_POPUP | WS_VISIBLE, RECT{50, 50, 350, 250}, nullptr, 0));
    parent_.list = &list_;
  }
  // The order matters: the child goes before its parent, and the class last, since a class cannot
  // be unregistered while a window of it exists.
  void TearDown() override {
    list_.DestroyWindow();
    parent_.DestroyWindow();
    UnregisterClassW(u"CheckParent", nullptr);
    TestRoot::TearDown();
  }
  void Make(DWORD extra = 0) {
    ASSERT_TRUE(list_.Create(
        WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | extra,
        RECT{10, 10, 210, 150}, &parent_, 3017));
    // LBS_SORT is not among the base styles, so the strings keep this order and the tests can
    // address them as items 0 to 3.
    for (const char16_t* t : {u"Kestrin", u"Brackton", u"Dravo", u"Varneth"}) list_.AddString(t);
  }
  // The middle of item i's box, and of its text.
  POINT BoxPoint(int i) {
    // The box begins 2 pixels inside the row and is 13 wide, so 2 + 6 lands on its middle column;
    // in a row starting at x = 0 that is x = 8.
    RECT r{};
    list_.GetItemRect(i, &r);
    return POINT{r.left + 2 + 6, (r.top + r.bottom) / 2};
  }
  // The box ends 15 pixels into the row, so 60 is well clear of it and over the text.
  POINT TextPoint(int i) {
    RECT r{};
    list_.GetItemRect(i, &r);
    return POINT{r.left + 60, (r.top + r.bottom) / 2};
  }
  // The count is read anew on each call, so comparing the result with a vector also checks how
  // many items the list holds.
  std::vector<int> Checks() {
    std::vector<int> out;
    for (int i = 0; i < list_.GetCount(); ++i) out.push_back(list_.GetCheck(i));
    return out;
  }
  CParent parent_;
  CCheckListBox list_;
};

TEST_F(CheckListTest, AClickOnTheBoxStepsTheCheckAndTellsTheParent) {
  Make();
  ui::ClickAt(list_.m_hWnd, BoxPoint(1));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0}), Checks());
  EXPECT_EQ(1, list_.GetCurSel()) << "the click selects the item as well";
  ui::ClickAt(list_.m_hWnd, TextPoint(2));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0}), Checks()) << "a click on the text only selects";
  EXPECT_EQ(2, list_.GetCurSel());
  ui::ClickAt(list_.m_hWnd, BoxPoint(1));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Checks());
  // Item 1 was clicked last, so it is the selection that must survive both clicks on the disabled
  // item 3.
  list_.Enable(3, FALSE);
  ui::ClickAt(list_.m_hWnd, BoxPoint(3));
  EXPECT_EQ(0, list_.GetCheck(3)) << "a disabled item keeps its check";
  ui::ClickAt(list_.m_hWnd, TextPoint(3));
  EXPECT_EQ(1, list_.GetCurSel()) << "and takes no selection";
  list_.SetCheck(0, 1);
  EXPECT_EQ((std::vector<int>{1, 1}), parent_.changes) << "two clicks on enabled boxes, none for SetCheck";
}

TEST_F(CheckListTest, StylesDecideWhatAPersonsStepDoes) {
  Make();
  struct Case {
    UINT style;
    std::vector<int> after_clicks;  // the item's check after each of three clicks
  };
  const Case cases[] = {
      {BS_AUTOCHECKBOX, {1, 0, 1}},
      {BS_AUTO3STATE, {1, 2, 0}},
      {BS_CHECKBOX, {0, 0, 0}},  // the parent sets the check itself
      {BS_3STATE, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(list_.SetCheckStyle(c.style));
    // SetCheck puts the item back to 0 without a notification, and the clear drops those of the
    // previous style, so each row starts from the same state.
    list_.SetCheck(0, 0);
    parent_.changes.clear();
    std::vector<int> seen;
    for (int k = 0; k < 3; ++k) {
      ui::ClickAt(list_.m_hWnd, BoxPoint(0));
      seen.push_back(list_.GetCheck(0));
    }
    EXPECT_EQ(c.after_clicks, seen) << c.style;
    // A notification is expected just where the click itself changes the check: three for the two
    // automatic styles, none for the others.
    const bool steps = c.style == BS_AUTOCHECKBOX || c.style == BS_AUTO3STATE;
    EXPECT_EQ(steps ? 3u : 0u, parent_.changes.size()) << c.style;
  }
  EXPECT_FALSE(list_.SetCheckStyle(BS_PUSHBUTTON));
  // The loop ends with BS_3STATE in force and the refused style leaves no two-state style behind,
  // so this call is needed before 2 can be tested as an invalid check.
  list_.SetCheckStyle(BS_AUTOCHECKBOX);
  list_.SetCheck(1, 2);
  EXPECT_EQ(0, list_.GetCheck(1)) << "indeterminate needs a three-state style";
  list_.SetCheck(1, 7);
  EXPECT_EQ(0, list_.GetCheck(1));
  // With four items, 4 is the first index past the end; like -1 it reads as -1, which differs from
  // the unchecked 0.
  EXPECT_EQ(-1, list_.GetCheck(4));
  EXPECT_EQ(-1, list_.GetCheck(-1));
  list_.SetCheck(9, 1);  // a bad index does nothing
  EXPECT_FALSE(list_.IsEnabled(9));
}

TEST_F(CheckListTest, SpaceChecksTheCaretItemOrEverySelectedOne) {
  Make(LBS_EXTENDEDSEL);
  // The plain choice sets the anchor at 1 and the shifted one extends to 3, so items 1 to 3 are
  // selected and the caret is on 3.
  ui::Choose(list_.m_hWnd, 1);
  ui::Choose(list_.m_hWnd, 3, MK_SHIFT);
  ui::PressKey(list_.m_hWnd, VK_SPACE);
  EXPECT_EQ((std::vector<int>{0, 1, 1, 1}), Checks());
  // Three checks changed but the parent hears once per key press, with the caret on item 3.
  EXPECT_EQ(1u, parent_.changes.size());
  EXPECT_EQ(3, parent_.changes[0]);
  ui::PressKey(list_.m_hWnd, VK_SPACE);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Checks());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), ui::Selection(list_.m_hWnd)) << "Space leaves the selection alone";
}

TEST_F(CheckListTest, ChecksFollowTheirItemsAndTheDataStaysTheCallers) {
  Make();
  // The value 77 must still be readable after the checks are set and the items move, so the checks
  // cannot be kept in the visible item data.
  list_.SetItemData(1, 77);
  list_.SetCheck(1, 1);
  list_.SetCheck(3, 1);
  // Inserting at 0 moves every item down by one: the checks at 1 and 3 are now at 2 and 4, and the
  // 77 is at 2.
  list_.InsertString(0, u"Ustrel Mavo");
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 1}), Checks());
  EXPECT_EQ(77u, list_.GetItemData(2));
  // This removes a checked item. Its check must go with it, and the one at 4 moves up to 3.
  list_.DeleteString(2);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), Checks());
  list_.ResetContent();
  // The new item takes index 0 in an emptied list and must start unchecked, with nothing carried
  // over from before.
  list_.AddString(u"HV3310");
  EXPECT_EQ((std::vector<int>{0}), Checks());
}

TEST_F(CheckListTest, TheBoxesShowTheChecks) {
  Make();
  list_.SetCheck(0, 1);
  list_.Enable(2, FALSE);
  list_.SetCheck(2, 1);
  const plat::Image img = ui::Picture(list_.m_hWnd);
  ASSERT_GT(img.width, 0);
  // The tick's middle stroke runs through (left + 5, top + 8) of the 13-pixel box.
  auto tick = [&](int i) {
    // The picture is measured from the window's corner and the item rectangle from the client
    // area's. The difference between the two origins, such as a border, is added to get the pixel.
    RECT item{}, win{};
    list_.GetItemRect(i, &item);
    GetWindowRect(list_.m_hWnd, &win);
    POINT origin{0, 0};
    ClientToScreen(list_.m_hWnd, &origin);
    // The 13-pixel box is centred in the row: in a row 15 high it starts 1 pixel below the top.
    const int box_top = item.top + (item.bottom - item.top - 13) / 2;
    return img.at(origin.x - win.left + item.left + 2 + 5, origin.y - win.top + box_top + 8);
  };
  // Item 0 is checked and enabled, so the stroke has the text colour; item 1 is unchecked, so the
  // same pixel shows the background; item 2 is checked but disabled, so it is grey.
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), tick(0));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), tick(1));
  EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), tick(2));
  EXPECT_GE(list_.GetItemHeight(0), 15) << "rows are high enough for the box";
}

}  // namespace
