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

// The machine's time-zone bias in minutes west of UTC (machine setting TimeZoneBias).
LONG TimeZoneBiasMinutes();

// Seconds since 1970 <-> file time.
inline constexpr std::int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

}  // namespace plat
