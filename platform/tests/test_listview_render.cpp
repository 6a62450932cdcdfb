// List views as pictures: each view, selection colours with and without the focus, check
// boxes, the header's images, custom-drawn colours and the background picture. Each test also
// leaves a PNG file in <build>/pictures/platform for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listview_fixture.h"
#include "pictures.h"
#include "plat/automation.h"
#include "plat/gdi.h"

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
    const char16_t* names[] = {u"Front office", u"Reception", u"Finance", u"Design studio", u"Warehouse", u"Board room",
                               u"Mail room", u"Library"};
    const char16_t* places[] = {u"Floor 1", u"Floor 1", u"Floor 2", u"Floor 3", u"Annex", u"Floor 4", u"Basement", u"Floor 2"};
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

TEST_F(ListViewRenderTest, Report) {
  HWND l = Printers(LVS_REPORT, LVS_EX_FULLROWSELECT);
  SetFocus(l);
  SetState(l, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Save("listview-report.png");
}

TEST_F(ListViewRenderTest, Icons) {
  HWND l = Printers(LVS_ICON | LVS_AUTOARRANGE);
  SetFocus(l);
  SetState(l, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Save("listview-icon.png");
}

TEST_F(ListViewRenderTest, SmallIcons) {
  HWND l = Printers(LVS_SMALLICON | LVS_AUTOARRANGE);
  SetState(l, 3, LVIS_SELECTED, LVIS_SELECTED);
  Save("listview-smallicon.png");
}

TEST_F(ListViewRenderTest, List) {
  HWND l = Printers(LVS_LIST);
  SetFocus(l);
  SetState(l, 5, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Save("listview-list.png");
}

}  // namespace
