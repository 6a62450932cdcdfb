// Any bytes as a page of the device: a JPEG page (with the JFIF segment added when it lacks
// one) or a raw group 4 page of the sizes the input names, decoded into a DIB, inverted as a
// black-and-white page is; a result code, never a crash or a read outside the data.
//   byte 0: 0 JPEG, 1 group 4; then width, height, horizontal and vertical resolution in
//   tenths of a dot per inch (16-bit little-endian each); then the page data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <plat/imaging.h>

#include "../../boxaccess/src/internal.h"

namespace im = plat::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  auto u16 = [&](size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
  // The device's largest page: A3 at 600 dpi.
  unsigned width = u16(1) % 7100 + 1, height = u16(3) % 10000 + 1, xres = u16(5), yres = u16(7);
  HGLOBAL block = boxaccess::BlockAlloc(size - 9);
  if (!block) return 0;
  if (size > 9) std::memcpy(boxaccess::BlockData(block), data + 9, size - 9);
  HGLOBAL dib = nullptr;
  if (data[0] % 2 == 0) {
    if (boxaccess::AddJfifHeader(&block, xres, yres))
      im::DecodeJpeg(boxaccess::BlockData(block), boxaccess::BlockSize(block), &dib);
  } else {
    im::DecodeG4(boxaccess::BlockData(block), boxaccess::BlockSize(block), static_cast<int>(width),
                 static_cast<int>(height), static_cast<int>(xres / 10), static_cast<int>(yres / 10), &dib);
  }
  im::DibView v;
  if (dib && im::ViewDib(dib, &v)) {
    size_t bytes = (static_cast<size_t>(v.width) * v.bitCount + 7) / 8;
    for (int y = 0; y < v.height; ++y)
      for (size_t i = 0; i < bytes; ++i) v.Row(y)[i] = static_cast<unsigned char>(~v.Row(y)[i]);
  }
  if (dib) GlobalFree(dib);
  boxaccess::BlockFree(block);
  return 0;
}
