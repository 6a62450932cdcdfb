// The layer's clock: the host's, or the one a test fixed (plat/testing/clock.h).
#pragma once

#include <cstddef>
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

// Virtual time (plat/testing/clock.h). Callers branch on WaitsOnFixedClock() first, so waits in
// host time cost them nothing more.
bool WaitsOnFixedClock();
//
// The futex word that moves on every change of the fixed clock (an advance, a new moment, the
// host's clock back); read it before the tick count and wait on it to see the clock move.
// Null while the waits count in host time.
std::uint32_t* FixedClockWord();
// Sleeps `ms` (INFINITE: for ever) on the fixed clock, parked with the end now + ms.
void SleepOnFixedClock(DWORD ms);

inline constexpr std::uint64_t kNoPendingEnd = UINT64_MAX;

// The calling thread is one the layer knows (CreateThread's threads, for their whole run; any
// thread once it parks): while it is not parked it holds the auto-advance.
void KnowThisThread();

// Parks the calling thread while the scope lives, with its pending end on the tick count
// (kNoPendingEnd: none) and the futex words whose change from `values` means it is about to
// run again. Does nothing while the waits count in host time.
class ParkedScope {
 public:
  ParkedScope(std::uint64_t end_tick, const std::uint32_t* const* words, const std::uint32_t* values, std::size_t n);
  ~ParkedScope();
  ParkedScope(const ParkedScope&) = delete;
  ParkedScope& operator=(const ParkedScope&) = delete;

 private:
  void* entry_ = nullptr;
};

// The machine's time-zone bias in minutes west of UTC (machine setting TimeZoneBias).
LONG TimeZoneBiasMinutes();

// Seconds since 1970 <-> file time.
inline constexpr std::int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

}  // namespace plat
