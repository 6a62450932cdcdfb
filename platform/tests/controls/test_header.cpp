// The header control on its own: items and their places, hit tests, clicks and divider drags
// with their notifications in both character forms, refusals, texts cut to buffers, and the
// images of the header's image list left or right of the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listview_fixture.h"
#include "pictures.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"

namespace {

namespace ui = plat::automation;
using Log = std::vector<std::string>;

// Tests create a header in frame_, drive it with messages or the automation helpers, and compare
// the notification log that TakeLog hands over. The members of parent steer the replies: hook
// answers a notification, ansi selects the character form.
class HeaderTest : public lvtest::ListViewTest {
 protected:
  // The window starts with zero height, so HDM_LAYOUT computes its place from the free rectangle
  // and SetWindowPos applies it. The three items are 120, 80 and 70 wide, which puts the dividers
  // at x = 120, 200 and 270; the coordinates in the tests rest on these numbers.
  HWND Header(DWORD style = HDS_BUTTONS) {
    HWND h = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 360, 0, frame_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), nullptr, nullptr);
    RECT space{10, 10, 370, 200};
    WINDOWPOS wp{};
    HDLAYOUT lay{&space, &wp};
    EXPECT_TRUE(SendMessageW(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&lay)));
    SetWindowPos(h, nullptr, wp.x, wp.y, wp.cx, wp.cy, SWP_NOZORDER);
    for (const auto& [title, width] : {std::pair{u"Name", 120}, std::pair{u"Type", 80}, std::pair{u"Size", 70}}) {
      HDITEMW it{};
      it.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
      it.pszText = const_cast<LPWSTR>(title);
      it.cxy = width;
      it.fmt = HDF_STRING | HDF_LEFT;
      SendMessageW(h, HDM_INSERTITEMW, 100, reinterpret_cast<LPARAM>(&it));  // past the end: appended
    }
    // Drops whatever creation and insertion logged, so that a test compares only what its own
    // actions cause.
    TakeLog();
    return h;
  }
  static RECT Rect(HWND h, int i) {
    RECT r{};
    SendMessageW(h, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  static int Width(HWND h, int i) { return Rect(h, i).right - Rect(h, i).left; }
  // Presses, moves to the halfway point, moves to the end and releases there, all at y = 5 inside
  // the header. The halfway point is an integer division: 119 to 160 passes through 139.
  static void Drag(HWND h, int from_x, int to_x) {
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from_x, 5));
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from_x + to_x) / 2, 5));
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to_x, 5));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(to_x, 5));
  }
};

TEST_F(HeaderTest, ItemsLieSideBySideInTheirOrder) {
  HWND h = Header();
  EXPECT_EQ(3, SendMessageW(h, HDM_GETITEMCOUNT, 0, 0));
  RECT c;
  GetClientRect(h, &c);
  EXPECT_GT(c.bottom, 13);
  EXPECT_LT(c.bottom, 30);
  // Item 1 begins where item 0 ends, at 120, and its width of 80 takes it to 200.
  EXPECT_EQ((RECT{120, 0, 200, c.bottom}), Rect(h, 1));
  // Points 118 and 122 lie on either side of the edge at 120 and both belong to the divider of
  // item 0. Point 300 is past the last edge at 270, and y = 100 is below the window.
  struct Case {
    POINT pt;
    int item;
    UINT flags;
  } cases[] = {{{50, 5}, 0, HHT_ONHEADER},  {{118, 5}, 0, HHT_ONDIVIDER}, {{122, 5}, 0, HHT_ONDIVIDER},
               {{150, 5}, 1, HHT_ONHEADER}, {{300, 5}, -1, HHT_NOWHERE},  {{-3, 5}, -1, HHT_TOLEFT},
               {{50, 100}, -1, HHT_BELOW}};
  for (const Case& k : cases) {
    HDHITTESTINFO ht{k.pt, 0, 0};
    EXPECT_EQ(k.item, SendMessageW(h, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht))) << k.pt.x;
    EXPECT_EQ(k.flags, ht.flags) << k.pt.x;
  }
  // A new order shows item 2 first; an order naming an item twice is refused.
  const int order[] = {2, 0, 1};
  // The array lists item indices from left to right. Item 2 keeps its index but now starts at 0
  // with its width of 70.
  ASSERT_TRUE(SendMessageW(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
  EXPECT_EQ((RECT{0, 0, 70, c.bottom}), Rect(h, 2));
  EXPECT_EQ(2, SendMessageW(h, HDM_ORDERTOINDEX, 0, 0));
  const int twice[] = {0, 0, 1};
  EXPECT_FALSE(SendMessageW(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(twice)));
  int back[3] = {};
  // Reading the order back shows that the refused array left the earlier one, with item 2 first,
  // in place.
  ASSERT_TRUE(SendMessageW(h, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(back)));
  EXPECT_EQ(2, back[0]);
  // Inserted at a place, an item shows there.
  HDITEMW it{};
  it.mask = HDI_WIDTH;
  it.cxy = 10;
  EXPECT_EQ(0, SendMessageW(h, HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(4, SendMessageW(h, HDM_GETITEMCOUNT, 0, 0));
  // Deleting the inserted item brings the count back to three, so index 3 in the next call is past
  // the end.
  EXPECT_TRUE(SendMessageW(h, HDM_DELETEITEM, 0, 0));
  EXPECT_FALSE(SendMessageW(h, HDM_DELETEITEM, 3, 0));
}

TEST_F(HeaderTest, AClickIsAPressAndAReleaseOnTheSameTitle) {
  HWND h = Header();
  ui::ClickColumn(h, 1);
  EXPECT_EQ((Log{"hd click W 1"}), TakeLog());
  // Released over another title: no click.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 5));
  // The press was on item 0; x = 150 lies in item 1, which spans 120 to 200.
  SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 5));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 5));
  EXPECT_TRUE(TakeLog().empty());
  ui::DoubleClickAt(h, POINT{150, 5});
  // The first press and release of a double click already count as a click, so both entries
  // appear, in this order.
  EXPECT_EQ((Log{"hd click W 1", "hd dblclick 1"}), TakeLog());
  // Without HDS_BUTTONS the titles are not buttons.
  HWND plain = Header(0);
  ui::ClickColumn(plain, 1);
  EXPECT_TRUE(TakeLog().empty());
  // A parent asking for ANSI gets the A form.
  parent.ansi = true;
  // A new header is needed here: a common control asks its parent for the character form with
  // WM_NOTIFYFORMAT when it is created, so the flag has to be set first.
  HWND ansi = Header();
  ui::ClickColumn(ansi, 2);
  EXPECT_EQ((Log{"hd click A 2"}), TakeLog());
}

TEST_F(HeaderTest, DraggingADividerTracksThenChangesTheWidth) {
  HWND h = Header(HDS_BUTTONS);
  // The grip at 119 is one pixel left of the edge at 120, and that distance is kept: the pointer
  // at 139 gives width 140, and at 160 gives 161.
  Drag(h, 119, 160);
  // The two moves log 140 and 161, and the release logs 161 once more before the end. The width
  // itself changes only after that, in one changing and changed pair.
  EXPECT_EQ((Log{"hd begintrack 0", "hd track 0 140", "hd track 0 161", "hd track 0 161", "hd endtrack 0 161",
                 "hd changing W 0 width 161", "hd changed W 0 width 161"}),
            TakeLog());
  EXPECT_EQ(161, Width(h, 0));
  EXPECT_EQ(161, Rect(h, 1).left);
  // The parent refuses the drag, or the change.
  parent.hook = [](NMHDR* n) -> LRESULT { return n->code == HDN_BEGINTRACKW; };
  // The grip is again one pixel left of the edge, now at 161. An accepted drag would have made the
  // width 201.
  Drag(h, 160, 200);
  EXPECT_EQ(161, Width(h, 0));
  // Here tracking may run, but a nonzero answer to the changing notification keeps the new width
  // from being applied.
  parent.hook = [](NMHDR* n) -> LRESULT { return n->code == HDN_ITEMCHANGINGW; };
  Drag(h, 160, 200);
  EXPECT_EQ(161, Width(h, 0));
  // The hook stays in force until it is cleared and would refuse the width changes of the next
  // header too.
  parent.hook = nullptr;
  TakeLog();
  // With HDS_FULLDRAG the width follows the pointer; HDS_NOSIZING keeps every width.
  HWND full = Header(HDS_BUTTONS | HDS_FULLDRAG);
  // The moves reach 129 and 140, giving widths 130 and 141. Each move commits its width at once,
  // so changing and changed pairs take the place of the track entries, and the release adds only
  // the end.
  Drag(full, 119, 140);
  EXPECT_EQ((Log{"hd begintrack 0", "hd changing W 0 width 130", "hd changed W 0 width 130",
                 "hd changing W 0 width 141", "hd changed W 0 width 141", "hd endtrack 0 141"}),
            TakeLog());
  HWND fixed = Header(HDS_BUTTONS | HDS_NOSIZING);
  Drag(fixed, 119, 160);
  EXPECT_EQ(120, Width(fixed, 0));
  // The first header still has its divider at 161. Only the matching entry is counted, so other
  // notifications of the double click do not matter.
  ui::DoubleClickAt(h, POINT{161, 5});
  EXPECT_EQ(1u, std::count(parent.log.begin(), parent.log.end(), "hd dividerdblclick 0"));
}

TEST_F(HeaderTest, ItemsReadBackCutToTheBufferInEitherForm) {
  HWND h = Header();
  // Four characters hold three letters and the terminating null, so "Name" comes back as "Nam".
  WCHAR w[4];
  HDITEMW it{};
  it.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_ORDER;
  it.pszText = w;
  it.cchTextMax = 4;
  ASSERT_TRUE(SendMessageW(h, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(std::u16string(u"Nam"), std::u16string(w));
  EXPECT_EQ(120, it.cxy);
  EXPECT_EQ(HDF_STRING | HDF_LEFT, it.fmt);
  EXPECT_EQ(0, it.iOrder);
  HDITEMA a{};
  a.mask = HDI_TEXT;
  a.pszText = const_cast<LPSTR>("Pages");
  // The mask names only the text, which goes in and comes back through the ANSI messages although
  // the item was inserted with the wide one.
  ASSERT_TRUE(SendMessageW(h, HDM_SETITEMA, 2, reinterpret_cast<LPARAM>(&a)));
  char back[8] = {};
  a.pszText = back;
  a.cchTextMax = 8;
  ASSERT_TRUE(SendMessageW(h, HDM_GETITEMA, 2, reinterpret_cast<LPARAM>(&a)));
  EXPECT_EQ(std::string("Pages"), std::string(back));
  // With three items, index 3 is the first one out of range; -1 and a null item pointer are
  // refused as well.
  EXPECT_FALSE(SendMessageW(h, HDM_GETITEMW, 3, reinterpret_cast<LPARAM>(&it)));
  EXPECT_FALSE(SendMessageW(h, HDM_SETITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it)));
  EXPECT_FALSE(SendMessageW(h, HDM_GETITEMW, 0, 0));
  // Insertion answers with the new index, so zero would mean success and failure has to be -1.
  EXPECT_EQ(-1, SendMessageW(h, HDM_INSERTITEMW, 0, 0));
}

TEST_F(HeaderTest, ImagesStandLeftOrRightOfTheText) {
  HWND h = Header();
  // One 12x12 image: a red square.
  HBITMAP bm = nullptr;
  HDC dc = plat::CreateBitmapDC(12, 12, &bm);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 12, 12};
  FillRect(dc, &all, red);
  DeleteObject(red);
  // The bitmap must not be selected into a DC when it is added to the list.
  DeleteDC(dc);
  HIMAGELIST arrows = ImageList_Create(12, 12, ILC_COLOR24, 1, 1);
  ImageList_Add(arrows, bm, nullptr);
  // The image list keeps its own copy of the pixels, so the bitmap can go.
  DeleteObject(bm);
  // The message returns the previous list, and zero says there was none.
  EXPECT_EQ(0, SendMessageW(h, HDM_SETIMAGELIST, HDSIL_NORMAL, reinterpret_cast<LPARAM>(arrows)));
  EXPECT_EQ(reinterpret_cast<LRESULT>(arrows), SendMessageW(h, HDM_GETIMAGELIST, HDSIL_NORMAL, 0));
  HDITEMW it{};
  // HDI_TEXT is left out of the mask, so the items keep their titles "Name" and "Type".
  it.mask = HDI_FORMAT | HDI_IMAGE;
  it.iImage = 0;
  it.fmt = HDF_STRING | HDF_IMAGE;
  SendMessageW(h, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  it.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  SendMessageW(h, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&it));
  const plat::Image img = ui::Picture(h);
  // Walks the middle row of the picture and returns the distance of the first red pixel from the
  // item's left edge, or -1 if there is none.
  auto red_from = [&](const RECT& r) {
    for (int x = r.left; x < r.right; ++x)
      if (img.at(x, img.height / 2) == RGB(255, 0, 0)) return x - r.left;
    return -1;
  };
  // Searches column by column for the button text colour, so the result is the left edge of the
  // lettering, or -1.
  auto ink_from = [&](const RECT& r) {
    for (int x = r.left; x < r.right; ++x)
      for (int y = 3; y < img.height - 3; ++y)  // inside the raised edges
        if (img.at(x, y) == GetSysColor(COLOR_BTNTEXT)) return x - r.left;
    return -1;
  };
  const RECT r0 = Rect(h, 0), r1 = Rect(h, 1);
  EXPECT_EQ(6, red_from(r0));  // the margin, then the image
  // The image covers offsets 6 to 17, so the text has to begin beyond 18.
  EXPECT_GT(ink_from(r0), 6 + 12);
  EXPECT_GT(red_from(r1), ink_from(r1));  // the text first, the image after it
  // This also rules out -1, with which the comparison above could pass although no text was drawn.
  EXPECT_GE(ink_from(r1), 6);
  // The header does not own its image list.
  DestroyWindow(h);
  // Success after the window is gone shows that the list was still alive.
  EXPECT_TRUE(ImageList_Destroy(arrows));
}

}  // namespace
