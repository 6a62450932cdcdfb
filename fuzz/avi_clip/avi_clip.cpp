// Video clips for the animation control: any bytes in, a clip whose every frame draws or a
// clean refusal out.
#include <cstdint>
#include <span>

#include "plat/avi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto clip = plat::ParseAvi(std::span<const BYTE>(data, size));
  if (!clip) return 0;
  if (clip->frames.empty() || clip->width < 1 || clip->height < 1 || clip->width > plat::kMaxAviSide ||
      clip->height > plat::kMaxAviSide || clip->us_per_frame == 0)
    __builtin_trap();
  std::vector<BYTE> canvas;
  for (std::size_t i = 0; i < clip->frames.size(); ++i)
    if (!plat::DrawAviFrame(*clip, i, canvas) || canvas.size() != clip->FrameBytes()) __builtin_trap();
  return 0;
}
