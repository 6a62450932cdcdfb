// The page file writer of the simulated device (pages.h).
#include "boxservice/pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include <plat/imaging.h>
#include <win/memoryapi.h>

namespace boxservice {

bool BarBlack(int x, int) { return x % 16 < 8; }

// Integer halves put the middle column and row of an odd size into the right and bottom quadrants:
// at width 5, columns 0 and 1 are left, 2 to 4 right.
std::uint32_t QuadrantRgb(int x, int y, int width, int height) {
  bool right = x >= width / 2, bottom = y >= height / 2;
  if (!bottom) return right ? 0x00FF00 : 0xFF0000;
  return right ? 0xFFFFFF : 0x0000FF;
}

// Scaled to the last column, so the ramp ends at exactly 255: width 5 gives 0, 63, 127, 191, 255.
// Width 1 would divide by zero and gets 0 instead.
int RampGrey(int x, int width) { return width > 1 ? x * 255 / (width - 1) : 0; }

std::string G4Bars(int width, int height) {
  namespace im = plat::imaging;
  HGLOBAL dib = im::CreateDib(width, height, 1, 200, 200);
  im::DibView v;
  if (!dib || !im::ViewDib(dib, &v)) throw std::runtime_error("no DIB");
  // Only white pixels are written; the bars are the bits left at zero. The leftmost pixel is the
  // high bit, so x = 9 sets 0x40 in byte 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!BarBlack(x, y)) v.Row(y)[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));  // index 1 white
  std::vector<unsigned char> out;
  int r = im::EncodeG4(dib, &out);
  // Freed before the result is checked, so that the throw below does not leak the DIB.
  GlobalFree(dib);
  if (r != im::kSuccess) throw std::runtime_error("group 4 encoding failed");
  return std::string(out.begin(), out.end());
}

namespace {

// `pixels` holds rows top-down without padding, width * components bytes each. `sampling` counts
// only with three components, where any value but 444 gives 4:2:0.
std::string Jpeg(int width, int height, int components, int sampling, bool app0,
                 const std::vector<unsigned char>& pixels) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // Needs the input colour space set above and resets the other parameters, so quality, sampling
  // and the JFIF flag must follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (components == 3) {
    // Component 0 is luma once libjpeg has converted to YCbCr. The chroma factors stay 1, so 2
    // here halves the chroma both ways.
    int f = sampling == 444 ? 1 : 2;
    cinfo.comp_info[0].h_samp_factor = f;
    cinfo.comp_info[0].v_samp_factor = f;
  }
  cinfo.write_JFIF_header = app0 ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(&pixels[static_cast<size_t>(cinfo.next_scanline) * width * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // libjpeg allocated this buffer and leaves it to the caller; destroying the compressor does not
  // release it.
  std::string s(reinterpret_cast<char*>(mem), size);
  std::free(mem);
  return s;
}

std::vector<unsigned char> QuadrantPixels(int width, int height) {
  std::vector<unsigned char> px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = QuadrantRgb(x, y, width, height);
      px.push_back(static_cast<unsigned char>(c >> 16));
      px.push_back(static_cast<unsigned char>(c >> 8));
      px.push_back(static_cast<unsigned char>(c));
    }
  return px;
}

// Low byte first, whatever the host's byte order: 200 becomes C8 00 00 00.
void Put32(std::string* s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

std::string JpegQuadrants(int width, int height, int sampling, bool app0) {
  return Jpeg(width, height, 3, sampling, app0, QuadrantPixels(width, height));
}

std::string JpegGrey(int width, int height, bool app0) {
  std::vector<unsigned char> px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px.push_back(static_cast<unsigned char>(RampGrey(x, width)));
  return Jpeg(width, height, 1, 0, app0, px);
}

// A set bit is black here, the reverse of the DIB in G4Bars. Rows are padded to whole bytes: width
// 20 gives FF 00 F0.
std::string BwRasterBars(int width, int height, int header_bytes) {
  std::string r(static_cast<size_t>(header_bytes), 'h');
  size_t row = (static_cast<size_t>(width) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::string bits(row, '\0');
    for (int x = 0; x < width; ++x)
      if (BarBlack(x, y)) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    r += bits;
  }
  return r;
}

std::string CmykQuadrants(int width, int height) {
  size_t row = (static_cast<size_t>(width) + 7) / 8;
  std::string planes[4];
  for (auto& p : planes) p.assign(row * height, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = QuadrantRgb(x, y, width, height);
      // An ink is laid where its complementary channel is zero: red (0xFF0000) lacks green and
      // blue, so it gets M and Y. White gets none, and the fourth plane stays empty.
      bool ink[4] = {(c >> 16 & 0xFF) == 0, (c >> 8 & 0xFF) == 0, (c & 0xFF) == 0, false};
      for (int p = 0; p < 4; ++p)
        if (ink[p]) planes[p][y * row + x / 8] = static_cast<char>(planes[p][y * row + x / 8] | (0x80 >> (x % 8)));
    }
  return planes[0] + planes[1] + planes[2] + planes[3];
}

std::string IndexedQuadrants(int width, int height) {
  std::string r;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = QuadrantRgb(x, y, width, height);
      r.push_back(static_cast<char>(c == 0xFF0000 ? 0 : c == 0x00FF00 ? 1 : c == 0x0000FF ? 2 : 3));
    }
  return r;
}

std::string IndexedDecodeData() {
  std::string d = "AMBD";
  d.push_back(4);
  d.push_back(0);
  // RGB triples in the order of the indices that IndexedQuadrants writes; change both together.
  const unsigned char colours[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  d.append(reinterpret_cast<const char*>(colours), sizeof colours);
  return d;
}

std::string TjpegQuadrants(int width, int height) {
  std::string jpeg = JpegQuadrants(width, height, 444);
  std::string r = "TJPG";
  Put32(&r, static_cast<std::uint32_t>(width));
  Put32(&r, static_cast<std::uint32_t>(height));
  Put32(&r, 0);
  return r + jpeg;
}

}  // namespace boxservice
