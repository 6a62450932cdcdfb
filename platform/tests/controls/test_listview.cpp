// List views: a person's clicks with Ctrl and Shift and the order of LVN_ITEMCHANGED, sorting
// on a column click with the caller's comparison, texts from LVN_GETDISPINFO in both character
// forms, insertion and deletion notifications, refusals, check boxes, keys, drags, right and
// double clicks, finding and hit testing, bad indexes and texts cut to their buffers.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

#include "listview_fixture.h"
#include "plat/testing/automation.h"
#include "winsys/winsys.h"

namespace {

namespace ui = plat::automation;
using lvtest::ListViewTest;
using Log = std::vector<std::string>;

// The entries of a log that start with one of the prefixes.
Log Only(const Log& log, const std::vector<std::string>& prefixes) {
  Log out;
  for (const std::string& e : log)
    for (const std::string& p : prefixes)
      if (e.rfind(p, 0) == 0) {
        out.push_back(e);
        break;
      }
  return out;
}

class ListViewBehaviourTest : public ListViewTest {
 protected:
  // `n` items of two columns whose texts the parent keeps (LPSTR_TEXTCALLBACK), values 0...
  static void CallbackRows(HWND l, int n) {
    for (int i = 0; i < n; ++i) {
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = LPSTR_TEXTCALLBACKW;
      it.lParam = i;
      SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
      SetText(l, i, 1, LPSTR_TEXTCALLBACKW);
    }
  }
  // A report list of `n` items "item 0"... with values 100 + i.
  HWND Report(int n, DWORD style = 0, DWORD ex = LVS_EX_FULLROWSELECT) {
    HWND l = List(LVS_REPORT | style);
    SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex));
    Column(l, 0, u"Name", 120);
    Column(l, 1, u"Size", 80);
    for (int i = 0; i < n; ++i)
      Add(l, (u"item " + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str(), 100 + i);
    TakeLog();
    return l;
  }
};

TEST_F(ListViewBehaviourTest, CtrlAndShiftClicksChangeItemsInThePlatformsOrder) {
  HWND l = Report(6);
  ui::Choose(l, 1);
  EXPECT_EQ((Log{"changing 1 0>3", "changed 1 0>3", "click 1"}), TakeLog());
  // Ctrl adds item 3: the focus leaves item 1 first.
  ui::Choose(l, 3, MK_CONTROL);
  EXPECT_EQ((Log{"changing 1 3>2", "changed 1 3>2", "changing 3 0>3", "changed 3 0>3", "click 3"}), TakeLog());
  // Shift takes the range from the mark (3) to 5 and drops what lies outside it: the items
  // losing the selection, the focus leaving, then the items gaining it, in index order.
  ui::Choose(l, 5, MK_SHIFT);
  EXPECT_EQ((Log{"changed 1 2>0", "changed 3 3>2", "changed 4 0>2", "changed 5 0>3", "click 5"}),
            Only(TakeLog(), {"changed", "click"}));
  // Ctrl+Shift adds the range from the mark to 0 and keeps the rest.
  ui::Choose(l, 0, MK_SHIFT | MK_CONTROL);
  EXPECT_EQ((Log{"changed 5 3>2", "changed 0 0>3", "changed 1 0>2", "changed 2 0>2", "click 0"}),
            Only(TakeLog(), {"changed", "click"}));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), ui::Selection(l));
  // A plain click on a selected item: the focus moves at once, the others go when the button
  // comes up (so that a drag can take them all), before NM_CLICK.
  ui::Choose(l, 2);
  EXPECT_EQ((Log{"changed 0 3>2", "changed 2 2>3", "changed 0 2>0", "changed 1 2>0", "changed 3 2>0", "changed 4 2>0",
                 "changed 5 2>0", "click 2"}),
            Only(TakeLog(), {"changed", "click"}));
  // Ctrl on the selected item takes it out; the focus stays.
  ui::Choose(l, 2, MK_CONTROL);
  EXPECT_EQ((Log{"changing 2 3>1", "changed 2 3>1", "click 2"}), TakeLog());
  EXPECT_TRUE(ui::Selection(l).empty());
  EXPECT_EQ(2, ui::FocusedItem(l));
  EXPECT_EQ(0, SendMessageW(l, LVM_GETSELECTEDCOUNT, 0, 0));
}

TEST_F(ListViewBehaviourTest, ASingleSelectionListIgnoresCtrlAndShift) {
  HWND l = Report(4, LVS_SINGLESEL);
  ui::Choose(l, 1);
  ui::Choose(l, 3, MK_CONTROL);
  ui::Choose(l, 0, MK_SHIFT);
  EXPECT_EQ((std::vector<int>{0}), ui::Selection(l));
  // Code selecting another item takes the selection away from the first, with notifications.
  TakeLog();
  SetState(l, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ((Log{"changing 0 3>1", "changed 0 3>1", "changing 2 0>2", "changed 2 0>2"}), TakeLog());
  // Selecting every item at once is refused in a single-selection list.
  SetState(l, -1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ((std::vector<int>{2}), ui::Selection(l));
}

TEST_F(ListViewBehaviourTest, AColumnClickSortsByTheCallbackAndAgainReverses) {
  // The parent keeps the texts (LPSTR_TEXTCALLBACK) and sorts on LVN_COLUMNCLICK.
  parent.texts = {{u"Carol", u"30"}, {u"alice", u"4"}, {u"Bob", u"100"}, {u"dave", u"7"}, {u"Eve", u"12"}};
  HWND l = List(LVS_REPORT);
  Column(l, 0, u"Name", 120);
  Column(l, 1, u"Pages", 80, LVCFMT_RIGHT);
  CallbackRows(l, 5);
  struct Sort {
    int column = -1;
    bool ascending = true;
  } sort;
  static lvtest::Parent* texts;
  texts = &parent;
  // lParamSort: the column, and bit 8 for descending.
  const PFNLVCOMPARE compare = [](LPARAM a, LPARAM b, LPARAM how) -> int {
    const int column = static_cast<int>(how & 0xFF);
    const std::u16string& x = texts->texts[static_cast<std::size_t>(a)][static_cast<std::size_t>(column)];
    const std::u16string& y = texts->texts[static_cast<std::size_t>(b)][static_cast<std::size_t>(column)];
    int c = column == 1 ? std::atoi(plat::ToUtf8(x).c_str()) - std::atoi(plat::ToUtf8(y).c_str())
                        : plat::CompareNoCase(x, y);
    return (how & 0x100) ? -c : c;
  };
  parent.hook = [&](NMHDR* n) -> LRESULT {
    if (n->code != LVN_COLUMNCLICK) return 0;
    const int column = reinterpret_cast<NMLISTVIEW*>(n)->iSubItem;
    sort.ascending = column == sort.column ? !sort.ascending : true;
    sort.column = column;
    SendMessageW(n->hwndFrom, LVM_SORTITEMS, static_cast<WPARAM>(column | (sort.ascending ? 0 : 0x100)),
                 reinterpret_cast<LPARAM>(compare));
    return 0;
  };
  SetState(l, 2, LVIS_SELECTED, LVIS_SELECTED);  // Bob
  auto names = [&] {
    std::vector<std::u16string> v;
    for (const auto& row : ui::Rows(l)) v.push_back(row[0] + u" " + row[1]);
    return v;
  };
  EXPECT_EQ((std::vector<std::u16string>{u"Carol 30", u"alice 4", u"Bob 100", u"dave 7", u"Eve 12"}), names());
  ui::ClickColumn(l, 0);
  EXPECT_EQ((std::vector<std::u16string>{u"alice 4", u"Bob 100", u"Carol 30", u"dave 7", u"Eve 12"}), names());
  EXPECT_EQ((std::vector<int>{1}), ui::Selection(l));  // Bob's state went with him
  ui::ClickColumn(l, 0);
  EXPECT_EQ((std::vector<std::u16string>{u"Eve 12", u"dave 7", u"Carol 30", u"Bob 100", u"alice 4"}), names());
  ui::ClickColumn(l, 1);
  EXPECT_EQ((std::vector<std::u16string>{u"alice 4", u"dave 7", u"Eve 12", u"Carol 30", u"Bob 100"}), names());
  ui::ClickColumn(l, 1);
  EXPECT_EQ((std::vector<std::u16string>{u"Bob 100", u"Carol 30", u"Eve 12", u"dave 7", u"alice 4"}), names());
  // The header's click reached the parent too, before the list's own notification.
  const Log clicks = Only(TakeLog(), {"hd click", "columnclick"});
  ASSERT_EQ(8u, clicks.size());
  EXPECT_EQ("hd click W 0", clicks[0]);
  EXPECT_EQ("columnclick 0", clicks[1]);
  EXPECT_EQ("columnclick 1", clicks[7]);
}

TEST_F(ListViewBehaviourTest, ASortSurvivesComparisonsThatDisagreeOrChangeTheList) {
  HWND l = Report(40);
  // -1 for equal items and random answers must not break the sort.
  const PFNLVCOMPARE never_equal = [](LPARAM a, LPARAM b, LPARAM) -> int { return a <= b ? -1 : 1; };
  ASSERT_TRUE(SendMessageW(l, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(never_equal)));
  EXPECT_EQ(u"item 0", ui::ItemText(l, 0));
  const PFNLVCOMPARE noise = [](LPARAM a, LPARAM b, LPARAM) -> int {
    return static_cast<int>((a * 7919 + b * 104729) % 3) - 1;
  };
  ASSERT_TRUE(SendMessageW(l, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(noise)));
  EXPECT_EQ(40, SendMessageW(l, LVM_GETITEMCOUNT, 0, 0));
  std::vector<ULONG_PTR> values;
  for (int i = 0; i < 40; ++i) values.push_back(ui::ItemData(l, i));
  std::sort(values.begin(), values.end());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<ULONG_PTR>(100 + i), values[static_cast<std::size_t>(i)]);
  // A comparison that deletes an item: the list keeps its order and the sort fails.
  static HWND list;
  list = l;
  const PFNLVCOMPARE deleting = [](LPARAM, LPARAM, LPARAM) -> int {
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 40) SendMessageW(list, LVM_DELETEITEM, 0, 0);
    return 0;
  };
  EXPECT_FALSE(SendMessageW(l, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(deleting)));
  EXPECT_EQ(39, SendMessageW(l, LVM_GETITEMCOUNT, 0, 0));
  // By index (LVM_SORTITEMSEX): reversed.
  const PFNLVCOMPARE by_index = [](LPARAM a, LPARAM b, LPARAM) -> int { return static_cast<int>(b - a); };
  const std::u16string first = ui::ItemText(l, 0), last = ui::ItemText(l, 38);
  ASSERT_TRUE(SendMessageW(l, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(by_index)));
  EXPECT_EQ(last, ui::ItemText(l, 0));
  EXPECT_EQ(first, ui::ItemText(l, 38));
}

TEST_F(ListViewBehaviourTest, CallbackTextsComeInTheParentsCharacterForm) {
  for (bool ansi : {false, true}) {
    parent.ansi = ansi;
    parent.texts = {{u"Alpha", u"one"}, {u"Beta", u"two"}};
    parent.quiet.clear();
    HWND l = List(LVS_REPORT);
    Column(l, 0, u"Name", 100);
    Column(l, 1, u"Count", 60);
    CallbackRows(l, 2);
    TakeLog();
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Alpha", u"one"}, {u"Beta", u"two"}}), ui::Rows(l)) << ansi;
    const std::string disp = "code " + std::to_string(static_cast<int>(ansi ? LVN_GETDISPINFOA : LVN_GETDISPINFOW));
    EXPECT_EQ(4u, Only(TakeLog(), {disp}).size()) << ansi;
    // The header follows the same choice.
    ui::ClickColumn(l, 1);
    EXPECT_EQ((Log{ansi ? "hd click A 1" : "hd click W 1", "columnclick 1"}),
              Only(TakeLog(), {"hd click", "columnclick"}));
    // A callback text is cut to the caller's buffer like any other.
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    LVITEMW it{};
    it.pszText = small;
    it.cchTextMax = 4;
    EXPECT_EQ(3, SendMessageW(l, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(std::u16string(u"Alp"), std::u16string(small));
    DestroyWindow(l);
  }
}

TEST_F(ListViewBehaviourTest, TheParentMayKeepTextsItAnswersWithDiSetItem) {
  HWND l = List(LVS_REPORT);
  Column(l, 0, u"Name", 100);
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.pszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  int asked = 0;
  parent.hook = [&](NMHDR* n) -> LRESULT {
    if (n->code != LVN_GETDISPINFOW) return 0;
    ++asked;
    auto* d = reinterpret_cast<NMLVDISPINFOW*>(n);
    static char16_t own[] = u"kept";
    d->item.pszText = own;  // its own text, not the buffer
    d->item.mask |= LVIF_DI_SETITEM;
    return 0;
  };
  EXPECT_EQ(u"kept", ui::ItemText(l, 0));
  EXPECT_EQ(u"kept", ui::ItemText(l, 0));
  EXPECT_EQ(1, asked);
}

TEST_F(ListViewBehaviourTest, InsertingAndDeletingTellTheParent) {
  HWND l = List(LVS_REPORT);
  Column(l, 0, u"Name", 100);
  Add(l, u"a", 1);
  // An item inserted selected and focused: LVN_INSERTITEM, then the state change.
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_STATE | LVIF_PARAM;
  it.iItem = 0;
  it.pszText = const_cast<LPWSTR>(u"b");
  it.state = it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.lParam = 2;
  EXPECT_EQ(0, SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  Add(l, u"c", 3);
  EXPECT_EQ((Log{"insert 0", "insert 0", "changing 0 0>3", "changed 0 0>3", "insert 2"}), TakeLog());
  EXPECT_EQ((std::vector<std::u16string>{u"b", u"a", u"c"}), ui::Items(l));
  EXPECT_EQ(0, ui::FocusedItem(l));
  // A new item before the focused one moves the focus along.
  Add(l, u"d", 4, 0, 0);
  EXPECT_EQ(1, ui::FocusedItem(l));
  ASSERT_TRUE(SendMessageW(l, LVM_DELETEITEM, 1, 0));
  EXPECT_EQ(-1, ui::FocusedItem(l));
  TakeLog();
  // Deleting all: one LVN_DELETEALLITEMS, then one LVN_DELETEITEM per item unless the parent
  // answered non-zero.
  ASSERT_TRUE(SendMessageW(l, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ((Log{"deleteall", "delete 0", "delete 1", "delete 2"}), TakeLog());
  Add(l, u"x", 1);
  Add(l, u"y", 2);
  TakeLog();
  parent.hook = [](NMHDR* n) -> LRESULT { return n->code == LVN_DELETEALLITEMS; };
  SendMessageW(l, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ((Log{"deleteall"}), TakeLog());
  EXPECT_EQ(0, SendMessageW(l, LVM_GETITEMCOUNT, 0, 0));
}

TEST_F(ListViewBehaviourTest, TheParentRefusesAChangeWithItsAnswerToItemChanging) {
  HWND l = Report(4);
  parent.hook = [](NMHDR* n) -> LRESULT {
    return n->code == LVN_ITEMCHANGING && reinterpret_cast<NMLISTVIEW*>(n)->iItem == 2;
  };
  ui::Choose(l, 0);
  ui::Choose(l, 3, MK_SHIFT);
  EXPECT_EQ((std::vector<int>{0, 1, 3}), ui::Selection(l));
  // A text change asks too, with LVIF_TEXT.
  TakeLog();
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = 1;
  it.pszText = const_cast<LPWSTR>(u"renamed");
  EXPECT_TRUE(SendMessageW(l, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ((Log{"changing 1 2>2 1", "changed 1 2>2 1"}), TakeLog());
  it.iItem = 2;
  EXPECT_FALSE(SendMessageW(l, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(u"item 2", ui::ItemText(l, 2));
}

TEST_F(ListViewBehaviourTest, SettingEveryItemSendsOneNotificationForAll) {
  HWND l = Report(3);
  SetState(l, -1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ((Log{"changing -1 0>2", "changed -1 0>2"}), TakeLog());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), ui::Selection(l));
  SetState(l, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_TRUE(ui::Selection(l).empty());
}

TEST_F(ListViewBehaviourTest, CheckBoxesTickByClickAndSpace) {
  HWND l = Report(3, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  // Every item has a box, unticked.
  EXPECT_EQ(INDEXTOSTATEIMAGEMASK(1), State(l, 0) & LVIS_STATEIMAGEMASK);
  EXPECT_NE(nullptr, reinterpret_cast<HIMAGELIST>(SendMessageW(l, LVM_GETIMAGELIST, LVSIL_STATE, 0)));
  ui::CheckItem(l, 1, true);
  EXPECT_TRUE(ui::IsChecked(l, 1));
  EXPECT_EQ((Log{"changing 1 4096>8192", "changed 1 4096>8192", "click 1"}), TakeLog());
  EXPECT_TRUE(ui::Selection(l).empty());  // the box, not the selection
  ui::Choose(l, 2);
  ui::PressKey(l, VK_SPACE);
  EXPECT_TRUE(ui::IsChecked(l, 2));
  ui::PressKey(l, VK_SPACE);
  EXPECT_FALSE(ui::IsChecked(l, 2));
  ui::CheckItem(l, 1, false);
  EXPECT_FALSE(ui::IsChecked(l, 1));
  // Without the style the boxes go.
  SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, 0);
  EXPECT_EQ(0u, State(l, 0) & LVIS_STATEIMAGEMASK);
  EXPECT_EQ(nullptr, reinterpret_cast<HIMAGELIST>(SendMessageW(l, LVM_GETIMAGELIST, LVSIL_STATE, 0)));
}

TEST_F(ListViewBehaviourTest, KeysMoveTheFocusAndTheSelection) {
  HWND l = Report(8);
  ui::Choose(l, 2);
  TakeLog();
  ui::PressKey(l, VK_DOWN);
  EXPECT_EQ((Log{"key 40", "changed 2 3>1", "changed 2 1>0"}), Only(TakeLog(), {"key", "changed 2"}));
  EXPECT_EQ((std::vector<int>{3}), ui::Selection(l));
  plat::SetKeyState(VK_SHIFT, true);
  ui::PressKey(l, VK_DOWN);
  ui::PressKey(l, VK_DOWN);
  plat::SetKeyState(VK_SHIFT, false);
  EXPECT_EQ((std::vector<int>{3, 4, 5}), ui::Selection(l));
  EXPECT_EQ(5, ui::FocusedItem(l));
  // Ctrl moves the focus alone; Ctrl+Space then toggles the item there.
  plat::SetKeyState(VK_CONTROL, true);
  ui::PressKey(l, VK_DOWN);
  EXPECT_EQ(6, ui::FocusedItem(l));
  EXPECT_EQ((std::vector<int>{3, 4, 5}), ui::Selection(l));
  ui::PressKey(l, VK_SPACE);
  plat::SetKeyState(VK_CONTROL, false);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6}), ui::Selection(l));
  ui::PressKey(l, VK_HOME);
  EXPECT_EQ((std::vector<int>{0}), ui::Selection(l));
  ui::PressKey(l, VK_END);
  EXPECT_EQ((std::vector<int>{7}), ui::Selection(l));
  // A typed letter goes to the next item starting with it.
  SetText(l, 2, 0, u"Zebra");
  ui::Type(l, u"z");
  EXPECT_EQ((std::vector<int>{2}), ui::Selection(l));
  TakeLog();
  ui::PressKey(l, VK_RETURN);
  EXPECT_EQ((Log{"key 13", "return", "activate 2"}), TakeLog());
}

TEST_F(ListViewBehaviourTest, RightAndDoubleClicksTellTheParentWhenTheButtonComesUp) {
  HWND l = Report(4);
  ui::Choose(l, 0);
  ui::Choose(l, 1, MK_CONTROL);
  TakeLog();
  // A right click on a selected item keeps the selection; NM_RCLICK, then WM_CONTEXTMENU.
  ui::RightClickItem(l, 1);
  EXPECT_EQ((Log{"rclick 1"}), TakeLog());
  EXPECT_EQ((std::vector<int>{0, 1}), ui::Selection(l));
  ASSERT_EQ(1u, parent.context_menus.size());
  // On another item it selects that item alone; a parent that takes the click gets no menu.
  parent.hook = [](NMHDR* n) -> LRESULT { return n->code == NM_RCLICK; };
  ui::RightClickItem(l, 3);
  EXPECT_EQ((std::vector<int>{3}), ui::Selection(l));
  EXPECT_EQ(1u, parent.context_menus.size());
  parent.hook = nullptr;
  TakeLog();
  ui::DoubleClickItem(l, 2);
  EXPECT_EQ((Log{"click 2", "dblclk 2", "activate 2"}), Only(TakeLog(), {"click", "dblclk", "activate"}));
  // Nowhere: item -1, and a plain click there drops the selection.
  const RECT last = ItemRect(l, 3);
  const POINT empty{last.left + 20, last.bottom + 40};
  ui::DoubleClickAt(l, empty);
  EXPECT_EQ((Log{"click -1", "dblclk -1"}), Only(TakeLog(), {"click", "dblclk", "activate"}));
  EXPECT_TRUE(ui::Selection(l).empty());
}

TEST_F(ListViewBehaviourTest, ADragPastTheDragDistanceBeginsADragInsteadOfAClick) {
  HWND l = Report(4);
  ui::Choose(l, 0);
  ui::Choose(l, 1, MK_SHIFT);
  TakeLog();
  // The parent takes the mouse when the drag begins, as a drag's owner does.
  HWND took = nullptr;
  parent.hook = [&](NMHDR* n) -> LRESULT {
    if (n->code == LVN_BEGINDRAG) {
      took = GetCapture();
      SetCapture(frame_);
    }
    return 0;
  };
  RECT r = ItemRect(l, 0);
  POINT to{r.left + 100, r.top + 90};
  ClientToScreen(l, &to);
  ui::DragItem(l, 0, to);
  EXPECT_EQ((Log{"begindrag 0"}), Only(TakeLog(), {"begindrag", "click"}));
  EXPECT_EQ(nullptr, took);  // the list had let the mouse go
  EXPECT_EQ(frame_, GetCapture());
  ReleaseCapture();
  EXPECT_EQ((std::vector<int>{0, 1}), ui::Selection(l));  // both dragged, neither dropped
  // Within the drag distance it is a click.
  SendMessageW(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 30, r.top + 5));
  SendMessageW(l, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left + 33, r.top + 7));
  SendMessageW(l, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 33, r.top + 7));
  EXPECT_EQ((Log{"click 0"}), Only(TakeLog(), {"begindrag", "click"}));
  // The drag image: the item's picture, where it lies.
  POINT at{-1, -1};
  HIMAGELIST drag =
      reinterpret_cast<HIMAGELIST>(SendMessageW(l, LVM_CREATEDRAGIMAGE, 1, reinterpret_cast<LPARAM>(&at)));
  ASSERT_NE(nullptr, drag);
  EXPECT_EQ(1, ImageList_GetImageCount(drag));
  EXPECT_EQ(ItemRect(l, 1, LVIR_LABEL).top, at.y);
  EXPECT_TRUE(ImageList_Destroy(drag));
}

TEST_F(ListViewBehaviourTest, HitTestsFindsAndNeighbours) {
  HWND l = Report(5, 0, 0);
  const RECT label = ItemRect(l, 3, LVIR_LABEL);
  LVHITTESTINFO ht{};
  ht.pt = POINT{label.left + 3, (label.top + label.bottom) / 2};
  EXPECT_EQ(3, SendMessageW(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
  EXPECT_EQ(LVHT_ONITEMLABEL, ht.flags);
  // Without full-row selection the second column is not the item.
  ht.pt = POINT{ItemRect(l, 3).left + 150, ht.pt.y};
  EXPECT_EQ(-1, SendMessageW(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
  EXPECT_EQ(LVHT_NOWHERE, ht.flags);
  EXPECT_EQ(-1, SendMessageW(l, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
  SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  EXPECT_EQ(3, SendMessageW(l, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
  EXPECT_EQ(1, ht.iSubItem);
  ht.pt = POINT{-5, 10};
  EXPECT_EQ(-1, SendMessageW(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
  EXPECT_EQ(LVHT_TOLEFT, ht.flags);

  LVFINDINFOW f{};
  f.flags = LVFI_PARAM;
  f.lParam = 103;
  EXPECT_EQ(3, SendMessageW(l, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&f)));
  f.flags = LVFI_STRING;
  f.psz = u"ITEM 2";
  EXPECT_EQ(2, SendMessageW(l, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&f)));
  EXPECT_EQ(-1, SendMessageW(l, LVM_FINDITEMW, 2, reinterpret_cast<LPARAM>(&f)));
  f.flags = LVFI_STRING | LVFI_WRAP;
  EXPECT_EQ(2, SendMessageW(l, LVM_FINDITEMW, 2, reinterpret_cast<LPARAM>(&f)));
  f.flags = LVFI_PARTIAL | LVFI_STRING;
  f.psz = u"it";
  EXPECT_EQ(4, SendMessageW(l, LVM_FINDITEMW, 3, reinterpret_cast<LPARAM>(&f)));

  SetState(l, 1, LVIS_SELECTED, LVIS_SELECTED);
  SetState(l, 4, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(1, SendMessageW(l, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  EXPECT_EQ(4, SendMessageW(l, LVM_GETNEXTITEM, 1, LVNI_SELECTED));
  EXPECT_EQ(-1, SendMessageW(l, LVM_GETNEXTITEM, 4, LVNI_SELECTED));
  EXPECT_EQ(0, SendMessageW(l, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_ALL));
  EXPECT_EQ(2, SendMessageW(l, LVM_GETNEXTITEM, 3, LVNI_ABOVE));
  EXPECT_EQ(4, SendMessageW(l, LVM_GETNEXTITEM, 1, LVNI_BELOW | LVNI_SELECTED));
  EXPECT_EQ(2, SendMessageW(l, LVM_GETSELECTEDCOUNT, 0, 0));
}

TEST_F(ListViewBehaviourTest, EnsureVisibleScrollsARowIntoSight) {
  HWND l = Report(40);
  const int per_page = static_cast<int>(SendMessageW(l, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(per_page, 3);
  ASSERT_LT(per_page, 40);
  EXPECT_EQ(0, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  EXPECT_TRUE(SendMessageW(l, LVM_ENSUREVISIBLE, 30, FALSE));
  EXPECT_EQ(30 - per_page + 1, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  EXPECT_TRUE(SendMessageW(l, LVM_ENSUREVISIBLE, 2, FALSE));
  EXPECT_EQ(2, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  // The bar and the wheel scroll by rows.
  ui::Wheel(l, -WHEEL_DELTA);
  EXPECT_EQ(5, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  ui::Scroll(l, SB_LINEDOWN);
  EXPECT_EQ(6, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  EXPECT_EQ(6, GetScrollPos(l, SB_VERT));
  ASSERT_TRUE(SendMessageW(l, LVM_SCROLL, 0, -ItemRect(l, 0).bottom + ItemRect(l, 0).top));
  EXPECT_EQ(5, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  // A person's click on a row out of sight scrolls it in first.
  ui::Choose(l, 39);
  EXPECT_EQ((std::vector<int>{39}), ui::Selection(l));
  EXPECT_EQ(40 - per_page, SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
}

TEST_F(ListViewBehaviourTest, BadIndexesFailWithoutChangingAnything) {
  HWND l = Report(3);
  WCHAR buf[16] = u"unchanged";
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_STATE | LVIF_PARAM;
  it.pszText = buf;
  it.cchTextMax = 16;
  it.stateMask = LVIS_SELECTED;
  it.state = LVIS_SELECTED;
  RECT r{};
  POINT p{};
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = 16;
  for (int bad : {-2, 3, 1000}) {
    it.iItem = bad;
    EXPECT_FALSE(SendMessageW(l, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it))) << bad;
    EXPECT_EQ(0, SendMessageW(l, LVM_GETITEMTEXTW, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&it))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_SETITEMTEXTW, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&it))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_SETITEMSTATE, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&it))) << bad;
    EXPECT_EQ(0, SendMessageW(l, LVM_GETITEMSTATE, static_cast<WPARAM>(bad), LVIS_SELECTED)) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_DELETEITEM, static_cast<WPARAM>(bad), 0)) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_GETITEMRECT, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&r))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_GETSUBITEMRECT, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&r))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_ENSUREVISIBLE, static_cast<WPARAM>(bad), 0)) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_GETITEMPOSITION, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&p))) << bad;
    EXPECT_EQ(0, SendMessageW(l, LVM_CREATEDRAGIMAGE, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&p))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_GETCOLUMNW, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&col))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_SETCOLUMNW, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&col))) << bad;
    EXPECT_FALSE(SendMessageW(l, LVM_DELETECOLUMN, static_cast<WPARAM>(bad), 0)) << bad;
  }
  // Null records.
  EXPECT_EQ(-1, SendMessageW(l, LVM_INSERTITEMW, 0, 0));
  EXPECT_FALSE(SendMessageW(l, LVM_GETITEMW, 0, 0));
  EXPECT_FALSE(SendMessageW(l, LVM_SETITEMSTATE, 0, 0));
  EXPECT_EQ(-1, SendMessageW(l, LVM_HITTEST, 0, 0));
  EXPECT_EQ(-1, SendMessageW(l, LVM_INSERTCOLUMNW, 0, 0));
  EXPECT_FALSE(SendMessageW(l, LVM_SORTITEMS, 0, 0));
  // A subitem can only take text; a new item must be an item, not a subitem.
  it.iItem = 0;
  it.iSubItem = 1;
  EXPECT_EQ(-1, SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(std::u16string(u"unchanged"), std::u16string(buf));
  EXPECT_EQ(3, SendMessageW(l, LVM_GETITEMCOUNT, 0, 0));
  EXPECT_TRUE(ui::Selection(l).empty());
  EXPECT_TRUE(Only(TakeLog(), {"changed", "delete", "insert"}).empty());
}

TEST_F(ListViewBehaviourTest, TextsAreCutToTheCallersBuffers) {
  HWND l = Report(1);
  SetText(l, 0, 0, u"Reception");
  SetText(l, 0, 1, u"1,204 pages");
  struct Case {
    int column, cch, length;
    const char16_t* text;
  } cases[] = {{0, 4, 3, u"Rec"}, {0, 1, 0, u""}, {0, 64, 9, u"Reception"}, {1, 6, 5, u"1,204"}};
  for (const Case& c : cases) {
    WCHAR buf[80];
    std::fill(std::begin(buf), std::end(buf), u'#');
    LVITEMW it{};
    it.iSubItem = c.column;
    it.pszText = buf;
    it.cchTextMax = c.cch;
    EXPECT_EQ(c.length, SendMessageW(l, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it))) << c.cch;
    EXPECT_EQ(std::u16string(c.text), std::u16string(buf)) << c.cch;
    EXPECT_EQ(u'#', buf[c.cch]) << "written past the buffer";
  }
  // The ANSI form counts bytes.
  char a[6];
  std::fill(std::begin(a), std::end(a), '#');
  LVITEMA ia{};
  ia.pszText = a;
  ia.cchTextMax = 5;
  EXPECT_EQ(4, SendMessageW(l, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&ia)));
  EXPECT_EQ(std::string("Rece"), std::string(a));
  EXPECT_EQ('#', a[5]);
  // Column titles too.
  WCHAR title[4];
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = title;
  col.cchTextMax = 4;
  ASSERT_TRUE(SendMessageW(l, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)));
  EXPECT_EQ(std::u16string(u"Nam"), std::u16string(title));
}

TEST_F(ListViewBehaviourTest, ImageListsGoWithTheListUnlessShared) {
  for (bool shared : {false, true}) {
    HWND l = List(LVS_REPORT | (shared ? LVS_SHAREIMAGELISTS : 0u));
    HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    HIMAGELIST normal = ImageList_Create(32, 32, ILC_COLOR32, 1, 1);
    EXPECT_EQ(0, SendMessageW(l, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small)));
    EXPECT_EQ(0, SendMessageW(l, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(normal)));
    EXPECT_EQ(reinterpret_cast<LRESULT>(small), SendMessageW(l, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    DestroyWindow(l);
    EXPECT_EQ(shared, ImageList_Destroy(small) != FALSE) << shared;
    EXPECT_EQ(shared, ImageList_Destroy(normal) != FALSE) << shared;
  }
}

TEST_F(ListViewBehaviourTest, CustomDrawAsksForEachItemAndItsColoursApply) {
  HWND l = Report(3, LVS_SHOWSELALWAYS);
  parent.quiet.clear();
  std::vector<std::string> stages;
  parent.hook = [&](NMHDR* n) -> LRESULT {
    if (n->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(n);
    switch (cd->nmcd.dwDrawStage) {
      case CDDS_PREPAINT: stages.push_back("pre"); return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      case CDDS_ITEMPREPAINT:
        stages.push_back("item " + std::to_string(cd->nmcd.dwItemSpec) +
                         ((cd->nmcd.uItemState & CDIS_SELECTED) ? " selected" : ""));
        if (cd->nmcd.dwItemSpec == 1) cd->clrText = RGB(255, 0, 0);
        if (cd->nmcd.dwItemSpec == 2) return CDRF_SKIPDEFAULT;
        return CDRF_DODEFAULT;
      case CDDS_POSTPAINT: stages.push_back("post"); return 0;
      default: return 0;
    }
  };
  SetState(l, 0, LVIS_SELECTED, LVIS_SELECTED);
  stages.clear();
  const plat::Image img = ui::Picture(l);
  EXPECT_EQ((std::vector<std::string>{"pre", "item 0 selected", "item 1", "item 2", "post"}), stages);
  auto has = [&](int row, COLORREF c) {
    const RECT r = ItemRect(l, row);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.left + 100; ++x)
        if (img.at(x + 2, y + 2) == c) return true;  // inside the client edge
    return false;
  };
  EXPECT_TRUE(has(1, RGB(255, 0, 0)));
  EXPECT_FALSE(has(0, RGB(255, 0, 0)));
  EXPECT_FALSE(has(2, GetSysColor(COLOR_WINDOWTEXT)));  // the parent drew it (here: nothing)
  EXPECT_TRUE(has(0, GetSysColor(COLOR_BTNFACE)));      // selected without the focus
}

// A long icon list draws the items in sight only; scrolled down, the next rows and not the first.
TEST_F(ListViewBehaviourTest, AnIconListDrawsOnlyTheItemsInSight) {
  HWND l = List(LVS_ICON | LVS_AUTOARRANGE, 10, 10, 300, 200);
  SendMessageW(l, LVM_SETIMAGELIST, LVSIL_NORMAL,
               reinterpret_cast<LPARAM>(ImageList_Create(32, 32, ILC_COLOR32, 4, 4)));
  for (int i = 0; i < 60; ++i) Add(l, u"x", i);
  parent.quiet.clear();
  std::vector<int> drawn;
  parent.hook = [&](NMHDR* n) -> LRESULT {
    if (n->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(n);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) drawn.push_back(static_cast<int>(cd->nmcd.dwItemSpec));
    return CDRF_DODEFAULT;
  };
  RECT client{};
  GetClientRect(l, &client);
  // Every item whose place starts inside the client is drawn, and no other.
  auto expected = [&] {
    std::vector<int> in_sight;
    for (int i = 0; i < 60; ++i) {
      RECT r{};
      r.left = LVIR_BOUNDS;
      SendMessageW(l, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      if (r.top < client.bottom && r.left < client.right && r.bottom > 0) in_sight.push_back(i);
    }
    return in_sight;
  };
  ui::Picture(l);
  const std::vector<int> first = expected();
  ASSERT_FALSE(first.empty());
  EXPECT_LT(first.back(), 59);
  EXPECT_EQ(first, drawn);
  drawn.clear();
  SendMessageW(l, LVM_SCROLL, 0, 150);
  ui::Picture(l);
  const std::vector<int> scrolled = expected();
  ASSERT_FALSE(scrolled.empty());
  EXPECT_GT(scrolled.back(), first.back());
  // Rows scrolled above the client are still drawn (their labels may reach into it).
  for (int i : scrolled) EXPECT_NE(std::find(drawn.begin(), drawn.end(), i), drawn.end()) << i;
  for (int i : drawn) EXPECT_LE(i, scrolled.back()) << i;
}

TEST_F(ListViewBehaviourTest, TheViewsPlaceTheirItemsDifferently) {
  HWND l = List(LVS_ICON | LVS_AUTOARRANGE, 10, 10, 300, 200);
  SendMessageW(l, LVM_SETIMAGELIST, LVSIL_NORMAL,
               reinterpret_cast<LPARAM>(ImageList_Create(32, 32, ILC_COLOR32, 4, 4)));
  for (int i = 0; i < 6; ++i) Add(l, u"x", i);
  // Icons in rows of the icon spacing.
  const LRESULT spacing = SendMessageW(l, LVM_GETITEMSPACING, FALSE, 0);
  const int cx = LOWORD(spacing), cy = HIWORD(spacing);
  POINT p0{}, p1{}, pn{};
  SendMessageW(l, LVM_GETITEMPOSITION, 0, reinterpret_cast<LPARAM>(&p0));
  SendMessageW(l, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&p1));
  EXPECT_EQ(cx, p1.x - p0.x);
  EXPECT_EQ(p0.y, p1.y);
  const int per_row = 296 / cx;  // inside the client edge
  SendMessageW(l, LVM_GETITEMPOSITION, static_cast<WPARAM>(per_row), reinterpret_cast<LPARAM>(&pn));
  EXPECT_EQ(p0.x, pn.x);
  EXPECT_EQ(cy, pn.y - p0.y);
  // A spacing of one's own, then an item put elsewhere, then arranged back.
  SendMessageW(l, LVM_SETICONSPACING, 0, MAKELPARAM(100, 90));
  SendMessageW(l, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&p1));
  EXPECT_EQ((POINT{100, 0}), p1);
  SendMessageW(l, LVM_SETITEMPOSITION, 1, MAKELPARAM(150, 120));
  SendMessageW(l, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&p1));
  EXPECT_EQ((POINT{150, 120}), p1);
  SendMessageW(l, LVM_ARRANGE, LVA_DEFAULT, 0);
  SendMessageW(l, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&p1));
  EXPECT_EQ((POINT{100, 0}), p1);
  // Work areas: the grid starts in the first one.
  const RECT area{20, 30, 220, 400};
  SendMessageW(l, LVM_SETWORKAREAS, 1, reinterpret_cast<LPARAM>(&area));
  UINT areas = 0;
  SendMessageW(l, LVM_GETNUMBEROFWORKAREAS, 0, reinterpret_cast<LPARAM>(&areas));
  EXPECT_EQ(1u, areas);
  SendMessageW(l, LVM_GETITEMPOSITION, 2, reinterpret_cast<LPARAM>(&p1));
  EXPECT_EQ((POINT{20, 120}), p1);  // two to a row of 200 pixels
  // The header shows in report view only.
  HWND header = reinterpret_cast<HWND>(SendMessageW(l, LVM_GETHEADER, 0, 0));
  EXPECT_FALSE(IsWindowVisible(header));
  EXPECT_EQ(1, SendMessageW(l, LVM_SETVIEW, LV_VIEW_DETAILS, 0));
  EXPECT_EQ(static_cast<LRESULT>(LV_VIEW_DETAILS), SendMessageW(l, LVM_GETVIEW, 0, 0));
  EXPECT_TRUE(IsWindowVisible(header));
  EXPECT_EQ(-1, SendMessageW(l, LVM_SETVIEW, 7, 0));
  // The list view fills columns top to bottom.
  SendMessageW(l, LVM_SETVIEW, LV_VIEW_LIST, 0);
  EXPECT_FALSE(IsWindowVisible(header));
  SendMessageW(l, LVM_SETCOLUMNWIDTH, 0, 80);
  EXPECT_EQ(80, SendMessageW(l, LVM_GETCOLUMNWIDTH, 0, 0));
  const RECT r0 = ItemRect(l, 0), r1 = ItemRect(l, 1);
  EXPECT_EQ(r0.left, r1.left);
  EXPECT_EQ(r0.bottom, r1.top);
}

TEST_F(ListViewBehaviourTest, ColumnsKeepTheirTitlesWidthsAndOrder) {
  HWND l = Report(2);
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Size"}), ui::Columns(l));
  EXPECT_EQ(120, SendMessageW(l, LVM_GETCOLUMNWIDTH, 0, 0));
  SetText(l, 1, 1, u"a long text in the second column");
  ASSERT_TRUE(SendMessageW(l, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE));
  const auto auto_width = static_cast<int>(SendMessageW(l, LVM_GETCOLUMNWIDTH, 1, 0));
  EXPECT_EQ(static_cast<int>(SendMessageW(l, LVM_GETSTRINGWIDTHW, 0,
                                          reinterpret_cast<LPARAM>(u"a long text in the second column"))) +
                12,
            auto_width);
  // The header's width change reached the parent through the list.
  EXPECT_EQ(1u, Only(TakeLog(), {"hd changed W 1 width"}).size());
  // Dragging the divider between the titles changes the width.
  HWND header = reinterpret_cast<HWND>(SendMessageW(l, LVM_GETHEADER, 0, 0));
  RECT r{};
  SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 1, 5));
  SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right + 29, 5));
  SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(r.right + 29, 5));
  EXPECT_EQ(150, SendMessageW(l, LVM_GETCOLUMNWIDTH, 0, 0));
  EXPECT_EQ(ItemRect(l, 0, LVIR_LABEL).right, 150);
  // Inserted in front, a column shows its own subitem and pushes the others right.
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  c.pszText = const_cast<LPWSTR>(u"Extra");
  c.cx = 40;
  c.iSubItem = 2;
  EXPECT_EQ(1, SendMessageW(l, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&c)));
  SetText(l, 0, 2, u"x2");
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Extra", u"Size"}), ui::Columns(l));
  RECT sub{LVIR_BOUNDS, 1, 0, 0};
  SendMessageW(l, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&sub));
  EXPECT_EQ(150, sub.left);
  EXPECT_EQ(190, sub.right);
  EXPECT_TRUE(SendMessageW(l, LVM_DELETECOLUMN, 1, 0));
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Size"}), ui::Columns(l));
}

}  // namespace
