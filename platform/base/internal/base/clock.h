// The layer's clock: the host's, or the one a test fixed (plat/testing/clock.h).
#pragma once

#include <cstdint>

#include "win/windef.h"

namespace plat {

inline constexpr const char* kFixedClockEnv = "MFP_FIXED_CLOCK";

// 100-ns intervals since 1601-01-01 UTC.
std::int64_t NowFileTime();
// Milliseconds since the system started.
std::uint64_t NowTickMs();
bool ClockIsFixed();

// Told when the tick count moves other than by the passing of time: `rebase` when the clock is
// fixed, moved to another moment or given back to the host (from `old_tick` to `new_tick`), not
// when a fixed clock is advanced. Timers keep their remaining time across a rebase and fall due
// on an advance. Called without the clock's lock held; one listener (the window system).
using ClockChangeHook = void (*)(std::uint64_t old_tick, std::uint64_t new_tick, bool rebase);
void SetClockChangeHook(ClockChangeHook hook);

// The machine's time-zone bias in minutes west of UTC (machine setting TimeZoneBias).
LONG TimeZoneBiasMinutes();

// Seconds since 1970 <-> file time.
inline constexpr std::int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

}  // namespace plat
