// Window timers on a test's fixed clock: they fall due only when the clock is advanced, in the
// order they fall due, with the fixed tick count as their message time; a thread waiting for
// messages wakes on an advance; fixing or releasing the clock keeps a timer's remaining time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/clock.h"
#include "win/sysinfoapi.h"
#include "win/winuser.h"

namespace {

constexpr std::uint64_t kTick = 5'000'000;

class TimerClockTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetFixedClock(SYSTEMTIME{2020, 6, 0, 1, 12, 0, 0, 0}, kTick);
    h_ = CreateWindowExW(0, u"STATIC", u"t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, h_);
  }
  void TearDown() override {
    DestroyWindow(h_);
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
  // The ids of the WM_TIMERs waiting now, taken from the queue one by one.
  std::vector<UINT_PTR> Due(std::vector<DWORD>* times = nullptr) {
    std::vector<UINT_PTR> ids;
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      ids.push_back(m.wParam);
      if (times) times->push_back(m.time);
    }
    return ids;
  }
  HWND h_ = nullptr;
};

using Ids = std::vector<UINT_PTR>;

TEST_F(TimerClockTest, TimersFallDueOnlyWhenTheClockIsAdvancedInTheOrderTheyFallDue) {
  ASSERT_EQ(1u, SetTimer(h_, 1, 100, nullptr));
  ASSERT_EQ(2u, SetTimer(h_, 2, 40, nullptr));
  ASSERT_EQ(3u, SetTimer(h_, 3, 100, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // host time does not count
  EXPECT_EQ(Ids{}, Due());
  EXPECT_EQ(0u, GetQueueStatus(QS_TIMER));

  plat::AdvanceFixedClock(39);
  EXPECT_EQ(Ids{}, Due());
  plat::AdvanceFixedClock(1);
  std::vector<DWORD> times;
  EXPECT_EQ(Ids{2}, Due(&times));
  EXPECT_EQ((std::vector<DWORD>{static_cast<DWORD>(kTick + 40)}), times);
  EXPECT_EQ(static_cast<LONG>(kTick + 40), GetMessageTime());

  // At +100: 2 (due again at 80, one message for its periods at 80 and 100) before 1 and 3
  // (due at 100, 1 set first).
  plat::AdvanceFixedClock(60);
  EXPECT_EQ((Ids{2, 1, 3}), Due());
  EXPECT_EQ(Ids{}, Due());
  // The next periods count from the firing: 2 at 140, 1 and 3 at 200.
  plat::AdvanceFixedClock(40);
  EXPECT_EQ(Ids{2}, Due());
  EXPECT_TRUE(KillTimer(h_, 1));
  plat::AdvanceFixedClock(60);
  EXPECT_EQ((Ids{2, 3}), Due());  // 2 due at 180, 3 at 200
}

TEST_F(TimerClockTest, ATimerProcRunsWithTheFixedTickCount) {
  static DWORD seen = 0;
  seen = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 250, [](HWND, UINT, UINT_PTR, DWORD t) { seen = t; });
  ASSERT_NE(0u, id);
  plat::AdvanceFixedClock(250);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessageW(&m);
  EXPECT_EQ(static_cast<DWORD>(kTick + 250), seen);
  EXPECT_EQ(static_cast<DWORD>(kTick + 250), GetTickCount());
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(TimerClockTest, AThreadWaitingForMessagesWakesWhenTheClockIsAdvanced) {
  std::atomic<bool> armed{false};
  std::atomic<UINT_PTR> got{0};
  std::thread t([&] {
    HWND w = CreateWindowExW(0, u"STATIC", u"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetTimer(w, 7, 101, nullptr);
    armed = true;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0))
      if (m.message == WM_TIMER) {
        got = m.wParam;
        break;
      }
    DestroyWindow(w);
  });
  while (!armed) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0u, got.load());  // still waiting: the fixed clock has not moved
  plat::AdvanceFixedClock(101);
  t.join();
  EXPECT_EQ(7u, got.load());
}

TEST_F(TimerClockTest, FixingOrReleasingTheClockKeepsATimersRemainingTime) {
  plat::ClearFixedClock();
  ASSERT_EQ(4u, SetTimer(h_, 4, 60'000, nullptr));                 // on the host clock
  plat::SetFixedClock(SYSTEMTIME{2021, 1, 0, 1, 0, 0, 0, 0}, 10);  // tick count goes back
  EXPECT_EQ(Ids{}, Due());
  plat::AdvanceFixedClock(59'000);
  EXPECT_EQ(Ids{}, Due());
  plat::AdvanceFixedClock(1'000);
  EXPECT_EQ(Ids{4}, Due());

  // Released with 50 ms left: the host clock brings it.
  ASSERT_EQ(5u, SetTimer(h_, 5, 80, nullptr));
  plat::AdvanceFixedClock(30);
  plat::ClearFixedClock();
  MSG m;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(GetMessageW(&m, h_, WM_TIMER, WM_TIMER));
  EXPECT_EQ(5u, m.wParam);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A window timer of a thread in a message wait is a pending end too.
TEST_F(TimerClockTest, TheAutoAdvanceBringsTheTimerOfAThreadInAMessageWait) {
  plat::SetFixedClockAutoAdvance(true);
  const UINT_PTR id = SetTimer(nullptr, 0, 60'000, nullptr);
  ASSERT_NE(id, 0u);
  MSG m;
  do {
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  } while (m.message != WM_TIMER);
  EXPECT_EQ(m.wParam, id);
  EXPECT_EQ(m.time, static_cast<DWORD>(kTick + 60'000));
  KillTimer(nullptr, id);
}

}  // namespace
