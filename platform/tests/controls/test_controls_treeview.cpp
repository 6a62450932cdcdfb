// The tree view and its class-library wrapper: a lazily filled tree ("+" from cChildren 1,
// children added while the parent is asked, a refusal keeping the item collapsed, state bits
// 0x60 after), the selection asked and told with who moved it, deleted and foreign item handles
// refused, hit testing by part, drags past the drag distance, and items that leave their text
// and child count to the parent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Each entry is the notification, the item's text and, where there is one, the action number. The
// tests compare whole lists, so a notification too many or out of order fails them.
std::vector<std::string> g_heard;
std::function<LRESULT(NMHDR*)> g_answer;  // the parent's answer to a notification (null: 0)

// The text comes from the tree itself: "-" stands for no item and "?" for a handle the tree
// refuses. As it is called during notifications, a "delete" entry with a name shows that the item
// can still be read at that moment.
std::string Name(HWND tree, HTREEITEM item) {
  if (!item) return "-";
  WCHAR buf[64] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = 64;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return "?";
  return plat::ToUtf8(buf);
}

// Notifications are written down before g_answer is asked, so one that the test goes on to refuse
// is still in the list.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_NOTIFY) return DefWindowProcW(h, m, w, l);
  auto* n = reinterpret_cast<NMHDR*>(l);
  // Only the tree's own notifications carry an NMTREEVIEWW; NM_CLICK and the like a bare NMHDR.
  const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(l);
  // Notification codes are negative numbers held as unsigned, so TVN_DELETEITEMW is the low end of
  // the range and TVN_SELCHANGINGW the high end. Reading the action from a bare NMHDR would run
  // past the end of the record.
  const bool tree_record = n->code >= TVN_DELETEITEMW && n->code <= TVN_SELCHANGINGW;
  // The number means different things by notification: for expansion 1 is collapse and 2 expand;
  // for the selection 0 is code, 1 the mouse and 2 the keyboard.
  const std::string act = tree_record ? std::to_string(tv->action) : std::string();
  switch (n->code) {
    case TVN_SELCHANGINGW:
      g_heard.push_back("selchanging " + Name(n->hwndFrom, tv->itemOld.hItem) + ">" +
                        Name(n->hwndFrom, tv->itemNew.hItem) + " " + act);
      break;
    case TVN_SELCHANGEDW: g_heard.push_back("selchanged " + Name(n->hwndFrom, tv->itemNew.hItem) + " " + act); break;
    case TVN_ITEMEXPANDINGW: g_heard.push_back("expanding " + Name(n->hwndFrom, tv->itemNew.hItem) + " " + act); break;
    case TVN_ITEMEXPANDEDW: g_heard.push_back("expanded " + Name(n->hwndFrom, tv->itemNew.hItem) + " " + act); break;
    // A deletion names its item in itemOld; the single-item entries around it use itemNew.
    case TVN_DELETEITEMW: g_heard.push_back("delete " + Name(n->hwndFrom, tv->itemOld.hItem)); break;
    case TVN_BEGINDRAGW:
      g_heard.push_back("begindrag " + Name(n->hwndFrom, tv->itemNew.hItem) + " at " + std::to_string(tv->ptDrag.x) +
                        "," + std::to_string(tv->ptDrag.y));
      break;
    case NM_CLICK: g_heard.push_back("click"); break;
    case NM_DBLCLK: g_heard.push_back("dblclk"); break;
    default: break;
  }
  return g_answer ? g_answer(n) : 0;
}

// SetUp creates only the parent; a test calls Make before it touches the tree, which leaves the
// styles to the test.
class TreeTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_heard.clear();
    g_answer = nullptr;
    plat::SetTestFontAdvance(6);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"TreeParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TreeParent", u"", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
  }
  // Buttons on top-level items need TVS_LINESATROOT as well as TVS_HASBUTTONS, and ButtonPoint is
  // used on such items throughout.
  void Make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS) {
    ASSERT_TRUE(tree_.Create(WS_VISIBLE | WS_TABSTOP | style, RECT{10, 10, 210, 210}, CWnd::FromHandle(parent_), 3000));
  }
  void TearDown() override {
    // An answer may hold references to locals of a test that has already returned, so it must go
    // before the windows do: notifications sent during destruction would still reach it.
    g_answer = nullptr;
    if (tree_.m_hWnd) tree_.DestroyWindow();
    DestroyWindow(parent_);
    UnregisterClassW(u"TreeParent", nullptr);
    plat::SetTestFontAdvance(0);
    TestRoot::TearDown();
  }
  // Items are appended, so siblings stand in the order of the calls. The cast is needed because
  // the record's text pointer is not const, though insertion only reads the text. With children
  // set to 1 the item promises children it does not have yet.
  HTREEITEM Add(const char16_t* text, HTREEITEM parent = TVI_ROOT, int children = 0, LPARAM data = 0) {
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
    is.item.pszText = const_cast<LPWSTR>(text);
    is.item.cChildren = children;
    is.item.lParam = data;
    return tree_.InsertItem(&is);
  }
  // Where a person clicks: the middle of the item's button, or of its label.
  POINT ButtonPoint(HTREEITEM item) {
    // The button sits in the one indent column directly left of the label: with an indent of 19
    // and a label starting at 40, x is 40 - 19 + 9 = 30. EXPECT is used because ASSERT cannot
    // leave a function that returns a value.
    RECT r{};
    EXPECT_TRUE(tree_.GetItemRect(item, &r, TRUE));
    const int indent = static_cast<int>(tree_.GetIndent());
    return POINT{r.left - indent + indent / 2, (r.top + r.bottom) / 2};
  }
  POINT LabelPoint(HTREEITEM item) {
    RECT r{};
    EXPECT_TRUE(tree_.GetItemRect(item, &r, TRUE));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  UINT Flags(POINT p) {
    UINT f = 0;
    tree_.HitTest(CPoint(p.x, p.y), &f);
    return f;
  }
  HWND parent_ = nullptr;
  CTreeCtrl tree_;
};

TEST_F(TreeTest, ALazyTreeFillsWhenAskedAndARefusalKeepsItCollapsed) {
  Make();
  HTREEITEM box = Add(u"Boxes", TVI_ROOT, 1, 400);
  ASSERT_TRUE(box);
  EXPECT_EQ(TVHT_ONITEMBUTTON, Flags(ButtonPoint(box))) << "cChildren 1 shows the button without children";
  EXPECT_TRUE(tree_.ItemHasChildren(box));
  EXPECT_FALSE(tree_.GetChildItem(box));

  // The first time the parent refuses; the second time it fills the item while it is asked.
  bool refuse = true;
  // Collapsing sends the same notification with another action, so without the check on TVE_EXPAND
  // the item would be filled again each time it closes. The children are inserted while the tree
  // waits for the answer, and 0 then lets the expansion proceed.
  g_answer = [&](NMHDR* n) -> LRESULT {
    if (n->code != TVN_ITEMEXPANDINGW) return 0;
    auto* tv = reinterpret_cast<NMTREEVIEWW*>(n);
    if (tv->action != TVE_EXPAND) return 0;
    if (refuse) return TRUE;
    Add(u"Box 1", tv->itemNew.hItem);
    Add(u"Box 2", tv->itemNew.hItem);
    return 0;
  };
  ui::ClickAt(tree_.m_hWnd, ButtonPoint(box));
  EXPECT_EQ(0u, tree_.GetItemState(box, 0xFF)) << "refused: collapsed, never expanded";
  // The 2 is TVE_EXPAND. No "expanded" follows a refusal, and the click itself is reported after
  // the button has done its work.
  EXPECT_EQ((std::vector<std::string>{"expanding Boxes 2", "click"}), g_heard);
  g_heard.clear();
  refuse = false;
  ui::ClickAt(tree_.m_hWnd, ButtonPoint(box));
  EXPECT_EQ(static_cast<UINT>(TVIS_EXPANDED | TVIS_EXPANDEDONCE), tree_.GetItemState(box, 0xFF));
  EXPECT_EQ((std::vector<std::string>{"expanding Boxes 2", "expanded Boxes 2", "click"}), g_heard);
  HTREEITEM first = tree_.GetChildItem(box);
  EXPECT_EQ(u"Box 1", std::u16string(tree_.GetItemText(first).GetString()));
  EXPECT_EQ(first, tree_.GetNextVisibleItem(box)) << "the children show below their parent";
  EXPECT_EQ(400u, tree_.GetItemData(box));

  tree_.SelectItem(box);
  // 0x20 for expanded, 0x40 for expanded once and 0x02 for selected add up to 0x62; the collapse
  // below takes away only 0x20, leaving 0x42.
  EXPECT_EQ(0x62u, tree_.GetItemState(box, 0xFF));
  // Collapsing by a person is asked and told too; the item stays expanded once.
  g_heard.clear();
  ui::ClickAt(tree_.m_hWnd, ButtonPoint(box));
  EXPECT_EQ(0x42u, tree_.GetItemState(box, 0xFF));
  EXPECT_EQ((std::vector<std::string>{"expanding Boxes 1", "expanded Boxes 1", "click"}), g_heard);

  // Code expanding an item expanded once before tells nobody; collapse-reset deletes the
  // children and clears the mark, so the next expansion by code is asked again.
  g_heard.clear();
  EXPECT_TRUE(tree_.Expand(box, TVE_EXPAND));
  EXPECT_TRUE(g_heard.empty());
  EXPECT_TRUE(tree_.Expand(box, TVE_COLLAPSE | TVE_COLLAPSERESET));
  // The children go last to first, and a collapse by code sends no expanding or expanded of its
  // own.
  EXPECT_EQ((std::vector<std::string>{"delete Box 2", "delete Box 1"}), g_heard);
  EXPECT_EQ(TVIS_SELECTED, tree_.GetItemState(box, 0xFF));
  EXPECT_FALSE(tree_.GetChildItem(box));
  EXPECT_EQ(TVHT_ONITEMBUTTON, Flags(ButtonPoint(box))) << "still promises children";
  g_heard.clear();
  EXPECT_TRUE(tree_.Expand(box, TVE_EXPAND));
  // With the once mark gone the handler is asked again and adds two new children, so the count
  // below is three: the box and its two.
  EXPECT_EQ((std::vector<std::string>{"expanding Boxes 2", "expanded Boxes 2"}), g_heard);
  EXPECT_EQ(0x62u, tree_.GetItemState(box, 0xFF));
  EXPECT_EQ(3u, tree_.GetCount());
}

TEST_F(TreeTest, TheSelectionIsAskedAndToldWithWhoMovedIt) {
  Make();
  HTREEITEM a = Add(u"Private");
  HTREEITEM b = Add(u"Device", TVI_ROOT, 1);
  HTREEITEM b1 = Add(u"Contacts", b);
  EXPECT_TRUE(tree_.SelectItem(a));
  // The dash before the arrow is Name's answer for a null handle, as nothing was selected before.
  EXPECT_EQ((std::vector<std::string>{"selchanging ->Private 0", "selchanged Private 0"}), g_heard);
  g_heard.clear();
  // Selecting a hidden item shows it: its parent expands (asked, the first time).
  EXPECT_TRUE(tree_.SelectItem(b1));
  // The parent opens between the question and the news: only after the selection has been agreed
  // to is "Device" expanded, and the change is told last.
  EXPECT_EQ((std::vector<std::string>{"selchanging Private>Contacts 0", "expanding Device 2", "expanded Device 2",
                                      "selchanged Contacts 0"}),
            g_heard);
  EXPECT_EQ(TVIS_SELECTED, tree_.GetItemState(b1, TVIS_SELECTED));
  EXPECT_EQ(0u, tree_.GetItemState(a, TVIS_SELECTED));
  g_heard.clear();
  ui::ClickAt(tree_.m_hWnd, LabelPoint(a));
  EXPECT_EQ((std::vector<std::string>{"selchanging Contacts>Private 1", "selchanged Private 1", "click"}), g_heard);
  g_heard.clear();
  // "Device" is the next visible item below "Private", and the action 2 marks the keyboard.
  ui::PressKey(tree_.m_hWnd, VK_DOWN);
  EXPECT_EQ((std::vector<std::string>{"selchanging Private>Device 2", "selchanged Device 2"}), g_heard);
  // A refusal keeps the selection where it is.
  g_answer = [](NMHDR* n) -> LRESULT { return n->code == TVN_SELCHANGINGW; };
  // Code and keyboard both have to ask: SelectItem reports the refusal as failure, and Up, which
  // would go to "Private", leaves "Device" selected.
  EXPECT_FALSE(tree_.SelectItem(a));
  ui::PressKey(tree_.m_hWnd, VK_UP);
  EXPECT_EQ(b, tree_.GetSelectedItem());
  g_answer = nullptr;
  // Collapsing by Left with the caret inside moves it up to the collapsed item.
  tree_.SelectItem(b1);
  g_heard.clear();
  // "Contacts" has nothing to collapse, so the first Left moves to the parent. The second Left
  // finds the parent open and closes it, and Right opens it again.
  ui::PressKey(tree_.m_hWnd, VK_LEFT);
  EXPECT_EQ(b, tree_.GetSelectedItem()) << "Left on a child goes to its parent";
  ui::PressKey(tree_.m_hWnd, VK_LEFT);
  EXPECT_EQ(0u, tree_.GetItemState(b, TVIS_EXPANDED));
  ui::PressKey(tree_.m_hWnd, VK_RIGHT);
  EXPECT_EQ(static_cast<UINT>(TVIS_EXPANDED), tree_.GetItemState(b, TVIS_EXPANDED));
}

TEST_F(TreeTest, DeletedAndForeignHandlesAreRefused) {
  Make();
  HTREEITEM a = Add(u"Private");
  HTREEITEM b = Add(u"Device");
  CTreeCtrl other;
  ASSERT_TRUE(other.Create(WS_VISIBLE, RECT{220, 10, 300, 100}, CWnd::FromHandle(parent_), 3001));
  HTREEITEM foreign = other.InsertItem(u"Elsewhere");
  ASSERT_TRUE(tree_.DeleteItem(a));
  // One handle belonged to this tree and is dead; the other is alive but in a different tree. A
  // check for null would let both through, so the tree has to know which handles are its own.
  for (HTREEITEM bad : {a, foreign}) {
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = bad;
    EXPECT_FALSE(tree_.GetItem(&it));
    EXPECT_FALSE(tree_.SetItem(&it));
    EXPECT_FALSE(tree_.Expand(bad, TVE_EXPAND));
    EXPECT_FALSE(tree_.SelectItem(bad));
    EXPECT_FALSE(tree_.DeleteItem(bad));
    EXPECT_FALSE(tree_.EnsureVisible(bad));
    EXPECT_FALSE(tree_.GetNextSiblingItem(bad));
    EXPECT_FALSE(tree_.GetChildItem(bad));
    EXPECT_FALSE(tree_.InsertItem(u"child", bad)) << "no parent";
    EXPECT_FALSE(tree_.InsertItem(u"after", TVI_ROOT, bad)) << "no sibling to follow";
    RECT r{};
    EXPECT_FALSE(tree_.GetItemRect(bad, &r, FALSE));
    EXPECT_EQ(0u, tree_.GetItemState(bad, 0xFFFF));
    EXPECT_TRUE(tree_.GetItemText(bad).IsEmpty());
  }
  // Only "Device" is left, which also proves that the refused insertions added nothing.
  EXPECT_EQ(1u, tree_.GetCount());
  EXPECT_EQ(1u, other.GetCount()) << "the other tree's item is untouched";
  // Texts are cut to the caller's buffer and always ended.
  WCHAR buf[4] = {u'x', u'x', u'x', u'x'};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = b;
  it.pszText = buf;
  // Four units leave room for "Dev" and the terminating zero. The buffer starts full of x, so a
  // missing zero would show in the comparison.
  it.cchTextMax = 4;
  ASSERT_TRUE(tree_.GetItem(&it));
  EXPECT_EQ(u"Dev", std::u16string(buf));
  // The second tree has to be destroyed here, while its parent still stands, because TearDown
  // knows only tree_.
  other.DestroyWindow();
}

TEST_F(TreeTest, DeletingTheSelectionMovesItAndChildrenGoFirst) {
  Make();
  HTREEITEM a = Add(u"A");
  HTREEITEM a1 = Add(u"A1", a);
  Add(u"A2", a);
  HTREEITEM b = Add(u"B");
  tree_.Expand(a, TVE_EXPAND);
  tree_.SelectItem(a1);
  g_heard.clear();
  ASSERT_TRUE(tree_.DeleteItem(a));
  // The selection leaves the doomed branch first, for the next sibling "B", and the parent is told
  // but not asked. Then the children go, last to first, and the item itself comes last.
  EXPECT_EQ((std::vector<std::string>{"selchanged B 0", "delete A2", "delete A1", "delete A"}), g_heard);
  EXPECT_EQ(b, tree_.GetSelectedItem());
  EXPECT_EQ(b, tree_.GetRootItem());
  g_heard.clear();
  ASSERT_TRUE(tree_.DeleteAllItems());
  // With no item left to move to, the lost selection is not announced; only the deletion is heard.
  EXPECT_EQ((std::vector<std::string>{"delete B"}), g_heard);
  EXPECT_EQ(0u, tree_.GetCount());
  EXPECT_FALSE(tree_.GetSelectedItem());
}

TEST_F(TreeTest, HitTestingNamesThePartUnderThePoint) {
  Make();
  HTREEITEM a = Add(u"Address books", TVI_ROOT, 1);
  HTREEITEM leaf = Add(u"Private");
  RECT label{};
  ASSERT_TRUE(tree_.GetItemRect(a, &label, TRUE));
  RECT row{};
  // FALSE asks for the whole row, which begins at the client area's left edge, where TRUE gives
  // just the label.
  ASSERT_TRUE(tree_.GetItemRect(a, &row, FALSE));
  EXPECT_EQ(0, row.left);
  EXPECT_EQ(label.top, row.top);
  EXPECT_EQ(static_cast<LONG>(tree_.GetItemHeight()), row.bottom - row.top);
  const LONG mid = (label.top + label.bottom) / 2;
  struct Case {
    POINT pt;
    UINT flags;
    HTREEITEM item;
  };
  // The points go through one row from left to right and then leave the items: y = 150 is below
  // both rows, y = -3 above the client area, and x = 250 beyond the tree's width of 200.
  const Case cases[] = {
      {ButtonPoint(a), TVHT_ONITEMBUTTON, a},
      {ButtonPoint(leaf), TVHT_ONITEMINDENT, leaf},  // no children: no button
      {{label.left + 2, mid}, TVHT_ONITEMLABEL, a},
      {{label.right + 5, mid}, TVHT_ONITEMRIGHT, a},
      {{label.left, 150}, TVHT_NOWHERE, nullptr},
      {{label.left, -3}, TVHT_ABOVE, nullptr},
      {{250, mid}, TVHT_TORIGHT, nullptr},
  };
  for (const Case& c : cases) {
    UINT f = 0;
    EXPECT_EQ(c.item, tree_.HitTest(CPoint(c.pt.x, c.pt.y), &f)) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.flags, f) << c.pt.x << "," << c.pt.y;
  }
  // A hidden child has no rectangle until its parent is expanded.
  HTREEITEM child = Add(u"Group", a);
  RECT r{};
  // The child exists, but its parent is still collapsed, so asking for its rectangle fails instead
  // of giving an empty one.
  EXPECT_FALSE(tree_.GetItemRect(child, &r, TRUE));
  tree_.Expand(a, TVE_EXPAND);
  ASSERT_TRUE(tree_.GetItemRect(child, &r, TRUE));
  EXPECT_EQ(label.left + static_cast<LONG>(tree_.GetIndent()), r.left) << "one indent deeper";
}

TEST_F(TreeTest, PressingAndMovingPastTheDragDistanceBeginsADrag) {
  Make();
  HTREEITEM a = Add(u"Contact");
  const POINT p = LabelPoint(a);
  // A whole gesture in client coordinates, moved only sideways by dx, so SM_CXDRAG is the distance
  // that counts.
  auto press_move = [&](int dx) {
    SendMessageW(tree_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageW(tree_.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + dx, p.y));
    SendMessageW(tree_.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x + dx, p.y));
  };
  press_move(GetSystemMetrics(SM_CXDRAG));  // within the distance: a click
  // The first press also selects the item, so selection entries come before the click and only the
  // last entry is compared. Later gestures find it selected already, and their lists can be
  // compared whole.
  EXPECT_EQ(std::string("click"), g_heard.back());
  g_heard.clear();
  press_move(GetSystemMetrics(SM_CXDRAG) + 1);
  // The drag starts at the point of the press, not where the mouse had got to, and no click
  // follows the release.
  EXPECT_EQ((std::vector<std::string>{"begindrag Contact at " + std::to_string(p.x) + "," + std::to_string(p.y)}),
            g_heard);
  EXPECT_NE(tree_.m_hWnd, GetCapture()) << "the tree lets the mouse go for the parent";
  tree_.ModifyStyle(0, TVS_DISABLEDRAGDROP);
  g_heard.clear();
  press_move(20);
  EXPECT_EQ((std::vector<std::string>{"click"}), g_heard);
}

TEST_F(TreeTest, TextsAndChildCountsLeftToTheParentAreAskedFor) {
  Make();
  g_answer = [](NMHDR* n) -> LRESULT {
    if (n->code != TVN_GETDISPINFOW) return 0;
    auto* d = reinterpret_cast<NMTVDISPINFOW*>(n);
    // The mask says which fields the tree wants, and only those are filled in.
    if (d->item.mask & TVIF_TEXT) {
      const std::u16string t = u"Book " + plat::FromUtf8(std::to_string(d->item.lParam));
      // The copy takes the terminating zero along, seven units for "Book 7", but never more than
      // the caller's buffer holds. Text that is cut loses its zero, so the last unit is set to 0
      // afterwards.
      std::copy_n(t.c_str(), std::min<std::size_t>(t.size() + 1, static_cast<std::size_t>(d->item.cchTextMax)),
                  d->item.pszText);
      d->item.pszText[d->item.cchTextMax - 1] = 0;
    }
    if (d->item.mask & TVIF_CHILDREN) d->item.cChildren = d->item.lParam == 7 ? 1 : 0;
    return 0;
  };
  TVINSERTSTRUCTW is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
  // This is a marker value in place of a pointer to text; together with I_CHILDRENCALLBACK it
  // makes the tree send TVN_GETDISPINFOW when it needs either. Only lParam is stored, and the
  // answer is built from it.
  is.item.pszText = LPSTR_TEXTCALLBACKW;
  is.item.cChildren = I_CHILDRENCALLBACK;
  is.item.lParam = 7;
  HTREEITEM seven = tree_.InsertItem(&is);
  is.item.lParam = 8;
  HTREEITEM eight = tree_.InsertItem(&is);
  EXPECT_EQ(u"Book 7", std::u16string(tree_.GetItemText(seven).GetString()));
  EXPECT_EQ(TVHT_ONITEMBUTTON, Flags(ButtonPoint(seven)));
  // The parent answers 0 children for the item with 8, so the same spot is plain indent there.
  EXPECT_EQ(TVHT_ONITEMINDENT, Flags(ButtonPoint(eight)));
  // The label is as wide as the parent's text.
  RECT r7{}, r8{};
  tree_.GetItemRect(seven, &r7, TRUE);
  tree_.GetItemRect(eight, &r8, TRUE);
  // "Book 7" is six letters of 6 pixels plus 4 pixels of margin in all, 40 pixels; "Book 8" comes
  // to the same.
  EXPECT_EQ(6 * 6 + 4, r7.right - r7.left);
  EXPECT_EQ(r7.right - r7.left, r8.right - r8.left);
}

TEST_F(TreeTest, TheTreeShowsItsButtonsLinesAndSelection) {
  Make();
  HTREEITEM a = Add(u"Boxes", TVI_ROOT, 1);
  Add(u"Box 1", a);
  // It promises children and is never expanded, so its button shows a plus next to the open item's
  // minus.
  HTREEITEM closed = Add(u"Folders", TVI_ROOT, 1);
  tree_.Expand(a, TVE_EXPAND);
  tree_.SelectItem(a);
  const plat::Image img = ui::Picture(tree_.m_hWnd);
  ASSERT_GT(img.width, 0);
  RECT win{};
  GetWindowRect(tree_.m_hWnd, &win);
  POINT origin{0, 0};
  ClientToScreen(tree_.m_hWnd, &origin);
  // The picture covers the whole window, borders included, while the points are client
  // coordinates. The client origin's offset from the window corner is added: with a border of 2
  // pixels, client (0, 0) is picture (2, 2).
  auto at = [&](POINT p) { return img.at(origin.x - win.left + p.x, origin.y - win.top + p.y); };
  const POINT open = ButtonPoint(a), shut = ButtonPoint(closed);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(ink, at(POINT{open.x - 2, open.y})) << "the minus of an open item";
  // Both signs share the horizontal stroke, so the pixel two above the centre is what tells plus
  // from minus.
  EXPECT_NE(ink, at(POINT{open.x, open.y - 2})) << "no upright in its button";
  EXPECT_EQ(ink, at(POINT{shut.x, shut.y - 2})) << "the plus of a closed one";
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), at(POINT{open.x - 4, open.y - 4})) << "the button's frame";
  RECT label{};
  tree_.GetItemRect(a, &label, TRUE);
  // One pixel in from the label's corner lies in the margin around the text, so the background is
  // measured and not a letter.
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), at(POINT{label.left + 1, label.top + 1}))
      << "the selection of an unfocused tree with TVS_SHOWSELALWAYS";
}

}  // namespace
