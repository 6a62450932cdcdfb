// The check at each entry point of the layer that a test may fail (plat/testing/faults.h). Off,
// it is one load and one branch.
#pragma once

#include <atomic>

#include "plat/testing/faults.h"
#include "win/errhandlingapi.h"

namespace plat {

namespace faults {
extern std::atomic<bool> g_on;
DWORD Count(FaultCall call);
}  // namespace faults

// The error the call must fail with, or 0 when it goes on as usual.
inline DWORD CallFault(FaultCall call) {
  return faults::g_on.load(std::memory_order_relaxed) ? faults::Count(call) : 0;
}

// True, with the last error set, when the call must fail.
inline bool FailCall(FaultCall call) {
  const DWORD error = CallFault(call);
  if (error) SetLastError(error);
  return error != 0;
}

}  // namespace plat
