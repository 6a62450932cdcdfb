// Imaging: DIB blocks, JPEG and group 4 in memory.
#include <gtest/gtest.h>

#include <cstring>

#include <plat/imaging.h>

namespace im = plat::imaging;

namespace {

// Vertical bars 8 pixels wide, alternating black and white, on an odd width.
HGLOBAL Bars(int width, int height) {
  // Only the white bars are written below, so the black ones rely on the new block starting out as
  // zeros. Example: x = 9 lies in bar 1 and sets mask 0x40 in byte 1.
  HGLOBAL h = im::CreateDib(width, height, 1);
  im::DibView v;
  EXPECT_TRUE(im::ViewDib(h, &v));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x / 8) % 2 == 1) v.Row(y)[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));  // index 1: white
  // The caller owns the block and releases it with GlobalFree.
  return h;
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
int Bit(const im::DibView& v, int x, int y) { return (v.Row(y)[x / 8] >> (7 - x % 8)) & 1; }

TEST(Imaging, GroupFourDecodedInvertedAndEncodedAgainGivesTheSameBytes) {
  // At 61 pixels the last byte of a row holds only 5 of them, so the round trip also covers a
  // partly used byte.
  HGLOBAL bars = Bars(61, 17);
  std::vector<unsigned char> g4;
  ASSERT_EQ(im::EncodeG4(bars, &g4), im::kSuccess);
  HGLOBAL page = nullptr;
  // Group 4 data carries no dimensions, so width, height and both resolutions have to be passed
  // in.
  ASSERT_EQ(im::DecodeG4(g4.data(), g4.size(), 61, 17, 200, 100, &page), im::kSuccess);
  im::DibView v, b;
  ASSERT_TRUE(im::ViewDib(page, &v));
  ASSERT_TRUE(im::ViewDib(bars, &b));
  // Decoded: the coded bits (1 black) under {black, white}, the negative until inverted.
  EXPECT_EQ(v.colours[0].rgbRed, 0);
  EXPECT_EQ(v.colours[1].rgbRed, 255);
  // 200 dots per inch / 0.0254 = 7874 per metre.
  EXPECT_EQ(v.header->biXPelsPerMeter, 7874);
  for (int x = 0; x < 61; ++x) EXPECT_EQ(Bit(v, x, 5), 1 - Bit(b, x, 5)) << x;
  // The view points into the block, so inverting whole rows, padding included, changes the page
  // that is encoded again below.
  for (int y = 0; y < v.height; ++y)
    for (size_t i = 0; i < v.stride; ++i) v.Row(y)[i] = static_cast<unsigned char>(~v.Row(y)[i]);
  for (int x = 0; x < 61; ++x) EXPECT_EQ(Bit(v, x, 9), Bit(b, x, 9)) << x;
  std::vector<unsigned char> again;
  ASSERT_EQ(im::EncodeG4(page, &again), im::kSuccess);
  EXPECT_EQ(again, g4);
  GlobalFree(page);
  GlobalFree(bars);
}

TEST(Imaging, JpegOfColourAndGreyDecodesNearThePicture) {
  // A row is 33 * 3 = 99 bytes padded to 100, so pixels must be reached through Row rather than by
  // a running offset.
  HGLOBAL colour = im::CreateDib(33, 20, 24, 300, 300);
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(colour, &v));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 33; ++x) {
      unsigned char* p = v.Row(y) + 3 * x;
      p[0] = 200, p[1] = 40, p[2] = 10;  // blue, green, red
    }
  std::vector<unsigned char> jpeg;
  // A lower factor means better quality: 15 maps to libjpeg quality 88.
  ASSERT_EQ(im::EncodeJpeg(colour, 15, &jpeg), im::kSuccess);
  ASSERT_TRUE(im::IsJpeg(jpeg.data(), jpeg.size()));
  HGLOBAL back = nullptr;
  ASSERT_EQ(im::DecodeJpeg(jpeg.data(), jpeg.size(), &back), im::kSuccess);
  im::DibView w;
  ASSERT_TRUE(im::ViewDib(back, &w));
  EXPECT_EQ(w.bitCount, 24);
  EXPECT_EQ(w.width, 33);
  // JPEG is lossy, so a pixel away from the edges is compared within a tolerance.
  EXPECT_NEAR(w.Row(10)[3 * 16 + 0], 200, 6);
  EXPECT_NEAR(w.Row(10)[3 * 16 + 2], 10, 6);
  EXPECT_EQ(w.header->biXPelsPerMeter, 11811);  // 300 dpi carried through the JFIF density
  GlobalFree(back);
  GlobalFree(colour);

  HGLOBAL grey = im::CreateDib(16, 16, 8);
  ASSERT_TRUE(im::ViewDib(grey, &v));
  // Filling stride times height sets every row, whichever way up they are stored.
  std::memset(v.bits, 77, v.stride * 16);
  ASSERT_EQ(im::EncodeJpeg(grey, 50, &jpeg), im::kSuccess);
  ASSERT_EQ(im::DecodeJpeg(jpeg.data(), jpeg.size(), &back), im::kSuccess);
  ASSERT_TRUE(im::ViewDib(back, &w));
  // A grey picture comes back with 8 bits per pixel and is not widened to 24.
  EXPECT_EQ(w.bitCount, 8);
  EXPECT_NEAR(w.Row(3)[3], 77, 2);
  GlobalFree(back);
  GlobalFree(grey);
}

TEST(Imaging, BadDataAndBlocksAreRefused) {
  // Opens with JPEG's start and APP0 markers but holds no picture, so checking the first bytes is
  // not enough to refuse it.
  const unsigned char junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 2, 1, 2, 3};
  // Starts out non-null to show that a failed decode clears the result.
  HGLOBAL out = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(im::DecodeJpeg(junk, sizeof junk, &out), im::kBadData);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(im::DecodeJpeg(junk + 1, sizeof junk - 1, &out), im::kBadData);
  EXPECT_EQ(im::DecodeG4(junk, sizeof junk, 1728, 2200, 200, 200, &out), im::kBadData);
  // A zero width is a caller's error, reported apart from bad data.
  EXPECT_EQ(im::DecodeG4(junk, sizeof junk, 0, 10, 200, 200, &out), im::kInvalidParameter);
  // A header that claims more rows than the block holds.
  HGLOBAL small = im::CreateDib(8, 8, 8);
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(small, &v));
  // The header is edited inside the block itself, so the next ViewDib sees 9 rows where 8 were
  // allocated.
  v.header->biHeight = 9;
  EXPECT_FALSE(im::ViewDib(small, &v));
  std::vector<unsigned char> data;
  EXPECT_EQ(im::EncodeJpeg(small, 50, &data), im::kInvalidParameter);
  GlobalFree(small);
  HGLOBAL grey = im::CreateDib(8, 8, 8);
  // Group 4 codes two-level pictures, so a valid 8-bit block is unsupported rather than invalid.
  EXPECT_EQ(im::EncodeG4(grey, &data), im::kUnsupported);
  GlobalFree(grey);
}

TEST(Imaging, QualityFactorsMapOntoLibjpegQuality) {
  // The pairs fit 100 - 0.8 * factor, held to at least 1: 15 gives 100 - 12 = 88, and 255 would
  // give -104, so 1.
  const int table[][2] = {{15, 88}, {50, 60}, {100, 20}, {0, 100}, {255, 1}};
  for (auto& row : table) EXPECT_EQ(im::JpegQuality(row[0]), row[1]) << row[0];
}

}  // namespace
