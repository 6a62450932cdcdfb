// Imaging: device-independent bitmaps (DIBs) in global memory, JPEG over libjpeg-turbo and raw
// CCITT group 4 over libtiff, all in memory.
//
// A DIB block is a BITMAPINFOHEADER (40 bytes), its colour table (2, 16 or 256 entries for 1, 4
// and 8 bits, none for 24 and 32) and the rows, bottom-up, each padded to 4 bytes.
//
// One-bit pictures. Group 4 data codes 1 for black. A decoded group 4 page keeps those bits
// under the colour table {black, white}, so the DIB shows the negative until the caller inverts
// its bytes, which the box tools do for every black-and-white page (colour kind 2); the result
// is then the picture under the usual table (index 0 black, 1 white). The encoder follows the
// colour table: whichever index is the lighter colour is coded white. A page decoded, inverted
// and encoded again gives back the same group 4 bytes.
//
// Quality factors are on the imaging kit's scale that the box tools pass (lower is finer): the
// libjpeg quality is 100 - 4 * factor / 5, kept within 1 to 100, so 15 -> 88, 50 -> 60, 100 -> 20.
//
// Results: 1 for success, otherwise one of the negative kit codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/memoryapi.h"
#include "win/windef.h"
#include "win/wingdi.h"

namespace plat::imaging {

inline constexpr int kSuccess = 1;
inline constexpr int kNoMemory = -1;
inline constexpr int kInvalidParameter = -9;
inline constexpr int kUnsupported = -12;
inline constexpr int kBadData = -27;

// A locked view of a DIB block; valid while the block lives and is not reallocated.
struct DibView {
  BITMAPINFOHEADER* header = nullptr;
  RGBQUAD* colours = nullptr;
  int colourCount = 0;
  unsigned char* bits = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
  int bitCount = 0;
  unsigned char* Row(int top_down_y) const { return bits + stride * static_cast<size_t>(height - 1 - top_down_y); }
};

size_t DibStride(int width, int bit_count);
// A zero-filled DIB of 1, 8 or 24 bits; 1 bit gets {black, white}, 8 bits a grey ramp.
// Resolutions in dots per inch (0: none). Null when out of memory or the size is not sane.
HGLOBAL CreateDib(int width, int height, int bit_count, int xdpi = 0, int ydpi = 0);
// Checks a block as a DIB (header, table and rows inside the block); false for anything else.
bool ViewDib(HGLOBAL dib, DibView* view);
// The number of bytes of header and colour table.
size_t DibHeaderBytes(const BITMAPINFOHEADER& header);

// JPEG data: starts with the start-of-image marker.
bool IsJpeg(const unsigned char* data, size_t size);
// Decodes JPEG data into a DIB: grey pictures as 8 bits, colour as 24 bits (blue, green, red).
int DecodeJpeg(const unsigned char* data, size_t size, HGLOBAL* dib);
// Encodes a DIB as JPEG: 8-bit DIBs with a grey table as grey, others as colour with 2 x 2
// chroma sampling. `quality_factor` on the kit's scale (above).
int EncodeJpeg(HGLOBAL dib, int quality_factor, std::vector<unsigned char>* out);
int JpegQuality(int quality_factor);

// Raw CCITT group 4 data (no header) of a width x height page.
int DecodeG4(const unsigned char* data, size_t size, int width, int height, int xdpi, int ydpi, HGLOBAL* dib);
// Encodes a 1-bit DIB as raw group 4 data.
int EncodeG4(HGLOBAL dib, std::vector<unsigned char>* out);

}  // namespace plat::imaging
