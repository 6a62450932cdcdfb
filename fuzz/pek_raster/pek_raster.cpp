// Page files in our raster formats as the stand-in raster library decodes them, then rotated,
// halved and made a DIB: a picture or a clean failure code, never a read outside the data.
//   byte 0: format (0 CMYK, 1 black and white, 2 indexed, 3 TJPEG); byte 1: rotation / 90
//   (low 2 bits) and halving (bit 2); bytes 2-5: the two sizes (16-bit little-endian each);
//   byte 6: the black-and-white header length; bytes 7-8: the indexed colour count; then the
//   page file.
#include <cstdint>
#include <cstring>
#include <vector>

#include <win/memoryapi.h>

#include "raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  auto u16 = [&](size_t at) { return static_cast<DWORD>(data[at] | data[at + 1] << 8); };
  // Sizes kept small enough for the fuzzer's speed; the checks do not depend on them.
  const DWORD main_scan = u16(2) % 1200, sub_scan = u16(4) % 1200, rotation = (data[1] & 3) * 90u;
  std::vector<unsigned char> file(data + 9, data + size);
  // Decode data of the checked length: "AMBD", the count, 256 colours.
  std::vector<unsigned char> decode(6 + 3 * 256, 0x55);
  std::memcpy(decode.data(), "AMBD", 4);
  decode[4] = data[7];
  decode[5] = data[8];
  try {
    raster::Picture p;
    switch (data[0] % 4) {
      case 0: p = raster::DecodeCmyk(file, main_scan, sub_scan); break;
      case 1: p = raster::DecodeBlackAndWhite(file, main_scan, sub_scan, data[6]); break;
      case 2: p = raster::DecodeIndexed(file, decode.data(), main_scan, sub_scan); break;
      default: p = raster::DecodeTjpeg(file, main_scan, sub_scan); break;
    }
    p = raster::Rotate(std::move(p), rotation);
    if (data[1] & 4) p = raster::Halve(std::move(p));
    GlobalFree(raster::ToDib(p, 2000, 2000));
  } catch (const raster::Failure& f) {
    if (f.code != 13 && f.code != 87 && f.code != 8) __builtin_trap();
  }
  return 0;
}
