// Page files for the simulated device, made from known pictures: group 4 bars, JPEG colour
// quadrants (4:4:4 and 4:2:0), grey JPEG, JPEG without its JFIF segment, and the raster
// formats of the stand-in raster library (pekLibW.h documents them).
#pragma once

#include <cstdint>
#include <string>

namespace boxservice {

// The known pictures, sampled at (x, y) top-down.
// Bars: black vertical bars 8 pixels wide every 16 pixels (x % 16 < 8), white between.
bool BarBlack(int x, int y);
// Quadrants: red top left, green top right, blue bottom left, white bottom right.
std::uint32_t QuadrantRgb(int x, int y, int width, int height);  // 0xRRGGBB
// Grey ramp: the grey level rises by column.
int RampGrey(int x, int width);

// Raw group 4 data (no header) of the bars.
std::string G4Bars(int width, int height);
// JPEG of the quadrants, sampling 444 or 420; with the JFIF segment unless `app0` is false.
std::string JpegQuadrants(int width, int height, int sampling, bool app0 = true);
// Grey JPEG of the ramp.
std::string JpegGrey(int width, int height, bool app0 = true);
// The black-and-white raster of the bars with a header of `header_bytes`.
std::string BwRasterBars(int width, int height, int header_bytes);
// The CMYK 1-bit raster of the quadrants (red = M + Y, green = C + Y, blue = C + M).
std::string CmykQuadrants(int width, int height);
// The indexed raster of the quadrants and its decode data (index 0 red, 1 green, 2 blue, 3 white).
std::string IndexedQuadrants(int width, int height);
std::string IndexedDecodeData();
// The TJPEG raster: its header and the 4:4:4 JPEG of the quadrants.
std::string TjpegQuadrants(int width, int height);

}  // namespace boxservice
