// The device sheet's tabs and the Drawer Settings dialog as pictures, for a person to look at
// (the folder is printed); the substitution table draws its rows, the chosen one highlighted.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "device_fixture.h"
#include "pages_fixture.h"
#include "plat/testing/render.h"

namespace devtest {
namespace {

std::filesystem::path PictureFolder() { return mfptest::PictureDir("pages/device"); }

// Pixels of the colour inside `r` (coordinates of the picture).
int CountColour(const plat::Image& img, RECT r, COLORREF colour) {
  int n = 0;
  for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(img.height, r.bottom); ++y)
    for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(img.width, r.right); ++x) n += img.at(x, y) == colour;
  return n;
}

using DevicePictures = DeviceSheetTest;

TEST_F(DevicePictures, TabsAndTheDrawerDialog) {
  const pagestest::RealPanels panels;
  mfptest::PrinterBuilder b = Printer();
  // One face and its printer font, so the tab has a row of its own besides whatever else it lists.
  b.Data(u"FontSubAll", REG_MULTI_SZ, MultiString({u"Foo", u"Courier"}));
  Install(b);
  const std::filesystem::path dir = PictureFolder();
  plat::Image fonts;
  RECT chosen{}, other{};
  Run(
      [&](ui::SheetDriver& d) {
        UIContext* c = ContextOf(d);
        ui::DialogDriver t = Tab(c, 6);
        // Row 0 is selected before rendering, so the picture holds one highlighted row and one
        // plain row to compare.
        t.Choose(18454, 0);
        HWND table = t.Control(18454);
        SendMessageW(table, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&chosen));
        SendMessageW(table, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&other));
        // The item rectangles are relative to the list box. Each RECT is passed as two POINTs to
        // move both corners into the tab's coordinates, which the picture uses.
        MapWindowPoints(table, t.hwnd(), reinterpret_cast<POINT*>(&chosen), 2);
        MapWindowPoints(table, t.hwnd(), reinterpret_cast<POINT*>(&other), 2);
        // This copy stays in memory for the pixel checks after the run; the next call writes the
        // file for a person.
        EXPECT_TRUE(plat::RenderWindow(t.hwnd(), &fonts));
        EXPECT_EQ(ERROR_SUCCESS, plat::RenderWindowToPng(t.hwnd(), dir / "fonts-108.png"));
        d.ChoosePage(u"Configuration");
        ui::DialogDriver conf = Tab(c, 7);
        EXPECT_EQ(ERROR_SUCCESS, plat::RenderWindowToPng(conf.hwnd(), dir / "configuration-109.png"));
        // The click opens dialog 155, which the expectation in Run's second callback pictures and
        // cancels.
        conf.Click(2138);
        d.Cancel();
      },
      [&](ui::Session& s) {
        s.ExpectDialog(155, [&](ui::DialogDriver& dlg) {
          EXPECT_EQ(ERROR_SUCCESS, plat::RenderWindowToPng(dlg.hwnd(), dir / "drawer-settings-155.png"));
          dlg.Cancel();
        });
      });
  std::cout << "pictures of the device sheet: " << dir.string() << "\n";
  for (const char* name : {"fonts-108.png", "configuration-109.png", "drawer-settings-155.png"})
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  // With an empty picture each count would be 0, and the check for no highlight in the other row
  // would pass without proving anything.
  ASSERT_GT(fonts.width, 0);
  EXPECT_GT(CountColour(fonts, chosen, GetSysColor(COLOR_HIGHLIGHT)), 0);
  EXPECT_EQ(0, CountColour(fonts, other, GetSysColor(COLOR_HIGHLIGHT)));
  // The unselected row must still show text, so a row that was not drawn at all cannot pass as
  // "not highlighted".
  EXPECT_GT(CountColour(fonts, other, GetSysColor(COLOR_WINDOWTEXT)), 0) << "the row's texts";
}

}  // namespace
}  // namespace devtest
