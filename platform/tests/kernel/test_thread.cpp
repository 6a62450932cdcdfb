/*
 * Exercises thread creation, exit codes, suspension, pseudo handles, rejected calls and forced
 * start failures. The thread routines are lambdas without captures, so they reach the test's state
 * through the argument pointer or a static. Results are read after a wait on the thread's handle,
 * and that wait also keeps stack data alive for as long as the thread uses it.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "mfptest/root.h"
#include "plat/testing/threads.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"

namespace {

class Threads : public mfptest::TestRoot {};

// Lives on the test's stack, so the thread must have ended before the test returns. `seen_id` can
// be a plain field because it is read only after the wait on the thread; `ran` is also read before
// that.
struct Probe {
  DWORD seen_id = 0;
  std::atomic<bool> ran{false};
  HANDLE go = nullptr;
};

TEST_F(Threads, ThreadRunsItsRoutineAndItsHandleSignalsTheEnd) {
  Probe p;
  // Manual-reset and initially clear: it holds the routine inside its wait, so the checks for a
  // running thread cannot race with its end.
  p.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID arg) -> DWORD {
        auto* probe = static_cast<Probe*>(arg);
        probe->seen_id = GetCurrentThreadId();
        WaitForSingleObject(probe->go, INFINITE);
        return 0xC0DE;
      },
      &p, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  // From here the routine can return; the exit code replaces STILL_ACTIVE once the thread has
  // ended, hence the wait before the second query.
  SetEvent(p.go);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 0xC0DEu);
  EXPECT_EQ(p.seen_id, id);
  EXPECT_TRUE(CloseHandle(t));
  CloseHandle(p.go);
}

TEST_F(Threads, ExitThreadEndsTheThreadWithItsCode) {
  HANDLE t = CreateThread(
      nullptr, 64 * 1024, [](LPVOID) -> DWORD { ExitThread(42); }, nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
}

TEST_F(Threads, SuspendedThreadStartsOnResume) {
  Probe p;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID arg) -> DWORD {
        static_cast<Probe*>(arg)->ran = true;
        return 0;
      },
      &p, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  // The time-out alone only shows that the thread has not ended; the check of `ran` shows that its
  // routine has not begun.
  EXPECT_EQ(WaitForSingleObject(t, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(p.ran);
  // The result is the suspend count before the call: 1 for the thread created suspended, and 0
  // below, where nothing is left to resume.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(p.ran);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

TEST_F(Threads, PseudoHandlesHaveThePlatformsValues) {
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The current process and thread never end while one waits on them.
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 10), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

TEST_F(Threads, BadThreadCallsFail) {
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD code = 0;
  // Three kinds of wrong handle: null, a made-up value, and a live handle to an object that is not
  // a thread.
  for (HANDLE h : {static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x999), event}) {
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(h, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Cleared again so that the error left by GetExitCodeThread cannot satisfy the check on
    // ResumeThread.
    SetLastError(0);
    // Failure is 0xFFFFFFFF, since 0 is a valid previous suspend count.
    EXPECT_EQ(ResumeThread(h), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  CloseHandle(event);
}

// A test can make the next thread starts fail: they start nothing and say why; then starts
// work again.
TEST_F(Threads, AskedThreadStartsFailWithoutRunningTheirRoutine) {
  static std::atomic<int> runs{0};
  // The static outlives the test, so a repeated run in one process must start from zero.
  runs = 0;
  auto routine = [](LPVOID) -> DWORD {
    ++runs;
    return 0;
  };
  // The two loop passes use up both failures, so the third start succeeds; a final count of 1
  // shows that neither failed start ran the routine.
  plat::FailThreadStarts(2);
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, routine, nullptr, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  }
  HANDLE t = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  CloseHandle(t);
  EXPECT_EQ(1, runs.load());
}

}  // namespace
