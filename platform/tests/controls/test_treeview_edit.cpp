// Editing a tree item's label in place (asked and told with TVN_BEGINLABELEDIT and
// TVN_ENDLABELEDIT, ended by Return, Escape, the focus leaving or code), the tree's drag
// image, the image lists' image drag, and a drag from a list row in one window onto a tree
// item of another, as a drag's owner runs it with the mouse captured.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "controls/drag.h"
#include "mfptest/root.h"
#include "pictures.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// What ParentProc was told, in order, as short strings that tests compare whole, so a missing,
// extra or reordered notification fails. It is global because a window procedure is a plain
// function with no test object to reach; SetUp empties it and puts both answers back for each
// test.
std::vector<std::string> g_heard;
// Nonzero refuses the edit at its start; zero lets it run.
LRESULT g_begin_answer = 0;
// Nonzero keeps the typed text as the item's label; zero leaves the old label, even when the user
// pressed Return.
LRESULT g_end_answer = 1;

// The cast is made before the code is known, so only hdr may be read until the switch has picked a
// label notification; item means something in those two cases alone. An end with null text is a
// cancelled edit, and is logged as such rather than converted.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_NOTIFY) return DefWindowProcW(h, m, w, l);
  const auto* d = reinterpret_cast<const NMTVDISPINFOW*>(l);
  switch (d->hdr.code) {
    case TVN_BEGINLABELEDITW: g_heard.push_back("begin " + plat::ToUtf8(d->item.pszText)); return g_begin_answer;
    case TVN_ENDLABELEDITW:
      g_heard.push_back("end " + (d->item.pszText ? plat::ToUtf8(d->item.pszText) : std::string("(cancelled)")));
      return g_end_answer;
    default: return 0;
  }
}

// Reads a label back from the control itself, so tests see what it stored and not what was typed.
// The buffer takes 63 characters and the terminator; being zero filled, it reads as an empty
// string if nothing is written to it.
std::string Text(HWND tree, HTREEITEM item) {
  WCHAR buf[64] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = 64;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return plat::ToUtf8(buf);
}

// TVI_LAST makes the order of calls the order of siblings. The same image is given for the
// selected and the unselected state, so selecting an item does not change its picture. The
// const_cast is needed because one structure serves both for setting and for getting text;
// inserting only reads it.
HTREEITEM Add(HWND tree, HTREEITEM parent, const char16_t* text, int image = 0) {
  TVINSERTSTRUCTW is{};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  is.item.pszText = const_cast<LPWSTR>(text);
  is.item.iImage = is.item.iSelectedImage = image;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
}

// Gives each test a parent that records notifications, a tree holding "Group 1" under "Books", and
// a plain edit control beside it. Handles are made anew for each test, so a test may delete or
// rename items freely.
class TreeEditTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_heard.clear();
    g_begin_answer = 0;
    g_end_answer = 1;
    // Every character is 6 pixels wide from here, which lets a test work out widths by hand:
    // "Group 1" is 7 * 6 = 42. TearDown sets 0, the real font, again.
    plat::SetTestFontAdvance(6);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"EditParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"EditParent", u"", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_EDITLABELS | TVS_HASBUTTONS, 10, 10, 200,
                            200, parent_, reinterpret_cast<HMENU>(3000), nullptr, nullptr);
    // Somewhere for the focus to go when a test needs it to leave the label's edit box.
    other_ =
        CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 220, 10, 100, 20, parent_, nullptr, nullptr, nullptr);
    books_ = Add(tree_, TVI_ROOT, u"Books");
    group_ = Add(tree_, books_, u"Group 1");
    // An item under a collapsed parent has no rectangle on screen, so "Books" must be open before
    // tests ask where "Group 1" lies.
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(books_));
    SetFocus(tree_);
  }
  void TearDown() override {
    // The windows go first, children along with their parent: a class cannot be unregistered while
    // a window of it exists.
    DestroyWindow(parent_);
    UnregisterClassW(u"EditParent", nullptr);
    plat::SetTestFontAdvance(0);
    TestRoot::TearDown();
  }
  // Starts an edit and returns its edit box, or null when the parent refuses or the handle is no
  // item of the tree.
  HWND Edit(HTREEITEM item) {
    return reinterpret_cast<HWND>(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
  }
  HWND EditControl() { return reinterpret_cast<HWND>(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0)); }

  HWND parent_ = nullptr, tree_ = nullptr, other_ = nullptr;
  HTREEITEM books_ = nullptr, group_ = nullptr;
};

TEST_F(TreeEditTest, HowAnEditEndsDecidesTheText) {
  struct Case {
    const char* what;
    LRESULT end_answer;
    // Gets all three windows so that each row can end the edit its own way: keys go to the edit
    // box, the focus to the other control, messages to the tree.
    std::function<void(HWND tree, HWND edit, HWND other)> finish;
    const char* heard_end;
    const char* text_after;
  };
  const Case cases[] = {
      {"Return, kept", 1, [](HWND, HWND e, HWND) { ui::PressKey(e, VK_RETURN); }, "end Private", "Private"},
      {"Return, parent refuses", 0, [](HWND, HWND e, HWND) { ui::PressKey(e, VK_RETURN); }, "end Private", "Group 1"},
      {"Escape", 1, [](HWND, HWND e, HWND) { ui::PressKey(e, VK_ESCAPE); }, "end (cancelled)", "Group 1"},
      {"focus leaves", 1, [](HWND, HWND, HWND o) { SetFocus(o); }, "end Private", "Private"},
      {"code ends it", 1, [](HWND t, HWND, HWND) { EXPECT_TRUE(SendMessageW(t, TVM_ENDEDITLABELNOW, FALSE, 0)); },
       "end Private", "Private"},
      {"code cancels it", 1, [](HWND t, HWND, HWND) { EXPECT_TRUE(SendMessageW(t, TVM_ENDEDITLABELNOW, TRUE, 0)); },
       "end (cancelled)", "Group 1"},
  };
  for (const auto& c : cases) {
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = group_;
    it.pszText = const_cast<LPWSTR>(u"Group 1");
    // The rows share one item, and a kept edit renames it: after the first row it reads "Private",
    // and the second would hear "begin Private". The label is therefore put back before each row.
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    // The row where the focus leaves ends with it on the other control, so the tree takes it back
    // before the next edit.
    SetFocus(tree_);
    g_heard.clear();
    g_end_answer = c.end_answer;
    HWND edit = Edit(group_);
    ASSERT_NE(edit, nullptr) << c.what;
    EXPECT_EQ(EditControl(), edit);
    EXPECT_EQ(GetFocus(), edit) << c.what;
    WCHAR shown[32] = {};
    GetWindowTextW(edit, shown, 32);
    EXPECT_EQ(std::u16string(shown), u"Group 1") << c.what;
    // Emptied first so that the result is exactly "Private", wherever the caret or selection stood
    // when the edit began.
    SetWindowTextW(edit, u"");
    ui::Type(edit, u"Private");
    c.finish(tree_, edit, other_);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"begin Group 1", c.heard_end})) << c.what;
    EXPECT_EQ(Text(tree_, group_), c.text_after) << c.what;
    EXPECT_FALSE(IsWindow(edit)) << c.what;
    EXPECT_EQ(EditControl(), nullptr) << c.what;
    EXPECT_FALSE(SendMessageW(tree_, TVM_ENDEDITLABELNOW, FALSE, 0)) << c.what;  // none runs now
  }
}

TEST_F(TreeEditTest, TheEditBoxLiesOverTheLabel) {
  plat::SetTestFontAdvance(0);  // the picture in the real font
  RECT label{};
  *reinterpret_cast<HTREEITEM*>(&label) = group_;
  // TVM_GETITEMRECT takes its item from the start of the very rectangle it fills, so the handle is
  // written there first and is gone afterwards. TRUE asks for the label's part only, not the whole
  // row.
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  HWND edit = Edit(group_);
  ASSERT_NE(edit, nullptr);
  RECT r{};
  GetWindowRect(edit, &r);
  // The window rectangle is in screen coordinates and the label's in the tree's; a RECT is mapped
  // as two points, its top left and bottom right corners.
  MapWindowPoints(nullptr, tree_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, label.left);
  EXPECT_EQ(r.top, label.top);
  EXPECT_EQ(r.bottom, label.bottom);
  // Only the right edge may differ, as the box may be wider than the text it covers.
  EXPECT_GE(r.right, label.right);
  EXPECT_TRUE(ui::SavePicture(parent_, mfptest::PlatformPicture("treeview-label-edit.png")));
  SendMessageW(tree_, TVM_ENDEDITLABELNOW, TRUE, 0);
}

TEST_F(TreeEditTest, RefusedDeletedAndBogusItems) {
  // A refused edit is heard as a begin alone: no box is made, so no end follows.
  g_begin_answer = 1;
  EXPECT_EQ(Edit(group_), nullptr);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"begin Group 1"}));
  EXPECT_EQ(EditControl(), nullptr);
  g_begin_answer = 0;
  EXPECT_EQ(Edit(reinterpret_cast<HTREEITEM>(0x12345)), nullptr);
  // An item deleted while its label is edited takes the edit box with it, without an end.
  g_heard.clear();
  HWND edit = Edit(group_);
  ASSERT_NE(edit, nullptr);
  // The handle in group_ is dead after this; the rest of the test uses only books_ and a new item.
  SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(group_));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(EditControl(), nullptr);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"begin Group 1"}));
  // Editing another item ends the first edit, kept.
  HTREEITEM second = Add(tree_, books_, u"Group 2");
  edit = Edit(books_);
  SetWindowTextW(edit, u"Shelves");
  // No key or focus change is made here: starting the second edit is what ends the first.
  // "Shelves" stays because g_end_answer is still the 1 from SetUp.
  HWND next = Edit(second);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(Text(tree_, books_), "Shelves");
  SendMessageW(tree_, TVM_ENDEDITLABELNOW, TRUE, 0);
}

TEST_F(TreeEditTest, TheDragImageHoldsTheItemsPictureAndText) {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  // The images are given a count but no pictures, since only their 16 pixel width enters the sum
  // below.
  ImageList_SetImageCount(images, 2);
  SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  const int height = static_cast<int>(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0));
  auto drag =
      reinterpret_cast<HIMAGELIST>(SendMessageW(tree_, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(group_)));
  ASSERT_NE(drag, nullptr);
  EXPECT_NE(drag, images);
  EXPECT_EQ(ImageList_GetImageCount(drag), 1);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(drag, &cx, &cy));
  // 16 + 3 + 42 + 4 = 65 pixels, which holds only with the fixed advance from SetUp.
  EXPECT_EQ(cx, 16 + 3 + 7 * 6 + 4);  // picture, gap, "Group 1" at 6 pixels a character, padding
  EXPECT_EQ(cy, height);
  // The drag image is a list of its own, owned by the caller, who must destroy it; the tree's list
  // is not touched by that.
  EXPECT_TRUE(ImageList_Destroy(drag));
  EXPECT_EQ(SendMessageW(tree_, TVM_CREATEDRAGIMAGE, 0, 0x777), 0);
  // The class library's form hands out an object over a new list.
  CTreeCtrl* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(tree_));
  CImageList* list = tree->CreateDragImage(books_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetImageCount(), 1);
  delete list;
  // The tree only borrows its image list, so it is taken off before the list is destroyed, or the
  // tree would be left with a dead handle.
  SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  ImageList_Destroy(images);
}

TEST(ImageDrag, CallsFollowTheDragsCourse) {
  // The drag is state shared by the whole process, not held by a handle. Ending one first makes
  // sure that the calls below meet no running drag, whatever ran before.
  ImageList_EndDrag();
  EXPECT_FALSE(ImageList_DragEnter(nullptr, 1, 1));
  EXPECT_FALSE(ImageList_DragMove(1, 1));
  EXPECT_FALSE(ImageList_DragShowNolock(TRUE));
  EXPECT_FALSE(ImageList_DragLeave(nullptr));
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32, 3, 1);
  ImageList_SetImageCount(list, 3);
  // With three images the valid indexes are 0 to 2, so 3 and -1 lie just outside at either end.
  EXPECT_FALSE(ImageList_BeginDrag(list, 3, 0, 0));
  EXPECT_FALSE(ImageList_BeginDrag(list, -1, 0, 0));
  EXPECT_FALSE(ImageList_BeginDrag(reinterpret_cast<HIMAGELIST>(0x999), 0, 0, 0));
  // A negative hot spot lies outside the image, up and left of it, so the picture is drawn 8
  // pixels right of and below the cursor and does not cover the point aimed at.
  ASSERT_TRUE(ImageList_BeginDrag(list, 2, -8, -8));
  // The drag keeps a copy of its image: the list may go.
  ImageList_Destroy(list);
  POINT at{}, hot{};
  HIMAGELIST own = ImageList_GetDragImage(&at, &hot);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(own), 1);
  EXPECT_EQ(hot.x, -8);
  // Beginning a drag shows nothing yet; entering does.
  EXPECT_FALSE(plat::ctl::CurrentDrag().shown);
  ASSERT_TRUE(ImageList_DragEnter(nullptr, 100, 120));
  EXPECT_TRUE(plat::ctl::CurrentDrag().shown);
  ASSERT_TRUE(ImageList_DragShowNolock(FALSE));
  // A hidden drag still follows the mouse: the new position is recorded while shown stays false.
  ASSERT_TRUE(ImageList_DragMove(130, 140));
  auto s = plat::ctl::CurrentDrag();
  EXPECT_FALSE(s.shown);
  EXPECT_EQ(s.at.x, 130);
  EXPECT_EQ(s.at.y, 140);
  EXPECT_TRUE(ImageList_DragShowNolock(TRUE));
  EXPECT_FALSE(ImageList_DragLeave(reinterpret_cast<HWND>(0x42)));  // not the lock window
  EXPECT_TRUE(ImageList_DragLeave(nullptr));
  EXPECT_FALSE(plat::ctl::CurrentDrag().entered);
  ImageList_EndDrag();
  EXPECT_FALSE(plat::ctl::CurrentDrag().running);
  int cx = 0, cy = 0;
  EXPECT_FALSE(ImageList_GetIconSize(own, &cx, &cy));  // the drag's list went with it
}

// A contact list in one window and a book tree in another; the list's window runs the drag.
struct DragRun {
  HWND list = nullptr, tree = nullptr;
  HWND over = nullptr;  // the window last under the cursor
  std::vector<std::string> log;
};
DragRun* g_run = nullptr;

// g_run is touched only for a drag's notification or with the mouse captured, so the owner can be
// created before the list is known and destroyed after g_run is null.
LRESULT CALLBACK ListOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_NOTIFY: {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(l);
      if (lv->hdr.code != LVN_BEGINDRAG) return 0;
      POINT origin{};
      auto image = reinterpret_cast<HIMAGELIST>(
          SendMessageW(g_run->list, LVM_CREATEDRAGIMAGE, lv->iItem, reinterpret_cast<LPARAM>(&origin)));
      ImageList_BeginDrag(image, 0, -8, -8);
      // The drag made its own copy, so the list's image can go at once.
      ImageList_Destroy(image);
      // ptAction is in the list's coordinates, while a drag entered with a null window is placed
      // in screen coordinates.
      POINT screen = lv->ptAction;
      ClientToScreen(g_run->list, &screen);
      ImageList_DragEnter(nullptr, screen.x, screen.y);
      g_run->log.push_back("begindrag " + std::to_string(lv->iItem));
      // Without the capture, moves over the tree would go to the tree's window and the owner would
      // never learn of them or of the release.
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (GetCapture() != h) break;
      // The signed macros matter: with the mouse captured, points left of or above the window are
      // negative. The tree's left edge at screen 60 is -440 to an owner at 500, which a plain
      // LOWORD would read as 65096.
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      ClientToScreen(h, &p);
      ImageList_DragMove(p.x, p.y);
      ImageList_DragShowNolock(FALSE);
      g_run->over = WindowFromPoint(p);
      ImageList_DragShowNolock(TRUE);
      g_run->log.push_back(std::string("move over ") + (g_run->over == g_run->tree ? "tree" : "other"));
      return 0;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() != h) break;
      ReleaseCapture();
      ImageList_EndDrag();
      // The target is the window noted by the last move, not looked up again at the release.
      if (g_run->over != g_run->tree) {
        g_run->log.push_back("dropped outside");
        return 0;
      }
      TVHITTESTINFO ht{};
      ht.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      // The release point is relative to the owner, but the hit test wants the tree's own
      // coordinates.
      MapWindowPoints(h, g_run->tree, &ht.pt, 1);
      auto item = reinterpret_cast<HTREEITEM>(SendMessageW(g_run->tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
      g_run->log.push_back("drop on " + (item ? Text(g_run->tree, item) : std::string("nothing")));
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST_F(TreeEditTest, ARowDraggedOntoATreeItemOfAnotherWindow) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ListOwnerProc;
  wc.lpszClassName = u"ListOwner";
  RegisterClassExW(&wc);
  DragRun run;
  g_run = &run;
  run.tree = tree_;
  HWND owner = CreateWindowExW(0, u"ListOwner", u"", WS_POPUP | WS_VISIBLE, 500, 50, 300, 300, nullptr, nullptr,
                               nullptr, nullptr);
  run.list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 280, 280, owner, nullptr,
                             nullptr, nullptr);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH | LVCF_TEXT;
  col.cx = 200;
  col.pszText = const_cast<LPWSTR>(u"Name");
  SendMessageW(run.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  for (const char16_t* name : {u"Ann", u"Bob"}) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    // An index past the end appends, so "Ann" becomes row 0 and "Bob" row 1.
    it.iItem = 99;
    it.pszText = const_cast<LPWSTR>(name);
    SendMessageW(run.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  HTREEITEM second = Add(tree_, books_, u"Group 2");
  RECT r{};
  *reinterpret_cast<HTREEITEM*>(&r) = second;
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  // Five pixels into the label and halfway down its row, well inside the item whichever way sizes
  // round.
  POINT target{r.left + 5, (r.top + r.bottom) / 2};
  ClientToScreen(tree_, &target);
  ui::DragItem(run.list, 1, target);
  // The move past the drag distance begins the drag in the list; the next goes to the owner,
  // which has the mouse captured.
  EXPECT_EQ(run.log, (std::vector<std::string>{"begindrag 1", "move over tree", "drop on Group 2"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(plat::ctl::CurrentDrag().running);
  // Let go beside the tree: nothing is dropped.
  run.log.clear();
  // This point is on the screen: the tree ends at 60 + 200 = 260, so y 280 is below it but still
  // over its parent, which reaches 350. The move is logged as over "other".
  ui::DragItem(run.list, 0, POINT{r.left + 50, 280});
  EXPECT_EQ(run.log.back(), "dropped outside");
  // run is a local, so the pointer is cleared before it goes out of scope.
  g_run = nullptr;
  DestroyWindow(owner);
  UnregisterClassW(u"ListOwner", nullptr);
}

// The owner of a tree that takes the drag a tree node begins: the mouse captured at
// TVN_BEGINDRAG; the cursor requests and the mouse messages it is given, in order.
std::vector<std::string> g_pointer;
LRESULT CALLBACK TreeOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_NOTIFY: {
      const NMHDR* n = reinterpret_cast<const NMHDR*>(l);
      if (n->code == TVN_BEGINDRAGW) {
        g_pointer.push_back("begindrag");
        SetCapture(h);
      } else if (n->code == NM_RCLICK) {
        // Asked from within the notification, because the tree marks the clicked item only for as
        // long as its owner is being told.
        auto lit = reinterpret_cast<HTREEITEM>(SendMessageW(n->hwndFrom, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
        g_pointer.push_back("rclick on " + (lit ? Text(n->hwndFrom, lit) : std::string("nothing")));
      }
      return 0;
    }
    case WM_SETCURSOR:
      // wParam is the window under the cursor, which may be the child passing its request up; the
      // high word of lParam is the mouse message that caused it. Button releases and the right
      // button fall under "other".
      g_pointer.push_back(std::string("setcursor ") + (reinterpret_cast<HWND>(w) == h ? "owner" : "tree") +
                          (HIWORD(l) == WM_LBUTTONDOWN ? " down"
                           : HIWORD(l) == WM_MOUSEMOVE ? " move"
                                                       : " other"));
      // FALSE lets the tree go on and set its own cursor; TRUE would stop the request here.
      return FALSE;
    case WM_MOUSEMOVE: g_pointer.push_back("owner move"); return 0;
    case WM_LBUTTONUP:
      g_pointer.push_back("owner up");
      ReleaseCapture();
      return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

TEST_F(TreeEditTest, ADragFromANodeAsksForTheCursorOnlyWhileNothingHoldsTheMouseAndARightClickMarksItsItem) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TreeOwnerProc;
  wc.lpszClassName = u"TreeOwner";
  RegisterClassExW(&wc);
  g_pointer.clear();
  HWND owner = CreateWindowExW(0, u"TreeOwner", u"", WS_POPUP | WS_VISIBLE, 500, 50, 300, 300, nullptr, nullptr,
                               nullptr, nullptr);
  HWND tree =
      CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, nullptr, nullptr, nullptr);
  HTREEITEM node = Add(tree, TVI_ROOT, u"Group");
  RECT r{};
  std::memcpy(&r, &node, sizeof node);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  // Outside the 200 by 200 tree but inside its 300 by 300 owner.
  POINT to{250, 250};
  ClientToScreen(owner, &to);
  ui::DragAt(tree, POINT{r.left + 5, (r.top + r.bottom) / 2}, to);
  // The press reaches the tree after its cursor request (passed up to the owner); the tree
  // holds the mouse from the press, so the move past the drag distance comes without one; the
  // tree begins the drag, and the owner, holding the mouse then, gets the rest.
  EXPECT_EQ(g_pointer, (std::vector<std::string>{"setcursor tree down", "begindrag", "owner move", "owner up"}));
  EXPECT_EQ(GetCapture(), nullptr);
  // A click with nothing holding the mouse asks for the cursor first.
  g_pointer.clear();
  ui::ClickAt(owner, POINT{250, 250});
  // The press itself goes to DefWindowProcW unlogged, so only its cursor request shows; the
  // release shows both its request and "owner up".
  EXPECT_EQ(g_pointer, (std::vector<std::string>{"setcursor owner down", "setcursor owner other", "owner up"}));
  // A right click: its item is the drop target while the owner is told, and only then.
  g_pointer.clear();
  ui::RightClickAt(tree, POINT{r.left + 5, (r.top + r.bottom) / 2});
  // The only item is in the top row, so this point is over empty space and the click has no item
  // to mark.
  ui::RightClickAt(tree, POINT{150, 150});
  EXPECT_EQ(g_pointer, (std::vector<std::string>{"setcursor tree other", "rclick on Group", "setcursor tree other",
                                                 "rclick on nothing"}));
  EXPECT_EQ(nullptr, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
  DestroyWindow(owner);
  UnregisterClassW(u"TreeOwner", nullptr);
}

}  // namespace
