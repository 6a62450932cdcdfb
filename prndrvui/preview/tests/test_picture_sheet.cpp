// The composed preview in the real document sheet, with the resource library's pictures: the
// Basic tab's pane shows each layer as its bitmap where opaque and what lies below where its
// ground is, copied to the picture control; an unchanged repaint loads nothing and copies once,
// an erase composes anew; the paper-source pane draws the device shifted by 60 rows with the
// trays' marks and labels. The panes are saved as pictures.
#include <vector>

#include "preview_sheet_fixture.h"
#include "picture_fixture.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "prnpages/frame.h"
#include "prnpages/register.h"
#include "prnpreview/picture_draw.h"
#include "prnpreview/preview_window.h"
#include "prnpreview/register.h"

using namespace pagestest;

namespace {

using picturetest::Bitmap;
using picturetest::PreviewPicture;

class PictureSheet : public previewtest::PreviewSheetTest {
 protected:
  void SetUp() override {
    previewtest::PreviewSheetTest::SetUp();
    PreviewPictureCounters() = {};
  }
  void TearDown() override {
    PreviewPictureCounters() = {};
    previewtest::PreviewSheetTest::TearDown();
  }
  static CPageFrameTab* Basic(UIContext* c) { return dynamic_cast<CPageFrameTab*>(PageTabOf(c, 0)); }

  // `ground` with the drawn bitmaps laid over it in their order, each showing its own pixels
  // where they differ from its corner's colour, from row `shift` of the bitmap on.
  static void LayOver(plat::Image& ground, HMODULE m, const std::vector<int>& drawn, int shift) {
    for (int id : drawn) {
      const plat::Image b = Bitmap(m, id);
      const COLORREF corner = b.at(0, 0);
      for (int y = 0; y + shift < b.height && y < ground.height; ++y)
        for (int x = 0; x < b.width && x < ground.width; ++x)
          if (b.at(x, y + shift) != corner)
            ground.pixels[static_cast<size_t>(y) * ground.width + x] = b.at(x, y + shift);
    }
  }
  static plat::Image Memory(CPdPrevWindowDlg* pane) {
    plat::Image i;
    plat::ReadBitmap(static_cast<HBITMAP>(pane->memoryBitmap->GetSafeHandle()), &i);
    return i;
  }
  static void Repaint(CPdPrevWindowDlg* pane, bool erase) {
    InvalidateRect(pane->GetSafeHwnd(), nullptr, erase);
    UpdateWindow(pane->GetSafeHwnd());
  }
};

TEST_F(PictureSheet, BasicPaneShowsTheLayersOverTheBackgroundAndCopiesThemOnce) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Basic");
    CPdPrevWindowDlg* pane = dynamic_cast<CPdPrevWindowDlg*>(Basic(c)->PreviewPane());
    ASSERT_NE(nullptr, pane);
    ASSERT_EQ(kPictureTableSize, static_cast<int>(pane->pictureTable.Entries().size()));
    // Portrait, two up, staple upper left, private print, on the original size.
    pane->SetLayout({0x1 | 0x4 | 0x1000 | 0x20, 0x1 | 0x40, 0});
    pane->SetPaperSizes(4001, kSameAsOriginalPaper);
    std::vector<int> drawn;
    PreviewPictureCounters().drawn = &drawn;
    Repaint(pane, true);
    PreviewPictureCounters().drawn = nullptr;
    EXPECT_EQ(u"IDB_G_PORTRAIT_2PAGES_LEFT_TO_RIGHT", pane->lastNameSet[kLayoutSlot]);
    EXPECT_EQ(u"IDB_LANDSCAPE_STAPLE_UPPER_LEFT", pane->lastNameSet[kStapleSlot]);
    EXPECT_EQ(u"IDB_PRIVATE_PRINT", pane->lastNameSet[kPrintModeSlot]);
    EXPECT_EQ(u"Release at Copier Panel", pane->lastNameSet[kPrintModeTextSlot]);
    const PictureTable& t = pane->pictureTable;
    // The layers, then the reduce arrow (the bare Basic tab has no scale field: 0 %).
    const std::vector<int> layers = {
        t.Find(u"IDB_G_PORTRAIT_2PAGES_LEFT_TO_RIGHT"), t.Find(u"IDB_LANDSCAPE_COPYHANDLING_SORT"),
        t.Find(u"IDB_LANDSCAPE_STAPLE_UPPER_LEFT"), t.Find(u"IDB_PRIVATE_PRINT"), kReducePicture};
    EXPECT_EQ(layers, drawn);

    // Above the labels and the print-mode text, the memory picture is the background picture
    // (copied at 1, 1) with the layers laid over it.
    const plat::Image memory = Memory(pane);
    plat::Image expected = memory;
    const plat::Image background = Bitmap(c->ResourceLibrary, kBackgroundPicture);
    for (int y = 1; y < expected.height; ++y)
      for (int x = 1; x < expected.width; ++x)
        if (x - 1 < background.width && y - 1 < background.height)
          expected.pixels[static_cast<size_t>(y) * expected.width + x] = background.at(x - 1, y - 1);
    LayOver(expected, c->ResourceLibrary, drawn, 0);
    const int top_of_text = 170;
    for (int y = 1; y < top_of_text; ++y)
      for (int x = 1; x < memory.width; ++x) ASSERT_EQ(expected.at(x, y), memory.at(x, y)) << x << "," << y;

    // On screen the picture control shows the memory picture inside its etched edge.
    plat::Image shown;
    ASSERT_TRUE(plat::RenderWindow(pane->GetSafeHwnd(), &shown));
    const plat::Image after = Memory(pane);
    for (int y = 2; y < after.height - 2; ++y)
      for (int x = 2; x < after.width - 2; ++x) ASSERT_EQ(after.at(x, y), shown.at(x, y)) << x << "," << y;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::WritePng(shown, PreviewPicture("basic-pane.png")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              plat::RenderWindowToPng(Basic(c)->GetSafeHwnd(), PreviewPicture("basic-tab.png")));

    // A repaint without erasing: no bitmap loaded, one copy. An erase composes anew.
    PreviewPictureCounters() = {};
    Repaint(pane, false);
    EXPECT_EQ(0, PreviewPictureCounters().bitmap_loads);
    EXPECT_EQ(0, PreviewPictureCounters().compositions);
    EXPECT_EQ(1, PreviewPictureCounters().screen_copies);
    Repaint(pane, true);
    EXPECT_EQ(1, PreviewPictureCounters().compositions);
    EXPECT_GT(PreviewPictureCounters().bitmap_loads, 0);
    d.Cancel();
  });
}

TEST_F(PictureSheet, TextModeCopiesNoPicture) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Basic");
    CPdPrevWindowDlg* pane = dynamic_cast<CPdPrevWindowDlg*>(Basic(c)->PreviewPane());
    ASSERT_NE(nullptr, pane);
    ui::DialogDriver basic(c->TabWindows[0]);
    basic.Click(kShowSummaryCommand);
    UpdateWindow(pane->GetSafeHwnd());
    PreviewPictureCounters() = {};
    Repaint(pane, true);
    EXPECT_EQ(0, PreviewModeFlag());
    EXPECT_EQ(0, PreviewPictureCounters().compositions);
    EXPECT_EQ(0, PreviewPictureCounters().screen_copies);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              plat::RenderWindowToPng(pane->GetSafeHwnd(), PreviewPicture("basic-pane-text.png")));
    basic.Click(kShowPictureCommand);
    UpdateWindow(pane->GetSafeHwnd());
    EXPECT_EQ(1, PreviewModeFlag());
    EXPECT_EQ(1, PreviewPictureCounters().compositions);
    d.Cancel();
  });
  SetPreviewModeFlag(1);
}

TEST_F(PictureSheet, PaperSourcePaneDrawsTheDeviceFromRowSixtyWithItsTrays) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Basic");
    CPdPrevWindowDlg* pane = dynamic_cast<CPdPrevWindowDlg*>(Basic(c)->PaperPathPane());
    ASSERT_NE(nullptr, pane);
    ASSERT_EQ(1, pane->paperSourceMode);
    pane->SetPreviewFlags(0x10 | 0x1000);
    TrayPaperTable trays = EmptyTrayTable();
    trays[0] = {4026, 4038, 1, 1};  // "Letter-R", thick paper, the job's source
    trays[1] = {4027, 0, 0, 1};     // "A4-R"
    pane->SetTrayPapers(trays);
    std::vector<int> drawn;
    PreviewPictureCounters().drawn = &drawn;
    Repaint(pane, true);
    PreviewPictureCounters().drawn = nullptr;
    EXPECT_EQ((std::vector<int>{20451, 20448, 20005, 20456, 108, 113}), drawn);
    const plat::Image memory = Memory(pane);
    plat::Image expected = memory;
    for (auto& p : expected.pixels) p = GetSysColor(COLOR_BTNFACE);
    LayOver(expected, c->ResourceLibrary, drawn, kPaperSourceShift);
    // Left of the labels the pane is the button face with the pictures from their row 60.
    for (int y = 0; y < memory.height; ++y)
      for (int x = 0; x < std::min(kTrayLabelX, memory.width); ++x)
        ASSERT_EQ(expected.at(x, y), memory.at(x, y)) << x << "," << y;
    // Labels from x 79 on the trays' rows.
    if (memory.width > kTrayLabelX + 20) {
      int ink = 0;
      for (int y = TrayLabelY(0, true); y < TrayLabelY(0, true) + 8; ++y)
        for (int x = kTrayLabelX; x < kTrayLabelX + 20; ++x) ink += memory.at(x, y) != expected.at(x, y);
      EXPECT_GT(ink, 0);
    }
    plat::Image shown;
    ASSERT_TRUE(plat::RenderWindow(pane->GetSafeHwnd(), &shown));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::WritePng(shown, PreviewPicture("paper-source-pane.png")));
    d.Cancel();
  });
}

}  // namespace
