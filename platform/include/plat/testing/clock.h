// Fixing the layer's clock. Normally it is the host's; a test can fix it at a moment and
// advance it by hand, and a fixed clock passes to child processes through the environment
// variable MFP_FIXED_CLOCK ("<file time>,<tick count ms>", both decimal), which SetFixedClock
// sets.
#pragma once

#include <cstdint>

#include "win/windef.h"

namespace plat {

// Fixes the clock at `utc` (a UTC SYSTEMTIME, or a file time) with the tick count at `tick_ms`.
void SetFixedClock(const SYSTEMTIME& utc, std::uint64_t tick_ms = 3'600'000);
void SetFixedClock(std::int64_t filetime, std::uint64_t tick_ms = 3'600'000);
// Moves a fixed clock (and its tick count) on.
void AdvanceFixedClock(std::int64_t ms);
// Back to the host's clock (and removes MFP_FIXED_CLOCK).
void ClearFixedClock();

}  // namespace plat
