// Virtual time: with the waits on the fixed clock, Sleep and the wait calls' time-outs end only
// when an advance passes them, in every process of the machine (off, they keep host time); the auto-advance jumps to
// the earliest pending end once every known thread is parked, and a running thread (of any process) holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/clock.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/sysinfoapi.h"

namespace {

constexpr std::uint64_t kTick = 7'000'000;

class VirtualTime : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetFixedClock(SYSTEMTIME{2024, 3, 0, 1, 8, 0, 0, 0}, kTick);
    plat::SetFixedClockWaits(true);
  }
  void TearDown() override {
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
  // Host time: whether `done` becomes true within `ms`.
  static bool Within(const std::atomic<bool>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST_F(VirtualTime, SleepEndsOnlyWhenAnAdvancePassesIt) {
  std::atomic<bool> done{false};
  std::atomic<ULONGLONG> woke{0};
  std::thread t([&] {
    Sleep(5000);
    woke = GetTickCount64();
    done = true;
  });
  ASSERT_TRUE(plat::WaitForFixedClockPending(kTick + 5000));
  EXPECT_EQ(plat::FixedClockPendingEnd(), kTick + 5000);
  EXPECT_FALSE(Within(done, 150));  // host time does not count
  plat::AdvanceFixedClock(4999);
  EXPECT_FALSE(Within(done, 100));
  plat::AdvanceFixedClock(1);
  EXPECT_TRUE(Within(done, 10000));
  t.join();
  EXPECT_EQ(woke.load(), kTick + 5000);
  EXPECT_EQ(plat::FixedClockPendingEnd(), UINT64_MAX);
}

// Two threads whose waits end together: the earliest end shows as soon as either waits, the
// wait for one thread's own park only once that thread waits.
TEST_F(VirtualTime, AThreadsOwnParkIsToldApartFromAnotherWithTheSameEnd) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> late_id{0};
  std::thread early([] { Sleep(5000); });
  std::thread late([&] {
    late_id = GetCurrentThreadId();
    WaitForSingleObject(go, INFINITE);  // no end: not a pending one
    Sleep(5000);
  });
  ASSERT_TRUE(plat::WaitForFixedClockPending(kTick + 5000));
  while (late_id == 0) std::this_thread::yield();
  EXPECT_FALSE(plat::WaitForFixedClockParked(kTick + 5000, late_id, 100));
  EXPECT_FALSE(plat::WaitForFixedClockParked(kTick + 5000, GetCurrentThreadId(), 0));
  SetEvent(go);
  EXPECT_TRUE(plat::WaitForFixedClockParked(kTick + 5000, late_id));
  EXPECT_FALSE(plat::WaitForFixedClockParked(kTick + 4999, late_id, 0));
  plat::AdvanceFixedClock(5000);
  early.join();
  late.join();
  EXPECT_FALSE(plat::WaitForFixedClockParked(kTick + 5000, late_id, 0));
  CloseHandle(go);
}

// Each wait call: its time-out counts on the fixed clock; a signal still ends it at once.
TEST_F(VirtualTime, TheWaitCallsTimeOutsCountOnTheFixedClock) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE both[] = {a, b};
  struct Case {
    const char* name;
    std::function<DWORD()> wait;
    DWORD signalled;  // the answer when `a` is set
  };
  const std::vector<Case> cases = {
      {"WaitForSingleObject", [&] { return WaitForSingleObject(a, 5000); }, WAIT_OBJECT_0},
      {"WaitForMultipleObjects any", [&] { return WaitForMultipleObjects(2, both, FALSE, 5000); }, WAIT_OBJECT_0},
      {"WaitForMultipleObjects all", [&] { return WaitForMultipleObjects(2, both, TRUE, 5000); }, WAIT_TIMEOUT},
      {"MsgWaitForMultipleObjects", [&] { return MsgWaitForMultipleObjects(1, &a, FALSE, 5000, 0xFF); }, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEvent(a);
    const std::uint64_t start = GetTickCount64();
    std::atomic<bool> done{false};
    std::atomic<DWORD> r{0};
    std::thread t([&] {
      r = c.wait();
      done = true;
    });
    ASSERT_TRUE(plat::WaitForFixedClockPending(start + 5000));
    EXPECT_FALSE(Within(done, 100));
    plat::AdvanceFixedClock(4999);
    EXPECT_FALSE(Within(done, 100));
    plat::AdvanceFixedClock(1);
    EXPECT_TRUE(Within(done, 10000));
    t.join();
    EXPECT_EQ(r.load(), static_cast<DWORD>(WAIT_TIMEOUT));

    done = false;
    std::thread s([&] {
      r = c.wait();
      done = true;
    });
    ASSERT_TRUE(plat::WaitForFixedClockPending(GetTickCount64() + 5000));
    SetEvent(a);
    if (c.signalled == WAIT_TIMEOUT) {  // all: `b` still clear, the time-out ends it
      EXPECT_FALSE(Within(done, 100));
      plat::AdvanceFixedClock(5000);
    }
    EXPECT_TRUE(Within(done, 10000));
    s.join();
    EXPECT_EQ(r.load(), c.signalled);
  }
  // A zero time-out never waits.
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(a);
  CloseHandle(b);
}

// Off by default: a fixed clock alone leaves sleeps and time-outs in host time.
TEST_F(VirtualTime, WithoutTheOptInWaitsKeepHostTime) {
  plat::SetFixedClockWaits(false);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  Sleep(50);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(GetTickCount64(), kTick);
  EXPECT_EQ(plat::FixedClockPendingEnd(), UINT64_MAX);
  CloseHandle(e);
}

MFPTEST_CHILD(vt_sleeper) {
  const ULONGLONG start = GetTickCount64();
  Sleep(3000);
  std::printf("slept %llu ms on a clock at %llu\n", GetTickCount64() - start, start);
  return 0;
}

// A process started on the machine's fixed clock follows it, and advances made elsewhere.
TEST_F(VirtualTime, AChildProcessSleepsOnTheMachinesClock) {
  mfptest::Child child("vt_sleeper");
  ASSERT_TRUE(plat::WaitForFixedClockPending(kTick + 3000));
  plat::AdvanceFixedClock(2999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(plat::FixedClockPendingEnd(), kTick + 3000);  // still asleep
  plat::AdvanceFixedClock(1);
  const auto r = child.Wait(20000);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.output.find("slept 3000 ms on a clock at " + std::to_string(kTick)), std::string::npos) << r.output;
}

// Passes five minutes apart run at once, each at its exact time; the waiting main thread and
// the sleeping thread are all the layer knows.
TEST_F(VirtualTime, TheAutoAdvanceJumpsToTheEarliestPendingEnd) {
  plat::SetFixedClockAutoAdvance(true);
  static std::vector<ULONGLONG> ticks;
  ticks.clear();
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        for (int i = 0; i < 5; ++i) {
          Sleep(300'000);
          ticks.push_back(GetTickCount64());
        }
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const DWORD r = WaitForSingleObject(never, 60'000);
        CloseHandle(never);
        return r;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(t);
  EXPECT_EQ(ticks, (std::vector<ULONGLONG>{kTick + 300'000, kTick + 600'000, kTick + 900'000, kTick + 1'200'000,
                                           kTick + 1'500'000}));
  EXPECT_EQ(GetTickCount64(), kTick + 1'560'000);
}

// A thread that sleeps 10 s, on a thread the layer knows.
HANDLE StartSleeper(DWORD ms, std::atomic<bool>* done) {
  struct Arg {
    DWORD ms;
    std::atomic<bool>* done;
  };
  return CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        std::unique_ptr<Arg> a(static_cast<Arg*>(p));
        Sleep(a->ms);
        *a->done = true;
        return 0;
      },
      new Arg{ms, done}, 0, nullptr);
}

// The test's own thread waits in the layer (parked) whenever the jump should come: a thread
// the layer knows that polls in host time would hold the clock too.
TEST_F(VirtualTime, ARunningThreadHoldsTheAutoAdvance) {
  static std::atomic<bool> stop{false};
  stop = false;
  HANDLE busy = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // running, in no wait
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(busy, nullptr);
  plat::SetFixedClockAutoAdvance(true);
  std::atomic<bool> done{false};
  HANDLE sleeper = StartSleeper(10'000, &done);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(GetTickCount64(), kTick);
  stop = true;
  EXPECT_EQ(WaitForSingleObject(busy, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sleeper, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(done.load());
  EXPECT_EQ(GetTickCount64(), kTick + 10'000);
  CloseHandle(busy);
  CloseHandle(sleeper);
}

MFPTEST_CHILD(vt_busy) {
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      nullptr, 0, nullptr);
  std::FILE* ready = std::fopen(args.at(0).c_str(), "w");
  if (ready) std::fclose(ready);
  WaitForSingleObject(t, INFINITE);
  return 0;
}

// Machine-wide: a busy thread of another process holds the clock; once that process is gone
// (killed, its threads never parked) the jump comes.
TEST_F(VirtualTime, ABusyThreadOfAnotherProcessHoldsTheAutoAdvanceUntilItEnds) {
  const std::string ready = Host("busy-ready").string();
  mfptest::Child child("vt_busy", {ready});
  ASSERT_TRUE(mfptest::WaitForFile(ready));
  plat::SetFixedClockAutoAdvance(true);
  std::atomic<bool> done{false};
  HANDLE sleeper = StartSleeper(2000, &done);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  child.Kill();
  EXPECT_EQ(WaitForSingleObject(sleeper, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(done.load());
  EXPECT_EQ(GetTickCount64(), kTick + 2000);
  CloseHandle(sleeper);
}

}  // namespace
