// List boxes: items, sorting, lookups, the three selection kinds as a person and as code
// change them, owner-drawn items through the parent, and the list's own scroll bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Sends messages and simulated input to list box windows, then checks two things: what the list
// answers and what its parent was told. ParentProc is the recorder. It turns commands, measure and
// delete requests and keyboard questions into lines of g_log, and it answers the keyboard
// questions with g_key_answer. The fixture makes one parent for each test, and its List helper
// adds child lists to it and empties the log last, so the log starts after a list is filled. Lists
// made in one test share that log, so making another one wipes what the earlier ones had reported.
std::vector<std::string> g_log;
int g_key_answer = -1;  // the parent's answer to WM_VKEYTOITEM and WM_CHARTOITEM

// Comparisons are answered but not logged, so the number of times a sort asks can't upset a test
// that compares the whole log.
LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND: g_log.push_back("command " + std::to_string(HIWORD(w))); return 0;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // The height comes from the item's data, so a test can tell which item was measured: data 10
      // gives 20 pixels, data 20 gives 30. A request that carries no data gives 10.
      mi->itemHeight = 10 + static_cast<UINT>(mi->itemData);
      g_log.push_back("measure " + std::to_string(static_cast<int>(mi->itemID)));
      return TRUE;
    }
    case WM_DELETEITEM:
      // Both index and data are logged because indices shift as items go, while the data still
      // names the item.
      g_log.push_back("delete " + std::to_string(reinterpret_cast<DELETEITEMSTRUCT*>(l)->itemID) + " data " +
                      std::to_string(reinterpret_cast<DELETEITEMSTRUCT*>(l)->itemData));
      return TRUE;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // The low word of wParam is the key or character and the high word is the caret's index at
      // the time of asking.
      g_log.push_back(std::string(m == WM_VKEYTOITEM ? "vkey " : "char ") + std::to_string(LOWORD(w)) + " caret " +
                      std::to_string(HIWORD(w)));
      return g_key_answer;
    case WM_COMPAREITEM: {
      auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
      return ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

class ListBoxTest : public mfptest::TestRoot {
 protected:
  // The globals outlive a test, so they are reset here. A g_key_answer left from another test
  // would steer this one's keys.
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    g_key_answer = -1;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ListParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"ListParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(nullptr, parent_);
  }
  // The parent goes first, since a window class can't be unregistered while a window of it exists.
  // Its child lists are destroyed with it, which is why tests may leave their lists open.
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    UnregisterClassW(u"ListParent", nullptr);
    TestRoot::TearDown();
  }
  // A list 64 pixels high: four items of the default 16 pixels are in sight.
  HWND List(DWORD style, std::initializer_list<const char16_t*> items = {}) {
    HWND l = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 5, 5, 120, 64, parent_,
                             reinterpret_cast<HMENU>(1201), nullptr, nullptr);
    for (const char16_t* t : items) SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Drops whatever the parent heard while the list was made and filled, measure requests
    // included. A test that wants to see those must add the items itself or create the window
    // directly.
    g_log.clear();
    return l;
  }
  // Converted to UTF-8 so the texts compare with plain string literals and print readably when a
  // check fails.
  static std::vector<std::string> Texts(HWND l) {
    std::vector<std::string> v;
    for (const auto& t : ui::Items(l)) v.push_back(plat::ToUtf8(t));
    return v;
  }
  HWND parent_ = nullptr;
};

TEST_F(ListBoxTest, SortedItemsLookupsAndErrors) {
  // Sorting ignores case: "legal" comes before "Letter" because g precedes t, where an order by
  // character code would put the capital L first.
  HWND l = List(LBS_SORT | LBS_NOTIFY, {u"Letter", u"A4", u"legal", u"B5"});
  EXPECT_EQ((std::vector<std::string>{"A4", "B5", "legal", "Letter"}), Texts(l));
  // Inserting at an index does not sort; -1 appends; past the end is an error.
  EXPECT_EQ(1, SendMessageW(l, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"Zeta")));
  // The answer is the index the item landed on, here 5, behind the five items already present.
  EXPECT_EQ(5, SendMessageW(l, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Custom")));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ((std::vector<std::string>{"A4", "Zeta", "B5", "legal", "Letter", "Custom"}), Texts(l));

  // One lookup: the search begins behind index `after`, and -1 begins it at the first item.
  struct Find {
    UINT msg;
    int after;
    const char16_t* what;
    LRESULT found;
  };
  // The list is now A4, Zeta, B5, legal, Letter, Custom. Searching "le" after 4 tries Custom,
  // wraps to the top and stops at legal, 3. An index past the end, 99, starts from the top and
  // finds A4 at 0.
  const Find finds[] = {
      {LB_FINDSTRING, -1, u"le", 3},
      {LB_FINDSTRING, 3, u"LE", 4},  // prefix, no case, after an index
      {LB_FINDSTRING, 4, u"le", 3},
      {LB_FINDSTRINGEXACT, -1, u"LETTER", 4},  // wraps round
      {LB_FINDSTRINGEXACT, -1, u"Let", LB_ERR},
      {LB_FINDSTRING, -1, u"nothing", LB_ERR},
      {LB_FINDSTRING, 99, u"a4", 0},
  };
  for (const Find& f : finds)
    EXPECT_EQ(f.found, SendMessageW(l, f.msg, static_cast<WPARAM>(f.after), reinterpret_cast<LPARAM>(f.what)))
        << plat::ToUtf8(f.what) << " after " << f.after;

  // LB_GETTEXT is given no buffer size, so the buffer must hold the text and its terminator: five
  // characters for "Zeta".
  WCHAR buf[32];
  EXPECT_EQ(4, SendMessageW(l, LB_GETTEXTLEN, 1, 0));
  EXPECT_EQ(4, SendMessageW(l, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)));
  EXPECT_EQ(u"Zeta", std::u16string(buf));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETTEXT, 6, reinterpret_cast<LPARAM>(buf)));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0));

  EXPECT_TRUE(SendMessageW(l, LB_SETITEMDATA, 2, 0x1234));
  EXPECT_EQ(0x1234, SendMessageW(l, LB_GETITEMDATA, 2, 0));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETITEMDATA, 6, 0));

  // The selection follows its item when others come and go.
  EXPECT_EQ(2, SendMessageW(l, LB_SETCURSEL, 2, 0));
  // B5 is selected at 2. An insertion at 0 pushes it to 3 and the deletion of that item brings it
  // back to 2. LB_DELETESTRING answers with the number of items left, 6 here.
  SendMessageW(l, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"First"));
  EXPECT_EQ(3, SendMessageW(l, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(6, SendMessageW(l, LB_DELETESTRING, 0, 0));
  EXPECT_EQ(2, SendMessageW(l, LB_GETCURSEL, 0, 0));
  // Deleting the selected item itself leaves nothing selected; the selection does not pass to a
  // neighbour. The list is now A4, Zeta, legal, Letter, Custom, so "let" is found at 3 below.
  EXPECT_EQ(5, SendMessageW(l, LB_DELETESTRING, 2, 0));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_DELETESTRING, 5, 0));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETCURSEL, 7, 0));
  EXPECT_EQ(3, SendMessageW(l, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"let")));
  EXPECT_EQ(3, SendMessageW(l, LB_GETCURSEL, 0, 0));
  // Multiple-selection messages fail on a single-selection list.
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETSELCOUNT, 0, 0));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETSEL, TRUE, 1));
  EXPECT_EQ(1, SendMessageW(l, LB_GETSEL, 3, 0));
  EXPECT_EQ(0, SendMessageW(l, LB_GETSEL, 1, 0));
  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_RESETCONTENT, 0, 0));
  EXPECT_EQ(0, SendMessageW(l, LB_GETCOUNT, 0, 0));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETCURSEL, 0, 0));
  // Code changes the selection without a word to the parent.
  EXPECT_TRUE(g_log.empty()) << g_log.front();
}

// A person's clicks and keys in each selection kind: the selection afterwards and how many
// LBN_SELCHANGE notifications the parent heard.
struct Action {
  // The kind decides how `arg` is read: an item index for kClick, a virtual key for kKey, a
  // character for kChar.
  enum Kind { kClick, kKey, kChar } kind;
  int arg;        // item index or virtual key
  // Clicks pass these flags on whole; for kKey only MK_SHIFT has an effect, and kChar ignores
  // them.
  UINT keys = 0;  // MK_SHIFT, MK_CONTROL
};
// `name` becomes part of the test's name, so it must be unique and made of letters and digits.
// `selection` holds the indices expected at the end.
struct SelectionCase {
  const char* name;
  DWORD style;
  std::vector<Action> actions;
  std::vector<int> selection;
  int selchanges;
};

class ListSelection : public ListBoxTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ListSelection, APersonsActionsSelectAndNotify) {
  const SelectionCase& c = GetParam();
  HWND l = List(LBS_NOTIFY | c.style, {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7"});
  for (const Action& a : c.actions) {
    if (a.kind == Action::kClick) ui::Choose(l, a.arg, a.keys);
    else if (a.kind == Action::kChar) ui::Type(l, std::u16string(1, static_cast<char16_t>(a.arg)));
    else {
      // A key message has no room for modifier flags as a mouse message has, so Shift is held in
      // the keyboard state around the key press. It is released at once, or it would extend the
      // next action too.
      if (a.keys & MK_SHIFT) plat::SetKeyState(VK_SHIFT, true);
      ui::PressKey(l, a.arg);
      if (a.keys & MK_SHIFT) plat::SetKeyState(VK_SHIFT, false);
    }
  }
  EXPECT_EQ(c.selection, ui::Selection(l));
  int changes = 0;
  // Only LBN_SELCHANGE is counted; other commands, such as focus changes, are passed over.
  for (const auto& e : g_log) changes += e == "command " + std::to_string(LBN_SELCHANGE);
  EXPECT_EQ(c.selchanges, changes);
}

// Some cases worth tracing. In SingleKeys, End reaches item 7 and Up steps back to 6. In
// MultipleSpaceToggles, Down only moves the caret to 1 and Space selects there, hence one
// notification for two keys. ExtendedControlAdds selects 1, 4 and 6, then the last click takes 4
// out again. In the typing case each letter moves on to the next match, a0, a1, a2, while 'z'
// matches nothing, so the selection stays and only three of four characters notify.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ListSelection,
    ::testing::Values(
        SelectionCase{"SingleClick", 0, {{Action::kClick, 2}, {Action::kClick, 5}}, {5}, 2},
        SelectionCase{"SingleClickSameItemAgain", 0, {{Action::kClick, 2}, {Action::kClick, 2}}, {2}, 1},
        SelectionCase{"SingleKeys",
                      0,
                      {{Action::kKey, VK_DOWN}, {Action::kKey, VK_DOWN}, {Action::kKey, VK_END}, {Action::kKey, VK_UP}},
                      {6},
                      4},
        SelectionCase{"SingleScrolledOutOfSight", 0, {{Action::kClick, 7}}, {7}, 1},
        SelectionCase{"MultipleToggles",
                      LBS_MULTIPLESEL,
                      {{Action::kClick, 1}, {Action::kClick, 4}, {Action::kClick, 1}},
                      {4},
                      3},
        SelectionCase{
            "MultipleSpaceToggles", LBS_MULTIPLESEL, {{Action::kKey, VK_DOWN}, {Action::kKey, VK_SPACE}}, {1}, 1},
        SelectionCase{"ExtendedClickReplaces", LBS_EXTENDEDSEL, {{Action::kClick, 1}, {Action::kClick, 3}}, {3}, 2},
        SelectionCase{"ExtendedShiftRange",
                      LBS_EXTENDEDSEL,
                      {{Action::kClick, 2}, {Action::kClick, 5, MK_SHIFT}},
                      {2, 3, 4, 5},
                      2},
        SelectionCase{"ExtendedControlAdds",
                      LBS_EXTENDEDSEL,
                      {{Action::kClick, 1},
                       {Action::kClick, 4, MK_CONTROL},
                       {Action::kClick, 6, MK_CONTROL},
                       {Action::kClick, 4, MK_CONTROL}},
                      {1, 6},
                      4},
        SelectionCase{"ExtendedShiftKeys",
                      LBS_EXTENDEDSEL,
                      {{Action::kClick, 3}, {Action::kKey, VK_DOWN, MK_SHIFT}, {Action::kKey, VK_DOWN, MK_SHIFT}},
                      {3, 4, 5},
                      3},
        SelectionCase{"NoSelectionStyle", LBS_NOSEL, {{Action::kClick, 3}}, {}, 0},
        SelectionCase{"TypedCharacterFindsTheNextItem",
                      0,
                      {{Action::kChar, 'a'}, {Action::kChar, 'A'}, {Action::kChar, 'a'}, {Action::kChar, 'z'}},
                      {2},
                      3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListBoxTest, MultipleSelectionByCode) {
  HWND l = List(LBS_EXTENDEDSEL, {u"a", u"b", u"c", u"d", u"e"});
  // LB_SETSEL takes the on/off flag in wParam and the index in lParam, the reverse of what the
  // index-first messages would suggest.
  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_SETSEL, TRUE, 1));
  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_SETSEL, TRUE, 3));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETSEL, TRUE, 9));
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETCURSEL, 2, 0));
  EXPECT_EQ(2, SendMessageW(l, LB_GETSELCOUNT, 0, 0));
  // The -7 marks slots the list has not written. Two items are selected but only one is asked for,
  // so got[1] must keep its mark.
  int got[4] = {-7, -7, -7, -7};
  EXPECT_EQ(1, SendMessageW(l, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(got)));  // only as many as asked
  EXPECT_EQ(1, got[0]);
  EXPECT_EQ(-7, got[1]);
  // The caret is what LB_GETCURSEL reports in such a list.
  EXPECT_EQ(3, SendMessageW(l, LB_GETCURSEL, 0, 0));
  // Index -1 means the whole list: all five items are selected, then all are cleared.
  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_SETSEL, TRUE, -1));
  EXPECT_EQ(5, SendMessageW(l, LB_GETSELCOUNT, 0, 0));
  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_SETSEL, FALSE, -1));
  EXPECT_EQ(0, SendMessageW(l, LB_GETSELCOUNT, 0, 0));
  EXPECT_TRUE(g_log.empty());
}

TEST_F(ListBoxTest, DoubleClickSelectsThenNotifies) {
  HWND l = List(LBS_NOTIFY, {u"one", u"two", u"three"});
  ui::DoubleClickItem(l, 1);
  EXPECT_EQ(
      (std::vector<std::string>{"command " + std::to_string(LBN_SETFOCUS), "command " + std::to_string(LBN_SELCHANGE),
                                "command " + std::to_string(LBN_DBLCLK)}),
      g_log);
  // Without LBS_NOTIFY the parent hears neither.
  HWND quiet = List(0, {u"one", u"two"});
  ui::DoubleClickItem(quiet, 0);
  EXPECT_EQ(0, SendMessageW(quiet, LB_GETCURSEL, 0, 0));
  // The log is searched for one code rather than required to be empty, since taking the focus from
  // the first list, which has LBS_NOTIFY, may add a command of its own.
  for (const auto& e : g_log) EXPECT_NE("command " + std::to_string(LBN_DBLCLK), e);
}

TEST_F(ListBoxTest, TopIndexItemRectanglesAndTheOwnScrollBar) {
  // The bar shows only while items are out of sight.
  HWND few = List(WS_VSCROLL, {u"a0", u"a1"});
  EXPECT_FALSE(GetWindowLongW(few, GWL_STYLE) & WS_VSCROLL);
  // Four rows fit. Five items bring the bar out, and deleting one makes them fit again, so the
  // style bit goes.
  for (const char16_t* t : {u"a2", u"a3", u"a4"}) SendMessageW(few, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_TRUE(GetWindowLongW(few, GWL_STYLE) & WS_VSCROLL);
  SendMessageW(few, LB_DELETESTRING, 4, 0);
  EXPECT_FALSE(GetWindowLongW(few, GWL_STYLE) & WS_VSCROLL);
  HWND kept = List(WS_VSCROLL | LBS_DISABLENOSCROLL, {u"a0"});
  EXPECT_TRUE(GetWindowLongW(kept, GWL_STYLE) & WS_VSCROLL);

  HWND l = List(WS_VSCROLL, {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8", u"a9"});
  RECT r{};
  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(32, r.top);
  EXPECT_EQ(48, r.bottom);
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&r)));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
  EXPECT_EQ(0, si.nMin);
  // Positions count items, so the maximum is the last index, 9. With a page of 4 the furthest top
  // index is 9 - 4 + 1 = 6.
  EXPECT_EQ(9, si.nMax);
  EXPECT_EQ(4u, si.nPage);

  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_SETTOPINDEX, 3, 0));
  EXPECT_EQ(3, SendMessageW(l, LB_GETTOPINDEX, 0, 0));
  EXPECT_EQ(3, GetScrollPos(l, SB_VERT));
  // Rectangles are relative to the top item: (2 - 3) * 16 = -16.
  SendMessageW(l, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(-16, r.top);  // above the top, out of sight
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETTOPINDEX, 10, 0));

  // A person scrolling the list's own bar.
  ui::Scroll(l, SB_LINEDOWN);
  EXPECT_EQ(4, SendMessageW(l, LB_GETTOPINDEX, 0, 0));
  ui::Scroll(l, SB_PAGEDOWN);
  EXPECT_EQ(6, SendMessageW(l, LB_GETTOPINDEX, 0, 0));  // the last page: items 6 to 9
  ui::Scroll(l, SB_TOP);
  EXPECT_EQ(0, SendMessageW(l, LB_GETTOPINDEX, 0, 0));
  // Choosing an item out of sight brings it into view.
  ui::Choose(l, 8);
  EXPECT_EQ(8, SendMessageW(l, LB_GETCURSEL, 0, 0));
  // Any top index from 5 to 8 keeps item 8 in sight; the test doesn't fix which one the list
  // picks.
  const auto top = SendMessageW(l, LB_GETTOPINDEX, 0, 0);
  EXPECT_LE(top, 8);
  EXPECT_GT(top + 4, 8);

  EXPECT_EQ(LB_OKAY, SendMessageW(l, LB_SETITEMHEIGHT, 0, 20));
  EXPECT_EQ(20, SendMessageW(l, LB_GETITEMHEIGHT, 0, 0));
  // An item's height may be at most 255, so 256 is refused.
  EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETITEMHEIGHT, 0, 256));
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredComparedAndDeletedThroughTheParent) {
  // Variable heights: each item is measured as it comes, with its data.
  HWND v = List(LBS_OWNERDRAWVARIABLE | LBS_SORT);
  // Without LBS_HASSTRINGS lParam is the item's data, not a text. Each item is measured at its
  // sorted place: 30 at 0, 10 before it at 0, 20 between them at 1.
  for (LPARAM d : {30, 10, 20}) SendMessageW(v, LB_ADDSTRING, 0, d);
  EXPECT_EQ((std::vector<std::string>{"measure 0", "measure 0", "measure 1"}), g_log);
  // Without strings the parent's comparison sorts: data 10, 20, 30.
  EXPECT_EQ(10, SendMessageW(v, LB_GETITEMDATA, 0, 0));
  EXPECT_EQ(20, SendMessageW(v, LB_GETITEMDATA, 1, 0));
  EXPECT_EQ(30, SendMessageW(v, LB_GETITEMDATA, 2, 0));
  EXPECT_EQ(30, SendMessageW(v, LB_GETITEMHEIGHT, 1, 0));
  RECT r{};
  // Item 2 starts below the heights of the other two, 10 + 10 and 10 + 20.
  SendMessageW(v, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(20 + 30, r.top);
  // Finding an item without strings compares its data.
  EXPECT_EQ(1, SendMessageW(v, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 20));
  ULONG_PTR data = 0;
  // For a list without strings LB_GETTEXT writes the item's data, so the buffer is a ULONG_PTR and
  // the answer is its size.
  EXPECT_EQ(static_cast<LRESULT>(sizeof(ULONG_PTR)), SendMessageW(v, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(&data)));
  EXPECT_EQ(30u, data);

  g_log.clear();
  SendMessageW(v, LB_DELETESTRING, 1, 0);
  // Emptying the list reports the remaining items with the indices they had beforehand, so data 30
  // is still item 1 and not 0.
  SendMessageW(v, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"delete 1 data 20", "delete 0 data 10", "delete 1 data 30"}), g_log);

  // A fixed-height list is measured once, when it is made; its items go when it does.
  g_log.clear();
  // Created directly because List would clear the measure request this checks. It comes before
  // there is any item, so the parent answers 10.
  HWND f = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0, 0, 100, 100, parent_,
                           reinterpret_cast<HMENU>(1202), nullptr, nullptr);
  EXPECT_EQ((std::vector<std::string>{"measure 0"}), g_log);
  EXPECT_EQ(10, SendMessageW(f, LB_GETITEMHEIGHT, 0, 0));
  SendMessageW(f, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"kept text"));
  // With LBS_HASSTRINGS the text took lParam when the item was added, so the data has to be set
  // separately.
  SendMessageW(f, LB_SETITEMDATA, 0, 77);
  EXPECT_EQ(9, SendMessageW(f, LB_GETTEXTLEN, 0, 0));
  g_log.clear();
  DestroyWindow(f);
  EXPECT_EQ((std::vector<std::string>{"delete 0 data 77"}), g_log);
}

TEST_F(ListBoxTest, TabStopsNeedTheirStyleAndAscend) {
  const INT stops[] = {40, 80};
  const INT falling[] = {80, 40};
  HWND plain = List(0);
  EXPECT_FALSE(SendMessageW(plain, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  HWND tabs = List(LBS_USETABSTOPS);
  EXPECT_TRUE(SendMessageW(tabs, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  EXPECT_FALSE(SendMessageW(tabs, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(falling)));
  // A count of 2 with no array is refused, whereas a count of 0 needs none.
  EXPECT_FALSE(SendMessageW(tabs, LB_SETTABSTOPS, 2, 0));
  EXPECT_TRUE(SendMessageW(tabs, LB_SETTABSTOPS, 0, 0));  // back to the default stops
}

TEST_F(ListBoxTest, AParentThatWantsTheKeyboardAnswersForTheList) {
  HWND l = List(LBS_WANTKEYBOARDINPUT | LBS_NOTIFY, {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5"});
  SendMessageW(l, LB_SETCURSEL, 1, 0);
  g_log.clear();
  struct Case {
    int answer;
    int vk;
    int sel_after;
  };
  // -1: the list's own handling; -2: the parent did it all; an index: go there.
  for (const Case& c : {Case{-1, VK_DOWN, 2}, Case{-2, VK_DOWN, 2}, Case{4, VK_DOWN, 4}, Case{-1, VK_HOME, 0}}) {
    g_key_answer = c.answer;
    ui::PressKey(l, c.vk);
    EXPECT_EQ(c.sel_after, SendMessageW(l, LB_GETCURSEL, 0, 0)) << c.answer << " " << c.vk;
  }
  // The caret is still 1 here because the parent is asked before the list moves.
  EXPECT_EQ("vkey " + std::to_string(VK_DOWN) + " caret 1", g_log.at(1));  // after LBN_SETFOCUS
  // A list without strings asks about typed characters.
  HWND od = List(LBS_OWNERDRAWFIXED | LBS_WANTKEYBOARDINPUT);
  for (LPARAM d : {1, 2, 3}) SendMessageW(od, LB_ADDSTRING, 0, d);
  g_log.clear();
  g_key_answer = 2;
  // Sent straight to the list so that no key press comes before it; the log then holds the
  // character question alone. 'x' is 120, and the parent's answer, 2, becomes the selection.
  SendMessageW(od, WM_CHAR, 'x', 1);
  EXPECT_EQ((std::vector<std::string>{"char 120 caret 0"}), g_log);
  EXPECT_EQ(2, SendMessageW(od, LB_GETCURSEL, 0, 0));
}

}  // namespace
