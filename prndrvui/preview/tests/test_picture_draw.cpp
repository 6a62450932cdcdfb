// The preview's masked drawing with the resource library's real pictures: each layer equals its
// bitmap where opaque and leaves the picture below where its flood-filled ground is, a ground
// pocket stays opaque, the paper-source shift; the layer order and the skipped recomposition;
// the device picture's sequences and the paper sources' marks and labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "prnpreview/picture_draw.h"
#include "win/libloaderapi.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

constexpr COLORREF kBelowA = RGB(10, 200, 30), kBelowB = RGB(30, 10, 200);

std::filesystem::path PreviewPicture(const std::string& name) {
  const std::filesystem::path dir = mfptest::BuildDir() / "pictures" / "preview";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A memory picture with a checkerboard of two colours no picture uses, so that what a drawing
// leaves shows.
class Memory {
 public:
  Memory(int w, int h) : w_(w), h_(h) {
    dc_ = plat::CreateBitmapDC(w, h, &bitmap_);
    for (int y = 0; y < h; y += 2)
      for (int x = 0; x < w; x += 2) {
        const RECT r{x, y, x + 2, y + 2};
        HBRUSH b = CreateSolidBrush(Below(x, y));
        FillRect(dc_, &r, b);
        DeleteObject(b);
      }
  }
  ~Memory() {
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  static COLORREF Below(int x, int y) { return ((x / 2 + y / 2) % 2) ? kBelowA : kBelowB; }
  plat::Image Pixels() const {
    plat::Image i;
    plat::ReadBitmap(bitmap_, &i);
    return i;
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int w_, h_;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

class PictureDraw : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    prnres_ = LoadLibraryW(mfptest::InstallLibrary("prnres", u"C:\\Driver").c_str());
    own_ = LoadLibraryW(mfptest::InstallLibrary("prnpreview_pictures", u"C:\\Driver").c_str());
    ASSERT_NE(nullptr, prnres_);
    ASSERT_NE(nullptr, own_);
    table_.Build();
    PreviewPictureCounters() = {};
  }
  void TearDown() override {
    PreviewPictureCounters() = {};
    FreeLibrary(own_);
    FreeLibrary(prnres_);
    mfptest::TestRoot::TearDown();
  }
  static plat::Image Bitmap(HMODULE m, int id) {
    plat::Image i;
    HBITMAP b = LoadBitmapW(m, MAKEINTRESOURCEW(id));
    EXPECT_NE(nullptr, b) << id;
    plat::ReadBitmap(b, &i);
    DeleteObject(b);
    return i;
  }
  PictureCanvas Canvas(const Memory& m, bool paper_source = false) const {
    return {prnres_, m.dc(), m.w_, m.h_, paper_source, &table_};
  }
  HMODULE prnres_ = nullptr, own_ = nullptr;
  PictureTable table_;
};

// Where the picture's pixel has the ground colour of its outer ring the memory picture shows
// what was there; everywhere else the picture's own pixel; beyond the picture nothing changed.
TEST_F(PictureDraw, EachLayerEqualsItsBitmapWhereOpaqueAndItsGroundIsTransparent) {
  for (int id : {20008, 20147, 20197, 20329, 20389, 20402, 20451, 20471}) {
    SCOPED_TRACE(id);
    const plat::Image picture = Bitmap(prnres_, id);
    ASSERT_GT(picture.width, 0);
    Memory m(picture.width + 8, picture.height + 8);
    EXPECT_TRUE(DrawMaskedBitmap(prnres_, m.dc(), id, false));
    const plat::Image out = m.Pixels();
    const COLORREF ground = picture.at(0, 0);
    int opaque = 0, clear = 0;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const bool inside = x < picture.width && y < picture.height;
        const bool shows = inside && picture.at(x, y) != ground;
        ASSERT_EQ(shows ? picture.at(x, y) : Memory::Below(x, y), out.at(x, y)) << x << "," << y;
        (shows ? opaque : clear) += inside;
      }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
  }
  EXPECT_EQ(24, PreviewPictureCounters().bitmap_loads);  // three loads a drawing
}

TEST_F(PictureDraw, AGroundPocketNoFloodPointReachesStaysOpaque) {
  const plat::Image pocket = Bitmap(own_, 1), split = Bitmap(own_, 2);
  Memory a(24, 24), b(24, 24);
  EXPECT_TRUE(DrawMaskedBitmap(own_, a.dc(), 1, false));
  EXPECT_TRUE(DrawMaskedBitmap(own_, b.dc(), 2, false));
  const plat::Image pa = a.Pixels(), pb = b.Pixels();
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool ring_or_inside = x >= 4 && x <= 19 && y >= 4 && y <= 19;
      EXPECT_EQ(ring_or_inside ? pocket.at(x, y) : Memory::Below(x, y), pa.at(x, y)) << x << "," << y;
      // Cut in two, both parts of the ground touch an edge and are found.
      const bool bar = x == 6 || x == 7;
      EXPECT_EQ(bar ? split.at(x, y) : Memory::Below(x, y), pb.at(x, y)) << x << "," << y;
    }
  EXPECT_EQ(RGB(0, 0, 255), pa.at(8, 8));  // the pocket keeps the ground's own colour
}

// In the paper-source picture every bitmap shows from its row 60: what the plain drawing puts
// at row y + 60 shows at row y, and the last 60 rows leave the memory picture as it was.
TEST_F(PictureDraw, PaperSourceModeDrawsFromRowSixty) {
  const plat::Image picture = Bitmap(prnres_, kDevicePicture);
  ASSERT_GT(picture.height, 2 * kPaperSourceShift);
  Memory plain(picture.width, picture.height), shifted(picture.width, picture.height);
  ASSERT_TRUE(DrawMaskedBitmap(prnres_, plain.dc(), kDevicePicture, false));
  ASSERT_TRUE(DrawMaskedBitmap(prnres_, shifted.dc(), kDevicePicture, true));
  const plat::Image p = plain.Pixels(), s = shifted.Pixels();
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const bool from_picture = y + kPaperSourceShift < picture.height;
      const COLORREF want = from_picture ? picture.at(x, y + kPaperSourceShift) : Memory::Below(x, y);
      const COLORREF ground = picture.at(0, 0);
      ASSERT_EQ(from_picture && want != ground ? want : Memory::Below(x, y), s.at(x, y)) << x << "," << y;
      if (from_picture && want != ground) {
        ASSERT_EQ(p.at(x, y + kPaperSourceShift), s.at(x, y));
      }
    }
}

TEST_F(PictureDraw, MissingBitmapsAndNamesDrawNothing) {
  Memory m(40, 40);
  EXPECT_FALSE(DrawMaskedBitmap(prnres_, m.dc(), 19999, false));
  const PictureCanvas c = Canvas(m);
  c.DrawByName(u"IDB_PORTRAIT_ENVELOPE");  // only the grey set has envelopes
  c.DrawByName(u"idb_g_portrait");
  const PictureCanvas no_library{nullptr, m.dc(), 40, 40, false, &table_};
  no_library.DrawById(20329);
  const plat::Image out = m.Pixels();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Memory::Below(x, y), out.at(x, y));
  EXPECT_EQ(1, PreviewPictureCounters().bitmap_loads);  // the missing id, tried once
}

PictureNameSet BookletWithEverything() {
  PictureNameSet s;
  s[kBookletSlot] = u"_BOOKLET";
  s[kLayoutSlot] = u"IDB_G_PORTRAIT_BOOKLET";                               // 20360
  s[kBordersSlot] = u"IDB_PORTRAIT_2PAGES_BORDERS";                         // 20161
  s[kFrontCoverSlot] = u"IDB_PORTRAIT_COVER";                               // 20246
  s[kFrontCoverSideSlot] = u"IDB_PORTRAIT_COVER_DUPLEX";                    // 20247
  s[kBackCoverSlot] = u"IDB_PORTRAIT_BACK_COVER_OPEN_TO_LEFT";              // 20229
  s[kInsertSlot] = u"IDB_PORTRAIT_INSERT_PAGES";                            // 20268
  s[kInterleaveSlot] = u"IDB_PORTRAIT_INTERLEAVE";                          // 20274
  s[kInsertBaseSlot] = u"IDB_PORTRAIT_BASE_INSERT_PAGES_INTERLEAVE_PAGES";  // 20241
  s[kWatermarkSlot] = u"IDB_PORTRAIT_BOOKLET_WATERMARK";                    // 20372
  s[kOverlaySlot] = u"IDB_OVERLAY";                                         // 20143
  s[kCopyHandlingSlot] = u"IDB_PORTRAIT_COPYHANDLING_SORT";                 // 20245
  s[kStapleSlot] = u"IDB_PORTRAIT_STAPLE_DOWN_THE_CENTER";                  // 20275
  s[kPunchSlot] = u"IDB_PORTRAIT_HOLE_PUNCH_CENTER_TOP";                    // 20266
  s[kPrintModeSlot] = u"IDB_PRIVATE_PRINT";                                 // 20280
  s[kPrintModeTextSlot] = u"Release at Copier Panel";
  return s;
}

TEST_F(PictureDraw, LayersInTheirOrderComposedOnlyWhenTheNamesChange) {
  Memory m(166, 238);
  const PictureCanvas c = Canvas(m);
  auto id = [&](std::size_t slot, const PictureNameSet& s) { return table_.Find(s[slot]); };
  std::vector<int> drawn;
  std::vector<std::u16string> texts;
  PreviewPictureCounters().drawn = &drawn;
  LayerHooks hooks;
  hooks.print_mode_text = [&](const std::u16string& t) { texts.push_back(t); };

  PictureNameSet last;
  const PictureNameSet set = BookletWithEverything();
  ASSERT_TRUE(DrawPictureLayers(c, set, last, hooks));
  // The inserted sheets over their base, then the interleaved ones over it again; the layout,
  // the borders, the overlay mark and the watermark; the booklet's cover (its side picture)
  // under the layout, the overlay and the watermark drawn again; the back cover, copy
  // handling, staple, punch and print mode; the print-mode text last.
  const std::vector<int> expected = {id(kInsertBaseSlot, set), id(kInsertSlot, set),       id(kInsertBaseSlot, set),
                                     id(kInterleaveSlot, set), id(kLayoutSlot, set),       id(kBordersSlot, set),
                                     id(kOverlaySlot, set),    id(kWatermarkSlot, set),    id(kFrontCoverSideSlot, set),
                                     id(kLayoutSlot, set),     id(kOverlaySlot, set),      id(kWatermarkSlot, set),
                                     id(kBackCoverSlot, set),  id(kCopyHandlingSlot, set), id(kStapleSlot, set),
                                     id(kPunchSlot, set),      id(kPrintModeSlot, set)};
  for (int i : expected) ASSERT_NE(0, i);
  EXPECT_EQ(expected, drawn);
  EXPECT_EQ(std::vector<std::u16string>{u"Release at Copier Panel"}, texts);
  EXPECT_TRUE(last.SameAs(set));
  EXPECT_EQ(1, PreviewPictureCounters().compositions);
  EXPECT_EQ(3 * static_cast<long>(expected.size()) + 1, PreviewPictureCounters().bitmap_loads);  // and the ground
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::WriteBitmapPng(m.bitmap(), PreviewPicture("layers.png")));

  // The same names again: nothing loaded, nothing drawn.
  drawn.clear();
  EXPECT_FALSE(DrawPictureLayers(c, BookletWithEverything(), last, hooks));
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(1, PreviewPictureCounters().compositions);
  // Only the print-mode text, or only the cover's side, differs: composed anew.
  for (std::size_t slot : {kPrintModeTextSlot, kFrontCoverSideSlot, kOverlaySlot}) {
    PictureNameSet changed = BookletWithEverything();
    changed[slot] = slot == kOverlaySlot ? u"" : u"IDB_PORTRAIT_COVER_SINGLE";
    EXPECT_TRUE(DrawPictureLayers(c, changed, last, hooks)) << slot;
    EXPECT_TRUE(DrawPictureLayers(c, BookletWithEverything(), last, hooks)) << slot;
  }
  // A cleared last set (the window moved or its ground erased) composes again.
  last.ClearPictures();
  EXPECT_TRUE(DrawPictureLayers(c, set, last, hooks));
  PreviewPictureCounters().drawn = nullptr;
}

TEST_F(PictureDraw, ACoverWithoutBookletLiesOverTheLayout) {
  Memory m(166, 238);
  std::vector<int> drawn;
  PreviewPictureCounters().drawn = &drawn;
  PictureNameSet s, last;
  s[kLayoutSlot] = u"IDB_G_PORTRAIT";
  s[kFrontCoverSlot] = u"IDB_PORTRAIT_COVER_OPEN_TO_LEFT";
  s[kFrontCoverSideSlot] = u"IDB_PORTRAIT_COVER_OPEN_TO_LEFT_SINGLE";
  s[kWatermarkSlot] = u"IDB_WATERMARK";
  s[kPrintModeSlot] = u"IDB_SAVE_TO_BOX";
  s[kStapleSlot] = u"IDB_NOT_A_PICTURE";  // not listed: skipped
  DrawPictureLayers(Canvas(m), s, last);
  const std::vector<int> expected = {20329, 20289, table_.Find(s[kFrontCoverSlot]), table_.Find(s[kFrontCoverSideSlot]),
                                     20286};
  EXPECT_EQ(expected, drawn);
  PreviewPictureCounters().drawn = nullptr;
}

TEST_F(PictureDraw, DevicePictureSequencesForTheOptionBits) {
  const struct {
    uint32_t bits;
    std::vector<int> ids;
  } cases[] = {
      {0x10 | 0x400, {20451, 20448}},
      {0x02 | 0x1000 | 0x100000, {20451, 20449, 20004, 20456}},
      {0x01 | 0x1000, {20451, 20448, 20005, 20456}},
      {0x01 | 0x1000 | 0x8000000, {20451, 20448, 20005, 20456, 20469}},
      {0x04 | 0x800, {20451, 20449, 20007, 20456}},
      {0x2000, {20451, 20452, 20456}},
      {0x8000, {20451, 20457}},
      {0x200, {20451, 20458}},
      {0x800 | 0x2000 | 0x200, {20451, 20007, 20456}},  // the first finisher wins
      {0x400 | 0x800 | 0x8000000, {20451, 20469}},
      {0x4000, {20451}},  // type A has no picture
  };
  for (bool paper_source : {false, true})
    for (const auto& c : cases) {
      Memory m(200, 250);
      std::vector<int> drawn;
      PreviewPictureCounters().drawn = &drawn;
      DrawDevicePicture(Canvas(m, paper_source), c.bits);
      EXPECT_EQ(c.ids, drawn) << std::hex << c.bits;
      // The ground: the background picture, or the button face in the paper-source picture.
      EXPECT_EQ(paper_source ? GetSysColor(COLOR_BTNFACE) : RGB(200, 200, 200), m.Pixels().at(1, 1));
    }
  PreviewPictureCounters().drawn = nullptr;
}

TEST_F(PictureDraw, TrayMarksPapersAndLabelsAtX79) {
  plat::SetTestFontAdvance(6);
  HFONT font = CreateFontW(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Test");
  TrayPaper trays[kTrayCount] = {};
  trays[0] = {4026, kThickPaper, true, true};      // "Letter-R": LT-R
  trays[1] = {4027, kRecycledPaper, false, true};  // "A4-R"
  trays[2] = {4027, 4039, true, false};            // not present: nothing
  trays[4] = {4029, 0, false, true};               // "Auto", the large-capacity feeder
  trays[5] = {0, 0, true, true};                   // the bypass tray
  for (bool paper_source : {true, false}) {
    SCOPED_TRACE(paper_source);
    Memory m(200, 250);
    std::vector<int> drawn;
    PreviewPictureCounters().drawn = &drawn;
    DrawTrayPapers(Canvas(m, paper_source), trays, prnres_, font);
    const std::vector<int> expected = paper_source ? std::vector<int>{108, 113, 104, 112} : std::vector<int>{113, 104};
    EXPECT_EQ(expected, drawn);
    const plat::Image out = m.Pixels();
    // The labels: solid test glyphs from x 79, a 6-pixel cell a character, on their rows.
    const struct {
      int tray;
      int chars;
    } labels[] = {{0, 4}, {1, 4}, {4, 4}};
    for (const auto& l : labels) {
      const int y = TrayLabelY(l.tray, paper_source) + 2;
      EXPECT_EQ(Memory::Below(78, y), out.at(78, y)) << l.tray;
      EXPECT_NE(Memory::Below(79, y), out.at(79, y)) << l.tray;
      EXPECT_NE(Memory::Below(79 + 6 * l.chars - 2, y), out.at(79 + 6 * l.chars - 2, y)) << l.tray;
    }
    EXPECT_EQ(paper_source ? 65 : 125, TrayLabelY(0, paper_source));
    EXPECT_EQ(paper_source ? 95 : 155, TrayLabelY(4, paper_source));
  }
  PreviewPictureCounters().drawn = nullptr;
  DeleteObject(font);
  plat::SetTestFontAdvance(0);
}

TEST_F(PictureDraw, PaperLabelsZoomScaleArrowAndTabPaper) {
  plat::SetTestFontAdvance(6);
  HFONT font = CreateFontW(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Test");
  PictureNameSet last;
  last[kPrefixSlot] = u"IDB_";
  last[kOrientationSlot] = u"PORTRAIT";
  const LabelPlaces places{{22, 177, 76, 193}, {91, 177, 160, 193}, 164};
  const struct {
    int print;
    const char16_t* scale;  // null: no Basic tab
    std::vector<int> ids;
  } cases[] = {
      {4001, u"100", {kZoomPicture}},
      {4001, u"150%", {kZoomPicture, kEnlargePicture}},
      {4001, u"99", {kZoomPicture, kReducePicture}},
      {4001, u"", {kZoomPicture, kReducePicture}},
      {4001, u"x150", {kZoomPicture, kReducePicture}},
      {4001, nullptr, {kZoomPicture}},
      {kSameAsOriginalPaper, u"150", {kEnlargePicture}},
      {kA4TabPaper, u"100", {kZoomPicture, 20373}},
      {kLetterTabPaper, u"100", {kZoomPicture, 20373}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.print);
    Memory m(166, 238);
    std::vector<int> drawn;
    PreviewPictureCounters().drawn = &drawn;
    const std::u16string scale = c.scale ? c.scale : u"";
    DrawPaperLabels(Canvas(m), font, 4025, c.print, places, c.scale ? &scale : nullptr, last);
    EXPECT_EQ(c.ids, drawn);
    const plat::Image out = m.Pixels();
    // "(12 x 18'')" shows as "12 x 18''" from x 22; the print paper's label from x 91 only
    // beside a zoom mark.
    EXPECT_NE(Memory::Below(23, 180), out.at(23, 180));
    EXPECT_EQ(c.print != kSameAsOriginalPaper, out.at(92, 180) != Memory::Below(92, 180));
    PreviewPictureCounters().drawn = nullptr;
  }
  // "Custom Paper Size" is cut at the label's right edge (76), or 2 inside the picture's right
  // edge when the print paper is the original size.
  for (int print : {4001, kSameAsOriginalPaper}) {
    Memory m(166, 238);
    DrawPaperLabels(Canvas(m), font, 4023, print, places, nullptr, last);
    const plat::Image out = m.Pixels();
    EXPECT_NE(Memory::Below(73, 180), out.at(73, 180));
    EXPECT_EQ(print == kSameAsOriginalPaper, out.at(78, 180) != Memory::Below(78, 180)) << print;
  }
  // The same orientation slot empty: the joined name is not listed, nothing drawn.
  Memory m(166, 238);
  std::vector<int> drawn;
  PreviewPictureCounters().drawn = &drawn;
  last[kOrientationSlot].clear();
  const std::u16string hundred = u"100";
  DrawPaperLabels(Canvas(m), font, 4025, kA4TabPaper, places, &hundred, last);
  EXPECT_EQ(std::vector<int>{kZoomPicture}, drawn);
  PreviewPictureCounters().drawn = nullptr;
  DeleteObject(font);
  plat::SetTestFontAdvance(0);
}

}  // namespace
