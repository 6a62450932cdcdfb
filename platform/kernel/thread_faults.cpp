// Thread starts a test asks to fail (plat/testing/threads.h).
#include <atomic>

#include "kernel/thread_faults.h"
#include "plat/testing/threads.h"

namespace plat {

namespace {
std::atomic<int> g_failing{0};
}  // namespace

void FailThreadStarts(int count) { g_failing.store(count < 0 ? 0 : count); }

bool TakeThreadStartFault() {
  int left = g_failing.load();
  while (left > 0)
    if (g_failing.compare_exchange_weak(left, left - 1)) return true;
  return false;
}

}  // namespace plat
