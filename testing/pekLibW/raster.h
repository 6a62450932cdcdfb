// The stand-in raster library's decoders of our raster formats (pekLibW.h), and the rotation,
// halving and DIB steps that follow them. A failure throws Failure with its system code.
#pragma once

#include <cstdint>
#include <vector>

#include <win/windef.h>

namespace raster {

struct Failure {
  DWORD code;
};

// A top-down picture being made: 1 bit (0/1 per pixel) or 24 bits (red, green, blue).
struct Picture {
  int w = 0, h = 0, bits = 24;
  std::vector<unsigned char> px;  // 1 byte per pixel for 1 bit, 3 otherwise
  unsigned char* At(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * (bits == 1 ? 1 : 3)]; }
};

// An empty picture; sizes of 0 or above 65,535 fail with 87.
Picture Make(DWORD w, DWORD h, int bits);
Picture Rotate(Picture in, DWORD rotation);
Picture Halve(Picture in);
HGLOBAL ToDib(const Picture& p, DWORD xres, DWORD yres);

// The formats; data shorter than the sizes say, or not of the format, fails with 13.
Picture DecodeCmyk(const std::vector<unsigned char>& d, DWORD main_scan, DWORD sub_scan);
Picture DecodeBlackAndWhite(const std::vector<unsigned char>& d, DWORD main_scan, DWORD sub_scan, DWORD header);
// `decode`: "AMBD", a 16-bit count and that many colours (its length checked by the caller).
Picture DecodeIndexed(const std::vector<unsigned char>& d, const unsigned char* decode, DWORD main_scan,
                      DWORD sub_scan);
Picture DecodeTjpeg(const std::vector<unsigned char>& d, DWORD width, DWORD height);

}  // namespace raster
