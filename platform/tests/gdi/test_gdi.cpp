/*
 * Exercises the drawing API on bitmaps in memory and compares pixels, return values and last
 * errors with figures worked out by hand. Tests take contexts and objects from one fixture, which
 * records the handles and frees them afterwards, contexts before the objects selected into them.
 * Text tests can fix the advance of a glyph, so that widths become plain multiples. Later tests
 * change machine-wide settings, such as the font list and the display, and start a child process
 * to show that it sees them too. Parameter tables drive the raster operations and the text
 * measuring.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "gdi/drawing.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"
#include "win/wingdi.h"

namespace {

// A COLORREF keeps red in its low byte, so kRed is 0x0000FF here, while the same colour in a
// 32-bit DIB pixel is 0x00FF0000.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = 0;

// Owns what a test creates. Handles passed to Surface, Keep or KeepDC must not be deleted by the
// test as well; tests that check deletion itself use plain handles instead.
class Gdi : public mfptest::TestRoot {
 protected:
  // The order matters: an object still selected into a context cannot be deleted, so the contexts
  // go first, newest to oldest, and then the objects. That is why a test may end with its brush or
  // font still selected. The font advance outlives the fixture object and is therefore put back to
  // 0 before the next test.
  void TearDown() override {
    plat::SetTestFontAdvance(0);
    for (auto it = dcs_.rbegin(); it != dcs_.rend(); ++it) DeleteDC(*it);
    for (HGDIOBJ o : objects_) DeleteObject(o);
    mfptest::TestRoot::TearDown();
  }
  // A white 32-bit surface of w x h, freed after the test.
  HDC Surface(int w, int h, HBITMAP* bm = nullptr) {
    // The bitmap comes back already selected into the context, so the caller can draw at once. It
    // is also handed out through `bm` for tests that read the bitmap itself.
    HBITMAP b = nullptr;
    HDC dc = plat::CreateBitmapDC(w, h, &b);
    dcs_.push_back(dc);
    objects_.push_back(b);
    if (bm) *bm = b;
    return dc;
  }
  // Returns the handle with its own type, so a creation call can be wrapped right where it is
  // used, as in SelectObject(dc, Keep(CreatePen(...))).
  template <class T>
  T Keep(T o) {
    objects_.push_back(o);
    return o;
  }
  HDC KeepDC(HDC dc) {
    dcs_.push_back(dc);
    return dc;
  }
  // Bounding box of the pixels that differ from `ground`.
  static RECT Ink(HDC dc, int w, int h, COLORREF ground = kWhite) {
    // The box starts inside out, so the first differing pixel sets all four sides. Right and
    // bottom are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}, and a surface without ink
    // gives {w, h, -1, -1}. GetPixel obeys the clip and the origin, and CLR_INVALID counts as ink,
    // so reset both before measuring a whole surface.
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(dc, x, y) != ground)
          r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y),
          r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
    return r;
  }
  // Contexts in order of creation; TearDown walks them backwards, so a context made on another
  // one's bitmap goes before it.
  std::vector<HDC> dcs_;
  // Deleted after all of dcs_, since a selected object refuses deletion.
  std::vector<HGDIOBJ> objects_;
};

// The masked drawing of a picture whose pure red ground is transparent: mask from the key
// colour, key pixels blackened in a copy, then AND of the mask and OR of the copy.
TEST_F(Gdi, RedGroundThroughMaskLeavesBackgroundUnchanged) {
  const int w = 32, h = 32;
  HDC target = Surface(64, 64);
  RECT all{0, 0, 64, 64};
  FillRect(target, &all, Keep(CreateSolidBrush(kGreen)));
  // The picture: red ground, a blue square in the middle, one black pixel.
  HDC screen = KeepDC(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  // Made from the screen and not from `image`: a new memory context holds a monochrome bitmap, and
  // a bitmap compatible with it would lose the colours.
  HBITMAP picture = Keep(CreateCompatibleBitmap(screen, w, h));
  HDC image = KeepDC(CreateCompatibleDC(target));
  HGDIOBJ old_image = SelectObject(image, picture);
  RECT pr{0, 0, w, h}, sq{8, 8, 24, 24};
  FillRect(image, &pr, Keep(CreateSolidBrush(kRed)));
  FillRect(image, &sq, Keep(CreateSolidBrush(kBlue)));
  // A black pixel inside the picture is the hard case: it has to arrive as black and not be taken
  // for the blackened, transparent ground.
  SetPixel(image, 2, 2, kBlack);

  HDC copy = KeepDC(CreateCompatibleDC(target));
  HDC mask = KeepDC(CreateCompatibleDC(target));
  HBITMAP copy_bm = Keep(CreateCompatibleBitmap(target, w, h));
  HBITMAP mask_bm = Keep(CreateBitmap(w, h, 1, 1, nullptr));
  HGDIOBJ old_copy = SelectObject(copy, copy_bm);
  HGDIOBJ old_mask = SelectObject(mask, mask_bm);
  ASSERT_TRUE(BitBlt(copy, 0, 0, w, h, image, 0, 0, SRCCOPY));
  // Copying colour to monochrome turns pixels of the source's background colour into 1 and the
  // others into 0. With red set here, the mask is 1 on the ground and 0 on the picture.
  SetBkColor(copy, kRed);
  ASSERT_TRUE(BitBlt(mask, 0, 0, w, h, copy, 0, 0, SRCCOPY));
  // These colours expand the mask for the next AND: 1 becomes black and 0 becomes white. The red
  // ground of the copy is thus cleared and the picture keeps its colours.
  SetBkColor(copy, kBlack);
  SetTextColor(copy, kWhite);
  ASSERT_TRUE(BitBlt(copy, 0, 0, w, h, mask, 0, 0, SRCAND));
  // Now the opposite expansion: the mask's 1 becomes white and keeps the target, its 0 becomes
  // black and cuts a hole in the shape of the picture. The OR that follows fills the hole, while
  // the copy's black ground adds nothing.
  SetBkColor(target, kWhite);
  SetTextColor(target, kBlack);
  ASSERT_TRUE(BitBlt(target, 10, 10, w, h, mask, 0, 0, SRCAND));
  ASSERT_TRUE(BitBlt(target, 10, 10, w, h, copy, 0, 0, SRCPAINT));

  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The picture lands at (10, 10), so its square 8..23 covers 18..33 and its black pixel (2,
      // 2) arrives at (12, 12).
      const bool in_square = x >= 18 && x < 34 && y >= 18 && y < 34;
      const COLORREF want = in_square ? kBlue : (x == 12 && y == 12) ? kBlack : kGreen;
      ASSERT_EQ(GetPixel(target, x, y), want) << x << "," << y;
    }
  }
  SelectObject(image, old_image);
  SelectObject(copy, old_copy);
  SelectObject(mask, old_mask);
}

// Covers both directions of the conversion the masked drawing relies on, with colours other than
// black and white, so that a swapped text and background colour would show.
TEST_F(Gdi, MonochromeConversionsFollowTheContextColours) {
  HDC colour = Surface(2, 1);
  SetPixel(colour, 0, 0, kRed);
  SetPixel(colour, 1, 0, kBlue);
  HDC mono = KeepDC(CreateCompatibleDC(colour));
  HBITMAP mbm = Keep(CreateBitmap(2, 1, 1, 1, nullptr));
  HGDIOBJ old = SelectObject(mono, mbm);
  // Colour to monochrome: the source's background colour gives white.
  SetBkColor(colour, kBlue);
  // Blue equals the source's background colour and becomes 1, read back as white; red does not
  // match and becomes 0.
  BitBlt(mono, 0, 0, 2, 1, colour, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(mono, 1, 0), kWhite);
  // Monochrome to colour: 0 takes the destination's text colour, 1 its background colour.
  HDC out = Surface(2, 1);
  SetTextColor(out, kGreen);
  SetBkColor(out, kRed);
  SetBkColor(mono, kGreen);  // the source's colours play no part
  // The bits are 0 and 1, so the output is its own text colour, green, and then its own background
  // colour, red. Had the source's background been used, the second pixel would be green too.
  BitBlt(out, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(out, 0, 0), kGreen);
  EXPECT_EQ(GetPixel(out, 1, 0), kRed);
  SelectObject(mono, old);
}

// One raster operation with the pixel it must give for the fixed source, destination and pattern
// of the test below; a change to those three colours means new values of `want` throughout the
// table.
struct RopCase {
  const char* name;
  DWORD rop;
  COLORREF want;
};

class Rops : public Gdi, public ::testing::WithParamInterface<RopCase> {};

// Source 0x0F0F0F-ish pattern values chosen so that each operation gives a different result.
TEST_P(Rops, CombinePatternSourceAndDestination) {
  // Each channel can be checked by hand. For red, with source F0, destination CC and pattern 99:
  // SRCAND gives C0, SRCERASE (source and not destination) gives F0 & 33 = 30, and PATINVERT
  // (pattern xor destination) gives 55.
  const COLORREF src = RGB(0xF0, 0x0F, 0x33), dst = RGB(0xCC, 0xAA, 0x55), pat = RGB(0x99, 0x3C, 0xE1);
  HDC s = Surface(1, 1), d = Surface(1, 1);
  SetPixel(s, 0, 0, src);
  SetPixel(d, 0, 0, dst);
  // The pattern is the brush selected into the destination context; operations without a pattern
  // ignore it.
  SelectObject(d, Keep(CreateSolidBrush(pat)));
  ASSERT_TRUE(BitBlt(d, 0, 0, 1, 1, s, 0, 0, GetParam().rop));
  EXPECT_EQ(GetPixel(d, 0, 0), GetParam().want) << GetParam().name;
  SelectObject(d, GetStockObject(WHITE_BRUSH));
}

// The last argument turns the operation's name into the test's suffix, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Rops,
                         ::testing::Values(RopCase{"SRCCOPY", SRCCOPY, RGB(0xF0, 0x0F, 0x33)},
                                           RopCase{"SRCAND", SRCAND, RGB(0xC0, 0x0A, 0x11)},
                                           RopCase{"SRCPAINT", SRCPAINT, RGB(0xFC, 0xAF, 0x77)},
                                           RopCase{"SRCINVERT", SRCINVERT, RGB(0x3C, 0xA5, 0x66)},
                                           RopCase{"SRCERASE", SRCERASE, RGB(0x30, 0x05, 0x22)},
                                           RopCase{"NOTSRCCOPY", NOTSRCCOPY, RGB(0x0F, 0xF0, 0xCC)},
                                           RopCase{"PATCOPY", PATCOPY, RGB(0x99, 0x3C, 0xE1)},
                                           RopCase{"PATINVERT", PATINVERT, RGB(0x55, 0x96, 0xB4)},
                                           RopCase{"BLACKNESS", BLACKNESS, RGB(0, 0, 0)},
                                           RopCase{"WHITENESS", WHITENESS, RGB(255, 255, 255)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unscaled copies run by rows: offsets, a source edge inside the block and the destination's edge
// give exactly the pixels of the operation, the rest untouched.
TEST_F(Gdi, UnscaledBlocksCombineEachPixelWithinBothBitmaps) {
  // Red grows with the column and green with the row, so each source pixel has its own colour and
  // a copy shifted by one would be noticed. The largest values are 67, 85 and 65, well inside a
  // byte.
  auto source_at = [](int x, int y) { return RGB(16 * x + 3, 40 * y + 5, 7 * x * y + 9); };
  const COLORREF before = RGB(0xCC, 0xAA, 0x55);
  for (DWORD rop : {SRCCOPY, SRCAND, SRCINVERT, SRCPAINT}) {
    // New surfaces for each operation, as the previous one has changed the destination.
    HDC s = Surface(5, 3), d = Surface(6, 4);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) SetPixel(s, x, y, source_at(x, y));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) SetPixel(d, x, y, before);
    // Source columns 1..5 (5 lies outside) to destination columns 2..6 (6 lies outside).
    ASSERT_TRUE(BitBlt(d, 2, 1, 5, 3, s, 1, 0, rop));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        // Destination (2, 1) takes source (1, 0), so both coordinates differ by one. Of the five
        // columns asked for, four are drawn, 2..5, from source columns 1..4.
        const int sx = x - 1, sy = y - 1;
        COLORREF want = before;
        if (x >= 2 && sy >= 0 && sy < 3 && sx < 5) {
          const COLORREF v = source_at(sx, sy);
          want = rop == SRCCOPY ? v : rop == SRCAND ? (v & before) : rop == SRCINVERT ? (v ^ before) : (v | before);
        }
        EXPECT_EQ(GetPixel(d, x, y), want) << std::hex << rop << std::dec << " at " << x << "," << y;
      }
  }
}

TEST_F(Gdi, StretchBltScalesAndMirrors) {
  HDC s = Surface(2, 1), d = Surface(4, 2);
  SetPixel(s, 0, 0, kRed);
  SetPixel(s, 1, 0, kBlue);
  // Each source pixel grows to a 2 x 2 block: red fills columns 0 and 1, blue columns 2 and 3.
  ASSERT_TRUE(StretchBlt(d, 0, 0, 4, 2, s, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(d, 1, 1), kRed);
  EXPECT_EQ(GetPixel(d, 2, 0), kBlue);
  // A negative width runs leftwards from column 3, so the red source pixel lands on columns 3 and
  // 2 and the blue one on 1 and 0.
  ASSERT_TRUE(StretchBlt(d, 3, 0, -4, 1, s, 0, 0, 2, 1, SRCCOPY));  // mirrored
  EXPECT_EQ(GetPixel(d, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(d, 3, 0), kRed);
}

// Walks through what keeps an object alive: being selected, being a stock object, or being named
// by a saved state. The bitmap and the pens are plain handles because the test deletes them
// itself.
TEST_F(Gdi, SelectedObjectsAreNotDeleted) {
  HDC a = KeepDC(CreateCompatibleDC(nullptr)), b = KeepDC(CreateCompatibleDC(nullptr));
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(a, bm);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(SelectObject(b, bm), nullptr);  // one context at a time
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(GetObjectType(bm), static_cast<DWORD>(OBJ_BITMAP));
  // Putting the first bitmap back is what releases `bm`; the same call to DeleteObject that failed
  // now succeeds.
  SelectObject(a, old);
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_EQ(GetObjectType(bm), 0u);

  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old_pen = SelectObject(a, pen);
  EXPECT_FALSE(DeleteObject(pen));
  SelectObject(a, old_pen);
  EXPECT_TRUE(DeleteObject(pen));
  // Deleting a stock object reports success but has no effect, as the type query on the next line
  // shows.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_FALSE(DeleteObject(a));  // a context is not an object to delete
  // A pen kept only by a saved state is free once its context is gone.
  HDC c = CreateCompatibleDC(nullptr);
  HPEN kept = CreatePen(PS_SOLID, 1, kBlue);
  SelectObject(c, kept);
  // The saved state still refers to the blue pen after another pen is selected, so deletion is
  // refused until DeleteDC drops the state with its context.
  SaveDC(c);
  SelectObject(c, GetStockObject(BLACK_PEN));
  EXPECT_FALSE(DeleteObject(kept));
  DeleteDC(c);
  EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(Gdi, GetObjectDescribesBitmaps) {
  HBITMAP mono = Keep(CreateBitmap(10, 3, 1, 1, nullptr));
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 10);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Rows of such a bitmap are padded to 16 bits: 10 pixels of 1 bit need 2 bytes.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  EXPECT_EQ(bm.bmBits, nullptr);

  BITMAPINFO bi{};
  // A positive height of 2 asks for rows stored bottom-up; the pixel checks below depend on it.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = Keep(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  // Asking with the larger DIBSECTION structure works because this bitmap is a DIB section; its
  // dsBm part reports the same address that creation returned.
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 2);
  // Bottom-up: the first row in memory is the bottom row.
  static_cast<uint32_t*>(bits)[0] = 0x00FF0000;  // blue green red x: pure red
  HDC dc = KeepDC(CreateCompatibleDC(nullptr));
  HGDIOBJ old = SelectObject(dc, dib);
  // The pixel written at the start of memory shows up at y = 1, the bottom row, while the top row
  // keeps the zero bytes it was created with.
  EXPECT_EQ(GetPixel(dc, 0, 1), kRed);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  SelectObject(dc, old);
}

TEST_F(Gdi, DibRowsRoundTrip) {
  HBITMAP bm;
  HDC dc = Surface(3, 2, &bm);
  SetPixel(dc, 0, 0, kRed);
  SetPixel(dc, 2, 1, kBlue);
  BITMAPINFO bi{};
  // The negative height asks for top-down rows, so rows[0] belongs to y = 0.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // DIB rows are padded to 4 bytes: three pixels of 3 bytes make 9, rounded up to 12.
  std::vector<uint8_t> rows(2 * 12);
  ASSERT_EQ(GetDIBits(dc, bm, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(rows[0], 0);         // blue
  EXPECT_EQ(rows[2], 255);       // red
  // Pixel (2, 1) starts at 12 + 2 * 3 = 18, and blue comes first within a pixel.
  EXPECT_EQ(rows[12 + 6], 255);  // second row, third pixel, blue
  HBITMAP other = Keep(CreateCompatibleBitmap(dc, 3, 2));
  ASSERT_EQ(SetDIBits(dc, other, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
  plat::Image a, b;
  ASSERT_TRUE(plat::ReadBitmap(bm, &a));
  ASSERT_TRUE(plat::ReadBitmap(other, &b));
  // Comparing whole pictures also covers the white pixels, which the three byte checks leave out.
  EXPECT_EQ(a.pixels, b.pixels);
}

// A packed DIB as a BITMAP resource holds it: header, colour table, bottom-up rows.
std::vector<uint8_t> PackedDib(int w, int h, int bpp, const std::vector<RGBQUAD>& table,
                               const std::vector<uint8_t>& rows) {
  // The caller must give `rows` already padded to 4 bytes and, for a positive `h`, with the bottom
  // row first. The table's size goes into the header as the number of colours used; an empty table
  // writes 0.
  BITMAPINFOHEADER hd{sizeof(BITMAPINFOHEADER),         w, h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0,
                      static_cast<DWORD>(table.size()), 0};
  std::vector<uint8_t> d(sizeof hd);
  std::memcpy(d.data(), &hd, sizeof hd);
  // Table entries are copied as their 4 bytes, blue, green, red and a reserved one, straight
  // behind the header.
  for (auto& q : table)
    d.insert(d.end(), reinterpret_cast<const uint8_t*>(&q), reinterpret_cast<const uint8_t*>(&q) + 4);
  d.insert(d.end(), rows.begin(), rows.end());
  return d;
}

TEST_F(Gdi, PackedDibsBecomeBitmaps) {
  // 2x2, 24 bits, bottom row first: bottom = red, blue; top = green, white.
  auto dib = PackedDib(2, 2, 24, {}, {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0});
  // Each row is 6 bytes of pixels and 2 of padding, so the data is 16 bytes long and none of it
  // can be missing.
  HBITMAP bm = Keep(plat::CreateBitmapFromPackedDib(dib.data(), dib.size()));
  plat::Image img;
  ASSERT_TRUE(plat::ReadBitmap(bm, &img));
  EXPECT_EQ(img.at(0, 1), kRed);
  EXPECT_EQ(img.at(1, 1), kBlue);
  EXPECT_EQ(img.at(0, 0), kGreen);
  EXPECT_EQ(img.at(1, 0), kWhite);
  // A 1-bit picture becomes a monochrome bitmap through its colour table.
  auto mono = PackedDib(8, 1, 1, {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}}, {0x80, 0, 0, 0});
  // The highest bit is the leftmost pixel, so 0x80 gives index 1 followed by seven times index 0.
  // The table lists white before black, so copying the bits without looking at the table would
  // swap the colours.
  HBITMAP mbm = Keep(plat::CreateBitmapFromPackedDib(mono.data(), mono.size()));
  BITMAP info{};
  GetObjectW(mbm, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  ASSERT_TRUE(plat::ReadBitmap(mbm, &img));
  EXPECT_EQ(img.at(0, 0), kBlack);  // index 1 is black in this table
  EXPECT_EQ(img.at(1, 0), kWhite);
  // Short or malformed data is refused.
  EXPECT_EQ(plat::CreateBitmapFromPackedDib(dib.data(), dib.size() - 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // Byte 14 is the low byte of the bit count in the header (4 + 4 + 4 + 2 bytes precede it). The
  // data is complete again here, so the refusal comes from the depth alone.
  dib[14] = 7;  // 7 bits per pixel
  EXPECT_EQ(plat::CreateBitmapFromPackedDib(dib.data(), dib.size()), nullptr);
}

TEST_F(Gdi, LoadImageReadsBitmapFiles) {
  auto dib = PackedDib(1, 1, 24, {}, {0, 0, 255, 0});
  // 0x4D42 is stored as the letters "BM". The last field is where the pixels start: 14 bytes of
  // file header and 40 of bitmap header, as a 24-bit picture has no table here.
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(14 + dib.size()), 0, 0, 14 + 40};
  std::filesystem::create_directories(Host("drive_c/pics"));
  {
    // The inner block closes the stream, so the bytes are in the file before LoadImageW opens it.
    std::ofstream f(Host("drive_c/pics/red.bmp"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    f.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
  }
  // The name differs from the file on disk in case, so this also checks that the lookup ignores
  // case.
  HANDLE h = LoadImageW(nullptr, u"C:\\pics\\RED.BMP", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(h, nullptr);
  Keep(h);
  plat::Image img;
  ASSERT_TRUE(plat::ReadBitmap(static_cast<HBITMAP>(h), &img));
  EXPECT_EQ(img.at(0, 0), kRed);
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\pics\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// rctest's bitmap 200 is a 2 x 1 picture: red, then green.
TEST_F(Gdi, LoadBitmapReadsTheResourceLibrary) {
  // The library has to be in the system directory before LoadLibraryW looks for it by its bare
  // name.
  mfptest::InstallLibrary("rctest", u"C:\\Windows\\System32");
  HMODULE lib = LoadLibraryW(u"rctest.dll");
  ASSERT_NE(lib, nullptr);
  HBITMAP bm = Keep(LoadBitmapW(lib, MAKEINTRESOURCEW(200)));
  ASSERT_NE(bm, nullptr);
  BITMAP info{};
  GetObjectW(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 1);
  HDC dc = KeepDC(CreateCompatibleDC(nullptr));
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 1, 0), kGreen);
  SelectObject(dc, old);
  EXPECT_EQ(LoadBitmapW(lib, MAKEINTRESOURCEW(201)), nullptr);  // not in the library
  // With LR_CREATEDIBSECTION the same resource becomes a DIB section, recognisable by its bits
  // having an address.
  HANDLE dib = Keep(LoadImageW(lib, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  FreeLibrary(lib);
}

TEST_F(Gdi, EscapementNinetyDrawsUpwards) {
  HDC dc = Surface(200, 200);
  LOGFONTW lf{};
  lf.lfHeight = -16;
  // Angles are in tenths of a degree, counterclockwise, so 900 is a quarter turn and the text runs
  // up the surface.
  lf.lfEscapement = 900;
  lf.lfOrientation = 900;
  std::u16string_view face = u"Arial";
  // The name is copied without its terminator; the structure was zeroed, so the rest of lfFaceName
  // ends it.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT rotated = Keep(CreateFontIndirectW(&lf));
  lf.lfEscapement = lf.lfOrientation = 0;
  HFONT flat = Keep(CreateFontIndirectW(&lf));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, rotated);
  ASSERT_TRUE(TextOutW(dc, 100, 180, u"Rotated text", 12));
  // Shape tells the direction: a run of twelve glyphs is far longer than it is high, so the ink
  // must be more than twice as tall as wide. The box's bottom is exclusive, so text ending on row
  // 180 gives at most 181.
  RECT up = Ink(dc, 200, 200);
  EXPECT_GT(up.bottom - up.top, 2 * (up.right - up.left));
  EXPECT_LE(up.bottom, 181);  // upwards from the reference point
  EXPECT_GE(up.left, 100);    // the glyphs' tops face left, their cell lies right of the point
  RECT all{0, 0, 200, 200};
  // Clears the first text, which would otherwise be part of the box measured for the flat one.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, flat);
  ASSERT_TRUE(TextOutW(dc, 10, 10, u"Rotated text", 12));
  RECT side = Ink(dc, 200, 200);
  EXPECT_GT(side.right - side.left, 2 * (side.bottom - side.top));
  SelectObject(dc, old);
}

TEST_F(Gdi, FontHeightsFollowTheirSign) {
  HDC dc = Surface(10, 10);
  HFONT ch = Keep(CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial"));
  HFONT cell = Keep(CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial"));
  HFONT bold = Keep(CreateFontW(20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial"));
  TEXTMETRICW tm{};
  HGDIOBJ old = SelectObject(dc, ch);
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // A negative height asks for the character height, which is the cell without its internal
  // leading; a positive one asks for the whole cell, so tmHeight itself is 20 below.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  SelectObject(dc, cell);
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 20);
  SIZE normal{}, heavy{};
  GetTextExtentPoint32W(dc, u"Weight", 6, &normal);
  SelectObject(dc, bold);
  GetTextExtentPoint32W(dc, u"Weight", 6, &heavy);
  EXPECT_GT(heavy.cx, normal.cx);
  EXPECT_EQ(heavy.cy, 20);
  WCHAR face[LF_FACESIZE];
  // The count includes the terminator: 5 letters and 1. The face reported is the one asked for,
  // although the font data of an "Arial" font in a later test names the family DejaVu Sans.
  EXPECT_EQ(GetTextFaceW(dc, LF_FACESIZE, face), 6);
  EXPECT_EQ(std::u16string(face), u"Arial");
  SelectObject(dc, old);
}

TEST_F(Gdi, UnderlineAndOpaqueBackground) {
  HDC dc = Surface(100, 40);
  // With an advance of 8, two spaces fill a cell of 16 x 20, so the last green pixel is at (15,
  // 19).
  plat::SetTestFontAdvance(8);
  HFONT plain = Keep(CreateFontW(20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Any"));
  HFONT under = Keep(CreateFontW(20, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, u"Any"));
  HGDIOBJ old = SelectObject(dc, plain);
  SetBkColor(dc, kGreen);
  TextOutW(dc, 0, 0, u"  ", 2);  // spaces: only the opaque cell shows
  EXPECT_EQ(Ink(dc, 100, 40, kWhite).right, 16);
  EXPECT_EQ(GetPixel(dc, 15, 19), kGreen);
  EXPECT_EQ(GetPixel(dc, 16, 0), kWhite);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, under);
  TextOutW(dc, 30, 0, u"  ", 2);
  // The right edge is 30 + 2 * 8 = 46. The green cell of the first text is still there but ends at
  // 16, so this edge comes from the underline.
  RECT ink = Ink(dc, 100, 40, kWhite);
  EXPECT_EQ(ink.right, 46);  // the underline spans the advance
  EXPECT_GE(ink.bottom, 17);
  SelectObject(dc, old);
}

TEST_F(Gdi, TextExtentsWithTheTestFont) {
  HDC dc = Surface(10, 10);
  // Fixes the width of a character at 7, so three of them measure 21 whatever the font.
  plat::SetTestFontAdvance(7);
  HFONT f = Keep(CreateFontW(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Any"));
  HGDIOBJ old = SelectObject(dc, f);
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"abc", 3, &sz));
  EXPECT_EQ(sz.cx, 21);
  EXPECT_EQ(sz.cy, 12);
  // Default tab stops every 8 average widths; given stops; one stop as an interval.
  EXPECT_EQ(LOWORD(GetTabbedTextExtentW(dc, u"a\tb", 3, 0, nullptr)), 56 + 7);
  // "a" ends at 7 and the tab jumps to 30; "b" ends at 37 and the next tab jumps to 90; "c" then
  // ends at 97.
  const INT stops[] = {30, 90};
  EXPECT_EQ(LOWORD(GetTabbedTextExtentW(dc, u"a\tb\tc", 5, 2, stops)), 97);
  // A single stop repeats: "abc" ends at 21, already past 20, so the tab goes on to 40 and "d"
  // ends at 47.
  const INT every[] = {20};
  EXPECT_EQ(LOWORD(GetTabbedTextExtentW(dc, u"abc\td", 5, 1, every)), 47);
  EXPECT_EQ(HIWORD(GetTabbedTextExtentW(dc, u"a", 1, 0, nullptr)), 12);
  SelectObject(dc, old);
}

// A text with its format, the rectangle passed in and the one expected back; DT_CALCRECT is added
// by the test and must not be in `format`.
struct DrawCase {
  const char* name;
  const char16_t* text;
  UINT format;
  RECT in;
  RECT want;   // the rectangle DT_CALCRECT gives
  int height;  // the result
};

class DrawTextCalc : public Gdi, public ::testing::WithParamInterface<DrawCase> {};

// Advance 10, cell height 10.
TEST_P(DrawTextCalc, MeasuresLikeThePlatform) {
  HDC dc = Surface(10, 10);
  plat::SetTestFontAdvance(10);
  HGDIOBJ old = SelectObject(dc, Keep(CreateFontW(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Any")));
  RECT r = GetParam().in;
  // The length -1 means the text runs to its terminator. `r` is a copy because the call writes the
  // measured rectangle into it.
  EXPECT_EQ(DrawTextW(dc, GetParam().text, -1, &r, GetParam().format | DT_CALCRECT), GetParam().height);
  EXPECT_TRUE(EqualRect(&r, &GetParam().want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  SelectObject(dc, old);
}

// With 10 x 10 cells the figures can be counted. "wrapped": "abc def" is 70 wide and fits in 75,
// "ghi" starts a second line. "long_word_kept": the word of 80 stays whole and widens the
// rectangle past 50, while the edit format cuts it after 5 letters. "newlines": \r\n counts as one
// break, and without DT_WORDBREAK the width of 5 does not wrap. "prefix": "&File &&" shows as
// "File &", 6 characters. "tabs": the stop is at 80 and "b" ends at 90.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawTextCalc,
    ::testing::Values(
        DrawCase{"single", u"abc def", DT_SINGLELINE, {5, 5, 20, 20}, {5, 5, 75, 15}, 10},
        DrawCase{"wrapped", u"abc def ghi", DT_WORDBREAK, {0, 0, 75, 0}, {0, 0, 70, 20}, 20},
        DrawCase{"long_word_kept", u"abcdefgh ij", DT_WORDBREAK, {0, 0, 50, 0}, {0, 0, 80, 20}, 20},
        DrawCase{"edit_breaks_words", u"abcdefgh", DT_WORDBREAK | DT_EDITCONTROL, {0, 0, 50, 0}, {0, 0, 50, 20}, 20},
        DrawCase{"newlines", u"ab\r\ncdef\nx", 0, {0, 0, 5, 0}, {0, 0, 40, 30}, 30},
        DrawCase{"prefix", u"&File &&", DT_SINGLELINE, {0, 0, 0, 0}, {0, 0, 60, 10}, 10},
        DrawCase{"noprefix", u"&File", DT_SINGLELINE | DT_NOPREFIX, {0, 0, 0, 0}, {0, 0, 50, 10}, 10},
        DrawCase{"tabs", u"a\tb", DT_SINGLELINE | DT_EXPANDTABS, {0, 0, 0, 0}, {0, 0, 90, 10}, 10},
        DrawCase{"empty", u"", 0, {0, 0, 10, 10}, {0, 0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gdi, DrawTextAlignsAndUnderlinesPrefixes) {
  HDC dc = Surface(100, 40);
  plat::SetTestFontAdvance(10);
  HGDIOBJ old = SelectObject(dc, Keep(CreateFontW(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Any")));
  SetBkMode(dc, TRANSPARENT);
  RECT r{0, 0, 100, 40};
  // The result is the distance from the rectangle's top to the end of the text: (40 - 10) / 2 = 15
  // above it plus a height of 10.
  EXPECT_EQ(DrawTextW(dc, u"ab", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 25);
  // Two cells of 10 centred in 100 start at 40. The test glyph leaves its last column and the
  // lowest rows of its cell blank, so the ink stops at 59 and 23 and not at 60 and 25. The casts
  // let the address of a temporary be taken; it lives until the end of the statement.
  EXPECT_TRUE(EqualRect(&(const RECT&)Ink(dc, 100, 40), &(const RECT&)RECT{40, 15, 59, 23}));
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The ampersand is not drawn and marks "y", so two cells end at 100: "x" at 80..89 and "y" at
  // 90..99. Row 9 is therefore white below "x" and black below "y".
  DrawTextW(dc, u"x&y", -1, &r, DT_SINGLELINE | DT_RIGHT);
  const RECT ink = Ink(dc, 100, 40);
  EXPECT_EQ(ink.left, 80);
  EXPECT_EQ(ink.bottom, 10);  // underline of "y" below the box glyph, inside the cell
  EXPECT_EQ(GetPixel(dc, 85, 9), kWhite);
  EXPECT_EQ(GetPixel(dc, 95, 9), kBlack);
  SelectObject(dc, old);
}

TEST_F(Gdi, ExtTextOutOpaqueAndClipped) {
  HDC dc = Surface(60, 20);
  plat::SetTestFontAdvance(10);
  HGDIOBJ old = SelectObject(dc, Keep(CreateFontW(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Any")));
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, kGreen);
  RECT box{0, 0, 25, 15};
  // ETO_OPAQUE fills the rectangle with the background colour even though the background mode is
  // transparent, and ETO_CLIPPED cuts the five glyphs, 50 wide, at 25.
  ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &box, u"abcde", 5, nullptr));
  EXPECT_EQ(GetPixel(dc, 24, 14), kGreen);  // the rectangle is filled
  EXPECT_EQ(GetPixel(dc, 21, 2), kBlack);   // third glyph, cut at 25
  EXPECT_EQ(GetPixel(dc, 31, 2), kWhite);
  RECT all{0, 0, 60, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The given distances replace the font's advance of 10, so "b" starts at 20 and column 11, where
  // it would otherwise be, stays white.
  const INT dx[] = {20, 20};
  ASSERT_TRUE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"ab", 2, dx));
  EXPECT_EQ(GetPixel(dc, 21, 2), kBlack);
  EXPECT_EQ(GetPixel(dc, 11, 2), kWhite);  // spacing of 20 leaves a gap
  SelectObject(dc, old);
}

TEST_F(Gdi, ShapesUsePenAndBrush) {
  HDC dc = Surface(40, 40);
  HGDIOBJ op = SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, kRed)));
  HGDIOBJ ob = SelectObject(dc, Keep(CreateSolidBrush(kBlue)));
  // Right and bottom are exclusive: the outline runs through 2 and 9, and (10, 10) is untouched.
  Rectangle(dc, 2, 2, 10, 10);
  EXPECT_EQ(GetPixel(dc, 2, 2), kRed);
  EXPECT_EQ(GetPixel(dc, 9, 9), kRed);
  EXPECT_EQ(GetPixel(dc, 10, 10), kWhite);
  EXPECT_EQ(GetPixel(dc, 5, 5), kBlue);
  Ellipse(dc, 20, 20, 40, 40);
  EXPECT_EQ(GetPixel(dc, 20, 20), kWhite);  // corners stay
  EXPECT_EQ(GetPixel(dc, 30, 30), kBlue);
  EXPECT_EQ(GetPixel(dc, 20, 30), kRed);
  const POINT tri[] = {{0, 39}, {10, 20}, {19, 39}};
  // Without a pen the polygon has no outline, so the blue pixel checked below comes from the
  // brush.
  SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, tri, 3);
  EXPECT_EQ(GetPixel(dc, 10, 35), kBlue);
  EXPECT_EQ(GetPixel(dc, 1, 22), kWhite);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 0, 15, nullptr);
  LineTo(dc, 5, 15);
  EXPECT_EQ(GetPixel(dc, 4, 15), kBlack);
  EXPECT_EQ(GetPixel(dc, 5, 15), kWhite);  // the end point is left out
  POINT cur{};
  // The current position moves to the end point even though that pixel is not drawn, so joined
  // lines draw each corner once.
  GetCurrentPositionEx(dc, &cur);
  EXPECT_EQ(cur.x, 5);
  SelectObject(dc, op);
  SelectObject(dc, ob);
}

TEST_F(Gdi, FramesFocusAndSystemBrushes) {
  HDC dc = Surface(20, 20);
  RECT r{2, 2, 12, 12};
  // The frame is one pixel wide and lies inside the rectangle, so its far corner is at (11, 11).
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 2, 5), kBlack);
  EXPECT_EQ(GetPixel(dc, 11, 11), kBlack);
  EXPECT_EQ(GetPixel(dc, 5, 5), kWhite);
  RECT f{0, 0, 20, 20};
  plat::Image before, after;
  HBITMAP bm = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  plat::ReadBitmap(bm, &before);
  // The dotted frame is drawn by inverting every other pixel, which is why drawing it again in the
  // same place restores the picture exactly.
  DrawFocusRect(dc, &f);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(dc, 1, 0), kWhite);
  DrawFocusRect(dc, &f);  // a second call takes it away
  plat::ReadBitmap(bm, &after);
  EXPECT_EQ(before.pixels, after.pixels);
  RECT in{5, 5, 6, 6};
  // A system colour may stand in for a brush as its index plus one; the added one keeps index 0
  // from looking like a null handle.
  FillRect(dc, &in, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1)));
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_HIGHLIGHT));
  // This brush belongs to the system and so is not passed to Keep.
  FillRect(dc, &in, GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Gdi, ClippingOriginsAndSavedStates) {
  HDC dc = Surface(20, 20);
  HBRUSH red = Keep(CreateSolidBrush(kRed));
  RECT all{0, 0, 20, 20};
  const int saved = SaveDC(dc);
  EXPECT_EQ(IntersectClipRect(dc, 5, 5, 10, 10), SIMPLEREGION);
  // The clip was set with the origin at 0 and stays put on the surface when the origin moves. In
  // logical units it now reads 2 less in x: 5..10 becomes 3..8.
  SetViewportOrgEx(dc, 2, 0, nullptr);
  FillRect(dc, &all, red);
  RECT box{};
  GetClipBox(dc, &box);
  EXPECT_TRUE(EqualRect(&box, &(const RECT&)RECT{3, 5, 8, 10}));  // logical: minus the origin
  // Restoring brings back both the origin and the unlimited clip, so Ink can read the whole
  // surface and finds red just where the clip had let it through.
  ASSERT_TRUE(RestoreDC(dc, saved));
  RECT ink = Ink(dc, 20, 20);
  EXPECT_TRUE(EqualRect(&ink, &(const RECT&)RECT{5, 5, 10, 10}));
  POINT org{};
  GetViewportOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  HRGN rgn = Keep(CreateRectRgn(0, 0, 2, 2));
  // The context takes a copy of the region; `rgn` stays the test's own and is deleted in TearDown.
  SelectClipRgn(dc, rgn);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 1, 1), kBlack);
  EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);  // outside the clip
  SelectClipRgn(dc, nullptr);
  // The black fill did not get past the clip, so the red of the earlier fill is still there once
  // the clip is lifted.
  EXPECT_EQ(GetPixel(dc, 5, 5), kRed);
  // Level 1 was removed by the first RestoreDC, so there is no state left to return to.
  EXPECT_FALSE(RestoreDC(dc, 1));  // already restored
}

TEST_F(Gdi, SurfaceContextsDrawIntoPartOfABitmap) {
  HBITMAP win;
  HDC whole = Surface(30, 30, &win);
  // Logical (0, 0) of this context is (10, 10) of the bitmap, and drawing is limited to 10..20
  // there. It shares the bitmap with `whole` and is created later, so TearDown deletes it first.
  HDC part = KeepDC(plat::CreateSurfaceDC(win, POINT{10, 10}, RECT{10, 10, 20, 20}));
  ASSERT_NE(part, nullptr);
  // Reaches past the limit on all four sides, so a missing check on one of them would show in the
  // ink of `whole`.
  RECT big{-5, -5, 50, 50};
  FillRect(part, &big, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(EqualRect(&(const RECT&)Ink(whole, 30, 30), &(const RECT&)RECT{10, 10, 20, 20}));
  EXPECT_EQ(GetPixel(part, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(part, 10, 10), CLR_INVALID);
  SelectClipRgn(part, nullptr);  // the outer limit stays
  // Logical (10, 10) is (20, 20) on the bitmap, the first pixel beyond the exclusive limit.
  EXPECT_EQ(GetPixel(part, 10, 10), CLR_INVALID);
  EXPECT_FALSE(DeleteObject(win));  // still the target of a context
}

TEST_F(Gdi, FloodFillReplacesTheConnectedSurface) {
  HDC dc = Surface(10, 10);
  HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 5, 0, nullptr);
  // The end point is left out, so ending at 10 draws rows 0..9 and the line splits the surface
  // from edge to edge without a gap.
  LineTo(dc, 5, 10);
  HGDIOBJ ob = SelectObject(dc, Keep(CreateSolidBrush(RGB(128, 128, 0))));
  ASSERT_TRUE(ExtFloodFill(dc, 0, 0, kWhite, FLOODFILLSURFACE));
  EXPECT_EQ(GetPixel(dc, 4, 9), RGB(128, 128, 0));
  EXPECT_EQ(GetPixel(dc, 6, 0), kWhite);  // beyond the line
  // The start pixel lies on the black line and does not have the colour to be replaced, so nothing
  // is filled and the call fails.
  EXPECT_FALSE(ExtFloodFill(dc, 5, 5, kWhite, FLOODFILLSURFACE));
  SelectObject(dc, op);
  SelectObject(dc, ob);
}

TEST_F(Gdi, DisplayContextAndScreenValues) {
  HDC screen = CreateDCW(u"display", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENUCHECK), 15);
  DeleteDC(screen);
  // Settings are given as text. The context is made anew to pick up the depth, while
  // GetSystemMetrics reports the new width without one.
  plat::SetMachineSetting("ScreenBitsPerPixel", u"8");
  plat::SetMachineSetting("ScreenWidth", u"800");
  screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  DeleteDC(screen);
  plat::SetDisplayAvailable(false);
  EXPECT_EQ(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr), nullptr);
  // The display is back before the next call, so that failure comes from the device name and not
  // from a missing screen.
  plat::SetDisplayAvailable(true);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// What the callback was told about one family in one character set; a family with several sets
// gives several entries.
struct Seen {
  std::u16string face;
  BYTE charset;
  DWORD type;
  std::u16string script;
};
// The last parameter carries the caller's vector. The structure passed in begins with a LOGFONTW
// and goes on with the script name, hence the cast. Returning 0 ends the enumeration, which caps
// the list at 100 entries; the enumeration returns the last value given here, so a full run yields
// 1.
int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) {
  auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
  auto* out = reinterpret_cast<std::vector<Seen>*>(p);
  out->push_back({lf->lfFaceName, lf->lfCharSet, type, elf->elfScript});
  return out->size() < 100 ? 1 : 0;
}

TEST_F(Gdi, FontFamiliesComeFromTheMachineList) {
  plat::SetFontList({{u"Arial", TRUETYPE_FONTTYPE, {ANSI_CHARSET, EASTEUROPE_CHARSET}},
                     {u"Printer Sans", DEVICE_FONTTYPE, {SHIFTJIS_CHARSET}},
                     {u"Small Fonts", RASTER_FONTTYPE, {ANSI_CHARSET}}});
  HDC screen = KeepDC(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::vector<Seen> seen;
  // DEFAULT_CHARSET lists a family once per character set: Arial twice and the other two once
  // each, 4 in all.
  EXPECT_EQ(EnumFontFamiliesExW(screen, &lf, Collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].face, u"Arial");
  EXPECT_EQ(seen[1].charset, EASTEUROPE_CHARSET);
  EXPECT_EQ(seen[1].script, u"Central European");
  EXPECT_EQ(seen[2].type, static_cast<DWORD>(DEVICE_FONTTYPE));
  EXPECT_EQ(seen[3].type, static_cast<DWORD>(RASTER_FONTTYPE));
  seen.clear();
  // A particular character set leaves the families that have it, here one of three.
  lf.lfCharSet = SHIFTJIS_CHARSET;
  EnumFontFamiliesExW(screen, &lf, Collect, reinterpret_cast<LPARAM>(&seen), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].face, u"Printer Sans");
  seen.clear();
  lf.lfCharSet = DEFAULT_CHARSET;
  std::u16string_view face = u"arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  // A face name narrows the list to that family, found regardless of case, and the default set
  // still gives both of its entries.
  EnumFontFamiliesExW(screen, &lf, Collect, reinterpret_cast<LPARAM>(&seen), 0);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_THROW(plat::SetFontList({{u"Bad;Name", TRUETYPE_FONTTYPE, {0}}}), std::invalid_argument);
  // The default list: the packaged faces, TrueType, with the character sets of their files.
  plat::ResetFontList();
  auto def = plat::FontList();
  ASSERT_FALSE(def.empty());
  EXPECT_EQ(def[0].face, u"DejaVu Sans");
  EXPECT_EQ(def[0].charsets.front(), ANSI_CHARSET);
  EXPECT_GT(def[0].charsets.size(), 1u);
  // An empty list is a setting of its own and does not fall back to the default faces.
  plat::SetFontList({});
  EXPECT_TRUE(plat::FontList().empty());
}

TEST_F(Gdi, FontDataAndOutlineMetrics) {
  HDC dc = Surface(10, 10);
  HGDIOBJ old = SelectObject(dc, Keep(CreateFontW(-32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial")));
  // A null buffer asks for the size; table 0 means the whole font file.
  const DWORD whole = GetFontData(dc, 0, 0, nullptr, 0);
  ASSERT_NE(whole, GDI_ERROR);
  std::vector<uint8_t> file(whole);
  ASSERT_EQ(GetFontData(dc, 0, 0, file.data(), whole), whole);
  EXPECT_EQ(file[0], 0);
  EXPECT_EQ(file[1], 1);  // TrueType outlines, version 1.0
  // A table's tag is packed with its first letter in the low byte. Offset 12 of "head" holds the
  // format's fixed magic number, stored high byte first, so 0x5F comes first and 0xF5 last.
  const DWORD head = 'h' | ('e' << 8) | ('a' << 16) | (static_cast<DWORD>('d') << 24);
  uint8_t magic[4];
  ASSERT_EQ(GetFontData(dc, head, 12, magic, 4), 4u);
  EXPECT_EQ(magic[0], 0x5F);
  EXPECT_EQ(magic[3], 0xF5);
  EXPECT_EQ(GetFontData(dc, 'z' | ('z' << 8) | ('z' << 16) | (static_cast<DWORD>('z') << 24), 0, nullptr, 0),
            GDI_ERROR);
  // The size exceeds the structure because the name strings follow it, so ask first and then
  // allocate.
  const UINT need = GetOutlineTextMetricsW(dc, 0, nullptr);
  ASSERT_GT(need, sizeof(OUTLINETEXTMETRICW));
  std::vector<uint8_t> buf(need);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
  ASSERT_EQ(GetOutlineTextMetricsW(dc, need, otm), need);
  EXPECT_LT(otm->otmsUnderscorePosition, 0);
  EXPECT_GT(otm->otmsUnderscoreSize, 0);
  EXPECT_EQ(otm->otmEMSquare, 2048u);
  // The name members hold byte offsets from the start of the structure and not real pointers, so
  // the offset is added to the buffer's address.
  const auto* family = reinterpret_cast<const char16_t*>(buf.data() + reinterpret_cast<uintptr_t>(otm->otmpFamilyName));
  EXPECT_EQ(std::u16string(family), u"DejaVu Sans");
  SelectObject(dc, old);
}

TEST_F(Gdi, PngFilesRoundTrip) {
  HBITMAP bm;
  HDC dc = Surface(5, 3, &bm);
  SetPixel(dc, 4, 2, RGB(1, 2, 3));
  const auto path = Host("shot.png");
  ASSERT_EQ(plat::WriteBitmapPng(bm, path), static_cast<DWORD>(ERROR_SUCCESS));
  plat::Image img;
  ASSERT_EQ(plat::ReadPng(path, &img), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(img.width, 5);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.at(4, 2), RGB(1, 2, 3));
  EXPECT_EQ(img.at(0, 0), kWhite);
  // Cut inside the image data: the header reads, the rows do not.
  const auto whole = std::filesystem::file_size(path);
  std::filesystem::copy_file(path, Host("cut.png"));
  // The last 12 bytes are the closing chunk of a PNG, so taking off 20 also removes the 8 bytes
  // before it.
  std::filesystem::resize_file(Host("cut.png"), whole - 20);
  EXPECT_EQ(plat::ReadPng(Host("cut.png"), &img), static_cast<DWORD>(ERROR_INVALID_DATA));
  std::ofstream(Host("bad.png")) << "\x89PNG\r\n\x1a\n truncated";
  EXPECT_EQ(plat::ReadPng(Host("bad.png"), &img), static_cast<DWORD>(ERROR_INVALID_DATA));
  // `img` still holds the picture of the successful read, after two failed reads into it.
  EXPECT_EQ(img.width, 5);  // untouched on failure
  EXPECT_EQ(plat::ReadPng(Host("none.png"), &img), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(plat::WriteBitmapPng(bm, Host("no/such/dir/x.png")), static_cast<DWORD>(ERROR_CANTWRITE));
  EXPECT_EQ(plat::WriteBitmapPng(nullptr, path), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Writers of one picture at once (tests of two programs may save the same one): every write
// succeeds, the picture reads whole and no part file is left.
TEST_F(Gdi, WritersOfOnePngAtOnceAllSucceed) {
  plat::Image picture;
  picture.width = 64;
  picture.height = 48;
  picture.pixels.assign(64 * 48, RGB(10, 20, 30));
  const auto path = Host("shared.png");
  // The threads count failures here and the test checks the sum once they have ended; the picture
  // and the path are merely read by them.
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < 25; ++i)
        if (plat::WritePng(picture, path) != ERROR_SUCCESS) ++failures;
    });
  // All 100 writes must be over before the file is read and the directory is searched, or a part
  // file still in use would be counted as left behind.
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  plat::Image read;
  ASSERT_EQ(plat::ReadPng(path, &read), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(read.pixels, picture.pixels);
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// Another process of the machine: the font families it enumerates and whether it gets a display.
MFPTEST_CHILD(list_fonts) {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // Exit code 3 stands for "no display" and is what the parent test looks for.
  if (!screen) return 3;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::vector<Seen> seen;
  EnumFontFamiliesExW(screen, &lf, Collect, reinterpret_cast<LPARAM>(&seen), 0);
  DeleteDC(screen);
  // One line per entry, face and character set. Each 16-bit unit is narrowed to one char, which
  // fits plain ASCII names like those the test sets.
  for (auto& s : seen) std::printf("%s/%d\n", std::string(s.face.begin(), s.face.end()).c_str(), s.charset);
  return 0;
}

TEST_F(Gdi, TheFontListAndDisplayAreTheMachines) {
  plat::SetFontList({{u"Arial", TRUETYPE_FONTTYPE, {ANSI_CHARSET}}, {u"Courier", DEVICE_FONTTYPE, {GREEK_CHARSET}}});
  auto r = mfptest::RunChild("list_fonts");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The child runs as its own process, so this output shows that the list set here reaches beyond
  // this process. ANSI_CHARSET prints as 0 and GREEK_CHARSET as 161.
  EXPECT_EQ(r.output, "Arial/0\nCourier/161\n");
  plat::SetDisplayAvailable(false);
  EXPECT_EQ(mfptest::RunChild("list_fonts").exit_code, 3);
}

// Plain arithmetic on rectangles, so it does without the fixture and its root.
TEST(GdiRects, Helpers) {
  RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, r{};
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  EXPECT_TRUE(EqualRect(&r, &(const RECT&)RECT{5, 5, 10, 10}));
  EXPECT_TRUE(UnionRect(&r, &a, &b));
  EXPECT_TRUE(EqualRect(&r, &(const RECT&)RECT{0, 0, 20, 20}));
  RECT far{30, 30, 40, 40};
  EXPECT_FALSE(IntersectRect(&r, &a, &far));
  // Rectangles that do not meet leave an empty result and not the previous contents of `r`.
  EXPECT_TRUE(IsRectEmpty(&r));
  // The left and top edges belong to a rectangle, the right and bottom ones do not: (0, 0) is
  // inside, x = 10 is outside.
  EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
  // Inflating by (2, 1) moves all four sides outwards to {-2, -1, 12, 11}; the offset then adds 1
  // to each.
  InflateRect(&a, 2, 1);
  OffsetRect(&a, 1, 1);
  EXPECT_TRUE(EqualRect(&a, &(const RECT&)RECT{-1, 0, 13, 12}));
}

}  // namespace
