// The video clips the animation control plays: a RIFF "AVI " file with one video stream of
// uncompressed (8, 16, 24 or 32 bits per pixel) or run-length encoded 8-bit frames. Every
// size and count is checked against the data; a clip that does not read whole is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "win/wingdi.h"

namespace plat {

inline constexpr int kMaxAviSide = 4096;  // pixels each way

struct AviClip {
  std::uint32_t us_per_frame = 0;  // never 0
  int width = 0;
  int height = 0;
  bool top_down = false;  // rows stored from the top (uncompressed frames only)
  WORD bit_count = 0;
  DWORD compression = BI_RGB;             // BI_RGB or BI_RLE8
  std::vector<RGBQUAD> palette;           // 256 entries for 8-bit clips
  std::vector<std::vector<BYTE>> frames;  // each frame's data as stored (empty: the previous frame again)

  // Bytes of one uncompressed row and of a whole frame (rows padded to four bytes).
  std::size_t Stride() const { return ((static_cast<std::size_t>(width) * bit_count + 31) / 32) * 4; }
  std::size_t FrameBytes() const { return Stride() * static_cast<std::size_t>(height); }
};

std::optional<AviClip> ParseAvi(std::span<const BYTE> data);

// Makes `canvas` (FrameBytes() long, uncompressed rows in the clip's order and depth) show
// frame `index`, drawn over what it shows now: a run-length frame changes only the pixels it
// names, so the canvas must show frame index - 1 (or be new and zeroed for frame 0). False
// for an index out of range.
bool DrawAviFrame(const AviClip& clip, std::size_t index, std::vector<BYTE>& canvas);

}  // namespace plat
