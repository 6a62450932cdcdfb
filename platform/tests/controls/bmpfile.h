// Writes a 24-bit bitmap file (bottom-up rows) whose pixel colours a function gives, for the
// tests that load pictures from files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "win/wingdi.h"

namespace mfptest {

// Builds the whole bitmap file in memory, the two headers and then the pixel rows, asking the
// function for each pixel's colour, and writes it out in one go.
inline void WriteBmp(const std::filesystem::path& file, int width, int height,
                     const std::function<COLORREF(int x, int y)>& colour) {
  // Rows are padded to a multiple of four bytes: width 3 needs 9 and takes 12.
  const int row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t bits = static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(height), off = 14 + 40;
  std::vector<std::uint8_t> b(off + bits, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    // Lowest byte first, as the format requires.
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, off + bits);
  put32(10, off);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A positive height means the bottom row comes first: with height 2, file row 0 asks for y =
      // 1.
      const COLORREF c = colour(x, height - 1 - y);
      const std::size_t p =
          off + static_cast<std::size_t>(y) * static_cast<std::size_t>(row) + static_cast<std::size_t>(x) * 3;
      b[p] = GetBValue(c);
      b[p + 1] = GetGValue(c);
      b[p + 2] = GetRValue(c);
    }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace mfptest
