// List views as pictures: each view, selection colours with and without the focus, check
// boxes, the header's images, custom-drawn colours and the background picture. Each test also
// leaves a PNG file in <build>/pictures/platform for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmpfile.h"
#include "listview_fixture.h"
#include "pictures.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"

namespace {

namespace ui = plat::automation;
using lvtest::ListViewTest;

constexpr COLORREF kKey = RGB(255, 0, 255);

// An image list of `n` pictures of size x size: a page with a coloured band, on a key ground.
HIMAGELIST Pictures(int size, int n) {
  static const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 140, 40), RGB(40, 80, 200), RGB(220, 160, 0)};
  HBITMAP bm = nullptr;
  HDC dc = plat::CreateBitmapDC(size * n, size, &bm);
  HBRUSH key = CreateSolidBrush(kKey);
  RECT all{0, 0, size * n, size};
  FillRect(dc, &all, key);
  DeleteObject(key);
  for (int k = 0; k < n; ++k) {
    const int x = k * size, m = size / 8;
    RECT page{x + m, m / 2, x + size - m, size - m / 2};
    FillRect(dc, &page, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &page, GetSysColorBrush(COLOR_WINDOWTEXT));
    HBRUSH band = CreateSolidBrush(colours[k % 4]);
    RECT b{page.left + 1, page.top + 1, page.right - 1, page.top + 1 + (page.bottom - page.top) / 3};
    FillRect(dc, &b, band);
    DeleteObject(band);
  }
  DeleteDC(dc);
  HIMAGELIST l = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, n, 1);
  ImageList_AddMasked(l, bm, kKey);
  DeleteObject(bm);
  return l;
}

class ListViewRenderTest : public ListViewTest {
 protected:
  // The printers list of the pictures: three columns, eight rows.
  HWND Printers(DWORD style, DWORD ex = 0) {
    HWND l = List(style | LVS_SHOWSELALWAYS, 10, 10, 390, 250);
    SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex));
    SendMessageW(l, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Pictures(16, 4)));
    SendMessageW(l, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(Pictures(32, 4)));
    Column(l, 0, u"Name", 150);
    Column(l, 1, u"Location", 120);
    Column(l, 2, u"Pages", 60, LVCFMT_RIGHT);
    const char16_t* names[] = {u"Front office", u"Reception",  u"Finance",   u"Design studio",
                               u"Warehouse",    u"Board room", u"Mail room", u"Library"};
    const char16_t* places[] = {u"Floor 1", u"Floor 1", u"Floor 2",  u"Floor 3",
                                u"Annex",   u"Floor 4", u"Basement", u"Floor 2"};
    const char16_t* pages[] = {u"1,204", u"87", u"15,002", u"640", u"3", u"210", u"48", u"9"};
    for (int i = 0; i < 8; ++i) {
      Add(l, names[i], i, i % 4);
      SetText(l, i, 1, places[i]);
      SetText(l, i, 2, pages[i]);
    }
    return l;
  }
  void Save(const char* name) { EXPECT_TRUE(ui::SavePicture(frame_, mfptest::PlatformPicture(name))); }
};

// The colour of a client point of the list (its picture includes the 2-pixel client edge).
COLORREF At(const plat::Image& img, int x, int y) { return img.at(x + 2, y + 2); }

TEST_F(ListViewRenderTest, AReportShowsTheHeaderTheCellsAndAFullRowSelection) {
  HWND l = Printers(LVS_REPORT, LVS_EX_FULLROWSELECT);
  SetFocus(l);
  SetState(l, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const plat::Image img = ui::Picture(l);
  const RECT row = ItemRect(l, 2), label = ItemRect(l, 2, LVIR_LABEL);
  const int mid = (row.top + row.bottom) / 2;
  // The highlight runs from the label to the last column's end; the icon is left of it.
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), At(img, label.left + 1, row.top + 1));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), At(img, 150 + 120 + 58, row.top + 1));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), At(img, 150 + 120 + 62, mid));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), At(img, label.left + 1, ItemRect(l, 1).top + 1));
  // The header band above the rows.
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), At(img, 100, 5));
  EXPECT_GT(row.top, 14);
  Save("listview-report.png");
}

TEST_F(ListViewRenderTest, IconsStandInRowsWithTheirLabelsBelow) {
  HWND l = Printers(LVS_ICON | LVS_AUTOARRANGE);
  SetFocus(l);
  SetState(l, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const plat::Image img = ui::Picture(l);
  const RECT icon = ItemRect(l, 1, LVIR_ICON), label = ItemRect(l, 1, LVIR_LABEL);
  EXPECT_EQ(32, icon.right - icon.left);
  EXPECT_GE(label.top, icon.bottom);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), At(img, label.left + 1, label.top + 1));
  // A selected icon is drawn blended with the highlight: its white page is no longer white.
  EXPECT_NE(GetSysColor(COLOR_WINDOW), At(img, (icon.left + icon.right) / 2, icon.bottom - 6));
  const RECT other = ItemRect(l, 0, LVIR_ICON);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), At(img, (other.left + other.right) / 2, other.bottom - 6));
  Save("listview-icon.png");
}

TEST_F(ListViewRenderTest, SmallIconsShowTheSelectionInButtonFaceWithoutTheFocus) {
  HWND l = Printers(LVS_SMALLICON | LVS_AUTOARRANGE);
  SetState(l, 3, LVIS_SELECTED, LVIS_SELECTED);
  const plat::Image img = ui::Picture(l);
  const RECT r0 = ItemRect(l, 0), r1 = ItemRect(l, 1), label = ItemRect(l, 3, LVIR_LABEL);
  EXPECT_EQ(r0.top, r1.top);  // side by side
  EXPECT_GT(r1.left, r0.left);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), At(img, label.left + 1, label.top + 1));
  Save("listview-smallicon.png");
}

TEST_F(ListViewRenderTest, AListFillsColumnsTopToBottom) {
  HWND l = Printers(LVS_LIST);
  SetWindowPos(l, nullptr, 0, 0, 390, 100, SWP_NOMOVE | SWP_NOZORDER);
  SetFocus(l);
  SetState(l, 5, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const plat::Image img = ui::Picture(l);
  const RECT r0 = ItemRect(l, 0), r5 = ItemRect(l, 5), label = ItemRect(l, 5, LVIR_LABEL);
  EXPECT_EQ(r0.top, r5.top);  // five rows to a column
  EXPECT_EQ(static_cast<int>(SendMessageW(l, LVM_GETCOLUMNWIDTH, 0, 0)), r5.left - r0.left);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), At(img, label.left + 1, label.top + 1));
  Save("listview-list.png");
}

TEST_F(ListViewRenderTest, CheckBoxesGridLinesAndAHeaderImageOnTheRight) {
  HWND l = Printers(LVS_REPORT, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  SetState(l, 1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  SetState(l, 4, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  // The sort arrow of the first column: an image of the header's list, right of the title.
  HWND header = reinterpret_cast<HWND>(SendMessageW(l, LVM_GETHEADER, 0, 0));
  HIMAGELIST arrows = Pictures(12, 1);
  SendMessageW(header, HDM_SETIMAGELIST, HDSIL_NORMAL, reinterpret_cast<LPARAM>(arrows));
  HDITEMW hd{};
  hd.mask = HDI_FORMAT | HDI_IMAGE;
  hd.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  SendMessageW(header, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&hd));
  const plat::Image img = ui::Picture(l);
  // A ticked box shows ink inside it, an unticked one none.
  auto ink_in_box = [&](int i) {
    const RECT b = ItemRect(l, i);
    int n = 0;
    for (int y = b.top + 4; y < b.bottom - 4; ++y)
      for (int x = b.left + 3; x < b.left + 12; ++x) n += At(img, x, y) == GetSysColor(COLOR_WINDOWTEXT);
    return n;
  };
  EXPECT_GT(ink_in_box(1), 6);
  EXPECT_EQ(0, ink_in_box(2));
  // Grid lines under each row.
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), At(img, 250, ItemRect(l, 2).bottom - 1));
  Save("listview-report-checkboxes.png");
  ImageList_Destroy(arrows);
}

TEST_F(ListViewRenderTest, ATiledPictureShowsBehindTransparentText) {
  // A 16x16 picture in two colours, as a file named by its path.
  mfptest::WriteBmp(Host("drive_c/tile.bmp"), 16, 16,
                    [](int, int y) { return y < 8 ? RGB(210, 225, 255) : RGB(255, 255, 255); });
  HWND l = Printers(LVS_REPORT, LVS_EX_FULLROWSELECT);
  SendMessageW(l, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
  LVBKIMAGEW bi{};
  bi.ulFlags = LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE;
  bi.pszImage = const_cast<LPWSTR>(u"C:\\tile.bmp");
  ASSERT_TRUE(SendMessageW(l, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&bi)));
  WCHAR url[64] = {};
  LVBKIMAGEW back{};
  back.pszImage = url;
  back.cchImageMax = 64;
  ASSERT_TRUE(SendMessageW(l, LVM_GETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&back)));
  EXPECT_EQ(std::u16string(u"C:\\tile.bmp"), std::u16string(url));
  EXPECT_EQ(LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE, back.ulFlags);
  const plat::Image img = ui::Picture(l);
  // Tiles from the top left, also behind the rows, whose text has no ground of its own.
  auto tile = [](int y) { return y % 16 < 8 ? RGB(210, 225, 255) : RGB(255, 255, 255); };
  EXPECT_EQ(tile(32), At(img, 345, 32));
  EXPECT_EQ(tile(40), At(img, 345, 40));
  EXPECT_EQ(tile(194), At(img, 345, 194));
  const RECT row = ItemRect(l, 6);
  EXPECT_EQ(tile(row.top + 1), At(img, 265, row.top + 1));
  EXPECT_EQ(tile(row.top + 9), At(img, 265, row.top + 9));
  bi.pszImage = const_cast<LPWSTR>(u"C:\\missing.bmp");
  EXPECT_FALSE(SendMessageW(l, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&bi)));
  Save("listview-background.png");
}

}  // namespace
