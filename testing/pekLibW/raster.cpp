// The stand-in raster library's decoders and the steps after them.
#include "raster.h"

#include <cstring>

#include <win/memoryapi.h>

#include <plat/imaging.h>

namespace raster {

namespace {
namespace im = plat::imaging;
}  // namespace

// Every picture is created here, so later size arithmetic can count on sides of 1 to 65,535. The
// pixels start at 0, which is black in a 24-bit picture; DecodeIndexed relies on that.
Picture Make(DWORD w, DWORD h, int bits) {
  if (w == 0 || h == 0 || w > 65535 || h > 65535) throw Failure{87};
  Picture p;
  p.w = static_cast<int>(w);
  p.h = static_cast<int>(h);
  p.bits = bits;
  p.px.assign(static_cast<size_t>(w) * h * (bits == 1 ? 1 : 3), 0);
  return p;
}

Picture Rotate(Picture in, DWORD rotation) {
  // Whole turns drop out: 360 becomes 0 and 450 becomes 90.
  rotation %= 360;
  if (rotation == 0) return in;
  const int n = in.bits == 1 ? 1 : 3;
  // A quarter turn swaps the sides: 16 x 4 becomes 4 x 16.
  Picture out = Make(rotation == 180 ? in.w : in.h, rotation == 180 ? in.h : in.w, in.bits);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      int ox = x, oy = y;
      // Clockwise, the left column becomes the top row. In a 16 x 4 picture (0, 3) goes to (0, 0)
      // and (0, 0) to (3, 0).
      if (rotation == 90) ox = in.h - 1 - y, oy = x;
      else if (rotation == 180) ox = in.w - 1 - x, oy = in.h - 1 - y;
      else ox = y, oy = in.w - 1 - x;  // 270
      std::memcpy(out.At(ox, oy), in.At(x, y), n);
    }
  return out;
}

Picture Halve(Picture in) {
  const int n = in.bits == 1 ? 1 : 3;
  // Odd sizes round down, 5 to 2, and a side of 1 stays 1 because Make refuses 0.
  Picture out = Make(in.w / 2 ? in.w / 2 : 1, in.h / 2 ? in.h / 2 : 1, in.bits);
  // Takes the pixel at even coordinates without averaging. The largest column read is 2 * (w / 2)
  // - 2, so an odd last column is dropped and no read passes the edge.
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) std::memcpy(out.At(x, y), in.At(2 * x, 2 * y), n);
  return out;
}

HGLOBAL ToDib(const Picture& p, DWORD xres, DWORD yres) {
  // The resolutions come in tenths of a dot per inch, so 2000 is passed on as 200.
  HGLOBAL dib = im::CreateDib(p.w, p.h, p.bits, static_cast<int>(xres / 10), static_cast<int>(yres / 10));
  if (!dib) throw Failure{8};
  im::DibView v;
  im::ViewDib(dib, &v);
  for (int y = 0; y < p.h; ++y) {
    unsigned char* row = v.Row(y);
    const unsigned char* src = &p.px[static_cast<size_t>(y) * p.w * (p.bits == 1 ? 1 : 3)];
    for (int x = 0; x < p.w; ++x) {
      if (p.bits == 1) {
        // Bits are only ever set, so 0 pixels depend on the new DIB's rows starting cleared. Pixel
        // 9 is bit 0x80 >> 1 = 0x40 of byte 1.
        if (src[x]) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      } else {
        // A DIB stores blue, green, red, while Picture holds red, green, blue.
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
    }
  }
  return dib;
}

// The leftmost pixel is the top bit: x = 9 reads byte 1 shifted right by 6.
static int Bit(const unsigned char* rows, size_t stride, int x, int y) {
  return (rows[stride * y + x / 8] >> (7 - x % 8)) & 1;
}

// Called before any pixel is read, since the loops index the data unchecked. Surplus bytes are
// accepted.
static void Need(const std::vector<unsigned char>& data, size_t bytes) {
  if (data.size() < bytes) throw Failure{13};
}

Picture DecodeCmyk(const std::vector<unsigned char>& d, DWORD main_scan, DWORD sub_scan) {
  Picture p = Make(main_scan, sub_scan, 24);
  // Make has already bounded both sizes, so the sum cannot wrap. 16 x 4 gives rows of 2 bytes,
  // planes of 8 and a file of at least 32.
  const size_t stride = (main_scan + 7) / 8, plane = stride * sub_scan;
  Need(d, 4 * plane);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int c = Bit(d.data(), stride, x, y), m = Bit(d.data() + plane, stride, x, y),
          yl = Bit(d.data() + 2 * plane, stride, x, y), k = Bit(d.data() + 3 * plane, stride, x, y);
      unsigned char* o = p.At(x, y);
      o[0] = (c | k) ? 0 : 255;
      o[1] = (m | k) ? 0 : 255;
      o[2] = (yl | k) ? 0 : 255;
    }
  return p;
}

Picture DecodeBlackAndWhite(const std::vector<unsigned char>& d, DWORD main_scan, DWORD sub_scan, DWORD header) {
  Picture p = Make(main_scan, sub_scan, 1);
  const size_t stride = (main_scan + 7) / 8;
  // 16 x 4 with a 16-byte header needs 16 + 2 * 4 = 24 bytes.
  Need(d, header + stride * sub_scan);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) *p.At(x, y) = static_cast<unsigned char>(Bit(d.data() + header, stride, x, y));
  return p;
}

Picture DecodeIndexed(const std::vector<unsigned char>& d, const unsigned char* decode, DWORD main_scan,
                      DWORD sub_scan) {
  if (!decode || std::memcmp(decode, "AMBD", 4) != 0) throw Failure{13};
  // Low byte first, so the bytes 2, 0 mean 2 colours. The colours start at offset 6.
  const int colours = decode[4] | decode[5] << 8;
  if (colours < 1 || colours > 256) throw Failure{13};
  Picture p = Make(main_scan, sub_scan, 24);
  Need(d, static_cast<size_t>(main_scan) * sub_scan);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int i = d[static_cast<size_t>(y) * main_scan + x];
      // With 2 colours, index 2 has no entry and its pixel keeps the black that Make gave it.
      if (i < colours) std::memcpy(p.At(x, y), decode + 6 + 3 * i, 3);
    }
  return p;
}

Picture DecodeTjpeg(const std::vector<unsigned char>& d, DWORD width, DWORD height) {
  // Must precede the header reads and the `size() - 16` below, which would wrap for a shorter
  // file.
  Need(d, 16);
  auto u32 = [&](size_t at) {
    // The top byte is made unsigned before the shift, because a value of 128 or more would
    // overflow an int.
    return static_cast<DWORD>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<DWORD>(d[at + 3]) << 24);
  };
  if (std::memcmp(d.data(), "TJPG", 4) != 0 || u32(4) != width || u32(8) != height) throw Failure{13};
  HGLOBAL dib = nullptr;
  int r = im::DecodeJpeg(d.data() + 16, d.size() - 16, &dib);
  // Running out of memory keeps its own code; other decoder errors count as bad data.
  if (r != im::kSuccess) throw Failure{r == im::kNoMemory ? 8u : 13u};
  im::DibView v;
  im::ViewDib(dib, &v);
  Picture p = Make(static_cast<DWORD>(v.width), static_cast<DWORD>(v.height), 24);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      unsigned char* o = p.At(x, y);
      // Grey pixels go through the DIB's colour table, so the picture is 24-bit in both cases, as
      // is the DIB made from it.
      if (v.bitCount == 8) {
        const RGBQUAD& c = v.colours[v.Row(y)[x]];
        o[0] = c.rgbRed, o[1] = c.rgbGreen, o[2] = c.rgbBlue;
      } else {
        const unsigned char* i = v.Row(y) + 3 * x;
        o[0] = i[2], o[1] = i[1], o[2] = i[0];
      }
    }
  GlobalFree(dib);
  return p;
}

}  // namespace raster
