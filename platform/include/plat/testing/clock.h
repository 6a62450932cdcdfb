// Fixing the layer's clock. Normally it is the host's; a test can fix it at a moment and
// advance it by hand. A fixed clock is the machine's: it lives in the record
// "<root>/run/clock", which every process of the root that runs under it follows (a child
// learns of it through the environment variable MFP_FIXED_CLOCK, "<file time>,<tick count ms>",
// which SetFixedClock sets and which the values of a missing record fall back to).
//
// Window timers always fall due on a fixed clock. Virtual time is the opt-in beyond that: with
// SetFixedClockWaits (or the auto-advance) on, Sleep and the time-outs of WaitForSingleObject,
// WaitForMultipleObjects and MsgWaitForMultipleObjects count on the fixed clock too; they end
// only when an advance passes them, by hand or by the auto-advance. The layer's own limits
// (starting a local server, the store's busy time-outs, sockets) keep host time.
#pragma once

#include <cstdint>

#include "win/windef.h"

namespace plat {

// Fixes the clock at `utc` (a UTC SYSTEMTIME, or a file time) with the tick count at `tick_ms`.
void SetFixedClock(const SYSTEMTIME& utc, std::uint64_t tick_ms = 3'600'000);
void SetFixedClock(std::int64_t filetime, std::uint64_t tick_ms = 3'600'000);
// Moves a fixed clock (and its tick count) on, for every process of the machine.
void AdvanceFixedClock(std::int64_t ms);
// Back to the host's clock (and removes MFP_FIXED_CLOCK); virtual time goes off.
void ClearFixedClock();

// Sleeps and wait time-outs on the fixed clock (on) or in host time (off, the default), for
// every process of the machine. Ignored while the clock is the host's.
void SetFixedClockWaits(bool on);

// With the auto-advance on (which puts the waits on the fixed clock), the fixed clock jumps to the earliest pending end
// (a sleep, a wait's time-out, a window timer of a thread in a message wait) as soon as every thread the layer knows,
// in every process of the machine, is parked in such a wait, a message wait or a cross-thread SendMessage. The layer
// knows the threads CreateThread started and every thread that once waited in one of those calls; one that runs (a
// network transfer, any other call) holds the clock still.
void SetFixedClockAutoAdvance(bool on);

// The earliest pending end among the parked threads of the machine (UINT64_MAX when none).
std::uint64_t FixedClockPendingEnd();
// Waits, up to `host_timeout_ms` of host time, until the earliest pending end of the machine is
// `tick` (so a test knows that the wait it will advance past has begun).
bool WaitForFixedClockPending(std::uint64_t tick, DWORD host_timeout_ms = 20000);
// Waits, up to `host_timeout_ms` of host time, until thread `thread_id` (GetCurrentThreadId's)
// of this process is parked on the fixed clock with its end at `tick`: the earliest end alone
// cannot tell whose wait it is when two threads' ends fall together.
bool WaitForFixedClockParked(std::uint64_t tick, DWORD thread_id, DWORD host_timeout_ms = 20000);

}  // namespace plat
