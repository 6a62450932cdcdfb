// Bitmap files as the browser's thumbnail view turns them into its square pictures: the first
// byte chooses the size kind (1, 2, 3) and the keep-size flag, the rest is the file. Any bytes
// in, a square of the kind's side or none out.
#include <cstdint>
#include <fstream>

#include <win/wingdi.h>

#include "../fuzz_root.h"
#include "boxbrowse/backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = fuzzroot::Profile("box_thumbnail") / "Dummy1.bmp";
  if (size == 0) return 0;
  const int kind = data[0] % 3 + 1;
  const BOOL keep = (data[0] & 0x80) != 0;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  HBITMAP square = CSHLIBBackEndData::MakeThumbnailBitmap(kind, "C:\\Users\\tester\\Dummy1.bmp", keep);
  if (!square) return 0;
  BITMAP info{};
  const int side = kind == 1 ? 85 : kind == 2 ? 127 : 255;
  if (!GetObjectW(square, sizeof info, &info) || info.bmWidth != side || info.bmHeight != side) __builtin_trap();
  DeleteObject(square);
  return 0;
}
