// Character widths and glyph metrics over the packaged fonts, and the stretching mode a DC keeps.
#include <gtest/gtest.h>

#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "win/errhandlingapi.h"
#include "win/wingdi.h"

namespace {

// Each FIXED entry is {fraction, whole}, so {0, 1} is 1.0 and the diagonal of ones leaves glyphs
// unscaled.
constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Each test gets a bitmap context with a 24-pixel Arial selected; the context's first font is kept
// in old_ so that TearDown can take the test's font out before deleting it.
class Glyphs : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    dc_ = plat::CreateBitmapDC(10, 10, &bitmap_);
    // A negative height asks for the character height, without internal leading, rather than the
    // cell height.
    font_ = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial");
    old_ = SelectObject(dc_, font_);
  }
  void TearDown() override {
    // The advance is not tied to a context, so it would carry over into later tests if it were not
    // reset here.
    plat::SetTestFontAdvance(0);
    SelectObject(dc_, old_);
    DeleteObject(font_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
    TestRoot::TearDown();
  }
  // Measures one UTF-16 unit as text layout does, giving the other width calls something
  // independent to agree with. A failed measurement leaves the zeroed size, so it reads as 0.
  int Extent(char16_t c) {
    SIZE s{};
    GetTextExtentPoint32W(dc_, &c, 1, &s);
    return s.cx;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(Glyphs, CharWidthsAreTheAdvancesTextIsLaidOutWith) {
  int w[3] = {};
  // The range includes both ends: i to k fills three entries, in character order.
  ASSERT_TRUE(GetCharWidthW(dc_, u'i', u'k', w));
  EXPECT_EQ(Extent(u'i'), w[0]);
  EXPECT_EQ(Extent(u'j'), w[1]);
  EXPECT_EQ(Extent(u'k'), w[2]);
  int wide = 0, narrow = 0, ideographic = 0;
  ASSERT_TRUE(GetCharWidth32W(dc_, u'W', u'W', &wide));
  ASSERT_TRUE(GetCharWidthA(dc_, 'i', 'i', &narrow));
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(w[0], narrow);
  ASSERT_TRUE(GetCharWidthW(dc_, 0x3000, 0x3000, &ideographic));  // the ideographic space
  EXPECT_EQ(Extent(0x3000), ideographic);

  SetLastError(0);
  // A range whose last character comes before its first is refused.
  EXPECT_FALSE(GetCharWidthW(dc_, u'k', u'i', w));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // The ANSI call takes single-byte codes, so a range reaching 0x100 fails even though it starts
  // at a valid code.
  EXPECT_FALSE(GetCharWidthA(dc_, 0xF0, 0x100, w));
  EXPECT_FALSE(GetCharWidthW(dc_, u'a', u'a', nullptr));
  EXPECT_FALSE(GetCharWidthW(reinterpret_cast<HDC>(0x1234), u'a', u'a', w));
}

TEST_F(Glyphs, GlyphMetricsGiveTheBlackBoxAndItsOrigin) {
  GLYPHMETRICS w{}, dot{}, space{};
  // GGO_METRICS needs no buffer and returns 0 on success; failure is GDI_ERROR, so 0 must not be
  // read as an error.
  ASSERT_EQ(0u, GetGlyphOutlineW(dc_, u'W', GGO_METRICS, &w, 0, nullptr, &kIdentity));
  ASSERT_EQ(0u, GetGlyphOutlineW(dc_, u'.', GGO_METRICS, &dot, 0, nullptr, &kIdentity));
  ASSERT_EQ(0u, GetGlyphOutlineW(dc_, u' ', GGO_METRICS, &space, 0, nullptr, &kIdentity));
  EXPECT_EQ(Extent(u'W'), w.gmCellIncX);
  EXPECT_EQ(0, w.gmCellIncY);
  EXPECT_GT(w.gmBlackBoxX, dot.gmBlackBoxX);
  EXPECT_GT(w.gmBlackBoxY, dot.gmBlackBoxY);
  // Origin plus box width is the right edge of the ink, which may pass the advance by one pixel at
  // most.
  EXPECT_LE(static_cast<int>(w.gmBlackBoxX) + w.gmptGlyphOrigin.x, w.gmCellIncX + 1);
  EXPECT_GT(w.gmptGlyphOrigin.y, dot.gmptGlyphOrigin.y);  // the top of a capital is higher than a dot's
  // A glyph without ink reports a 1 by 1 box, not an empty one, while its advance stays that of
  // the space.
  EXPECT_EQ(1u, space.gmBlackBoxX);
  EXPECT_EQ(1u, space.gmBlackBoxY);
  EXPECT_EQ(Extent(u' '), space.gmCellIncX);
}

TEST_F(Glyphs, GlyphIndicesReachTheSameGlyphs) {
  // Glyph 0 is the face's missing-glyph box; an index past the face's glyphs fails.
  GLYPHMETRICS notdef{};
  EXPECT_EQ(0u, GetGlyphOutlineW(dc_, 0, GGO_METRICS | GGO_GLYPH_INDEX, &notdef, 0, nullptr, &kIdentity));
  // Wider than the 1-pixel box of a blank glyph, so something is really drawn for index 0.
  EXPECT_GT(notdef.gmBlackBoxX, 1u);
  GLYPHMETRICS none{};
  EXPECT_EQ(GDI_ERROR, GetGlyphOutlineW(dc_, 0xFFFF, GGO_METRICS | GGO_GLYPH_INDEX, &none, 0, nullptr, &kIdentity));
}

TEST_F(Glyphs, OnlyMetricsWithTheIdentityTransformAreGiven) {
  GLYPHMETRICS gm{};
  // Scales by 2.0 in both directions: a well-formed matrix, but not the identity.
  const MAT2 twice = {{0, 2}, {0, 0}, {0, 0}, {0, 2}};
  SetLastError(0);
  EXPECT_EQ(GDI_ERROR, GetGlyphOutlineW(dc_, u'A', GGO_METRICS, &gm, 0, nullptr, &twice));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  // The identity matrix does not help here: outline data is refused whatever the transform.
  EXPECT_EQ(GDI_ERROR, GetGlyphOutlineW(dc_, u'A', GGO_NATIVE, &gm, 0, nullptr, &kIdentity));
  SetLastError(0);
  // A missing matrix is reported as a bad parameter, unlike the unsupported one above.
  EXPECT_EQ(GDI_ERROR, GetGlyphOutlineW(dc_, u'A', GGO_METRICS, &gm, 0, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(Glyphs, TheTestFontIsABoxOfItsFixedWidth) {
  // From here on widths come from the test font, although Arial is still selected in the context.
  plat::SetTestFontAdvance(9);
  int w = 0;
  ASSERT_TRUE(GetCharWidthW(dc_, u'i', u'i', &w));
  EXPECT_EQ(9, w);
  GLYPHMETRICS gm{};
  ASSERT_EQ(0u, GetGlyphOutlineW(dc_, u'i', GGO_METRICS, &gm, 0, nullptr, &kIdentity));
  // The box fills the whole advance, with no bearing at either side.
  EXPECT_EQ(9u, gm.gmBlackBoxX);
  EXPECT_EQ(9, gm.gmCellIncX);
}

TEST_F(Glyphs, StretchModeIsKeptPerContextAndBySaveDC) {
  EXPECT_EQ(BLACKONWHITE, GetStretchBltMode(dc_));
  EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(dc_, HALFTONE));
  const int saved = SaveDC(dc_);
  // The return value is the mode being replaced, which shows that SaveDC itself left HALFTONE in
  // force.
  EXPECT_EQ(HALFTONE, SetStretchBltMode(dc_, COLORONCOLOR));
  RestoreDC(dc_, saved);
  EXPECT_EQ(HALFTONE, GetStretchBltMode(dc_));
  SetLastError(0);
  // The defined modes are 1 to 4, so 5 is the first value past them.
  EXPECT_EQ(0, SetStretchBltMode(dc_, 5));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(HALFTONE, GetStretchBltMode(dc_));
  EXPECT_EQ(0, SetStretchBltMode(reinterpret_cast<HDC>(0x1234), HALFTONE));
}

}  // namespace
