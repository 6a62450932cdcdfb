// Bitmap files as the browser's page picture reads them: any bytes in, a bitmap whose colour
// table and every row lie inside what was read, or a clean refusal out.
#include <cstdint>
#include <fstream>

#include <plat/unicode.h>

#include "../fuzz_root.h"
#include "boxbrowse/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = fuzzroot::Profile("box_dib") / "picture.bmp";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CDib dib;
  const DWORD n = dib.Read(u"C:\\Users\\tester\\picture.bmp");
  if (!n) {
    if (dib.Info() || dib.Bits()) __builtin_trap();  // a refusal leaves the object empty
    return 0;
  }
  if (n != size || !dib.Info() || !dib.Bits()) __builtin_trap();
  const BITMAPINFOHEADER& h = dib.Info()->bmiHeader;
  const std::uint64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  // Every byte the drawing step reads: the colour table and the rows.
  unsigned sum = 0;
  const std::uint64_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : h.biClrUsed;
  for (std::uint64_t c = 0; c < colours; ++c) sum += dib.Info()->bmiColors[c].rgbRed;
  const auto* bits = static_cast<const unsigned char*>(dib.Bits());
  for (std::uint64_t i = 0; i < stride * rows; ++i) sum += bits[i];
  return static_cast<int>(sum & 0);
}
