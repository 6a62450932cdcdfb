/*
 * Exercises mutexes, events, semaphores, multiple waits, critical sections and interlocked
 * operations, within one process and between processes. Child programs take, keep or wait on named
 * objects and report back through mark files or exit codes; a parent test waits for a mark before
 * it relies on what the child has done. Threads report through their exit codes, often the raw
 * wait result. Many checks depend on the state the previous line left behind, such as a consumed
 * event or a lowered count, so their order matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mfptest/root.h"
#include "kernel/kobjects.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace fs = std::filesystem;

namespace {

class Sync : public mfptest::TestRoot {};

std::u16string W(const std::string& s) { return plat::FromUtf8(s); }
// Parent and child each work out the path from their own environment, so both need MFP_SYSTEM_ROOT
// set to the same folder for a mark to be found.
std::string Mark(const std::string& name) { return (fs::path(std::getenv("MFP_SYSTEM_ROOT")) / name).string(); }
// Leaves an empty file; its existence is the whole message. The folder must already exist and be
// writable.
void Touch(const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); }

// --- Children ------------------------------------------------------------------------------

// Takes the named mutex args[0], says so, and holds it until killed.
MFPTEST_CHILD(hold_mutex) {
  // Created as owner, so by the time the "held" mark appears the mutex is already taken.
  HANDLE m = CreateMutexW(nullptr, TRUE, W(args[0]).c_str());
  if (!m) return 2;
  Touch(Mark("held"));
  Sleep(INFINITE);
  return 0;
}

// Opens the event args[0], says it is ready (mark args[1]), waits, then leaves mark args[2].
MFPTEST_CHILD(wait_event) {
  HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(args[0]).c_str());
  if (!e) return 2;
  // Comes before the wait, so the mark proves that the event is open, not yet that this process is
  // blocked on it.
  Touch(Mark(args[1]));
  if (WaitForSingleObject(e, INFINITE) != WAIT_OBJECT_0) return 3;
  Touch(Mark(args[2]));
  return 0;
}

// Creates the named object args[1] of kind args[0], says so, and keeps it until killed.
MFPTEST_CHILD(keep_object) {
  const std::u16string name = W(args[1]);
  HANDLE h = args[0] == "event" ? CreateEventW(nullptr, TRUE, FALSE, name.c_str())
                                : CreateMutexW(nullptr, FALSE, name.c_str());
  if (!h) return 2;
  Touch(Mark("kept"));
  Sleep(INFINITE);
  return 0;
}

// Releases the named semaphore args[0] by 2 and reports the previous count as its exit code.
MFPTEST_CHILD(post_semaphore) {
  HANDLE s = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, W(args[0]).c_str());
  LONG previous = -1;
  // 100 stands apart from the small counts that a successful release reports.
  if (!s || !ReleaseSemaphore(s, 2, &previous)) return 100;
  return previous;
}

// Waits up to 10 s for the named mutex args[0]: 0 when it got it, 1 abandoned, 2 time-out.
MFPTEST_CHILD(take_mutex) {
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, W(args[0]).c_str());
  if (!m) return 10;
  const DWORD r = WaitForSingleObject(m, 10000);
  return r == WAIT_OBJECT_0 ? 0 : r == WAIT_ABANDONED ? 1 : 2;
}

// --- Named mutexes across processes ----------------------------------------------------------

TEST_F(Sync, MutexHeldByAnotherProcessTimesOutThenIsAbandonedWhenItsHolderIsKilled) {
  mfptest::Child holder("hold_mutex", {"Local\\JobLock"});
  ASSERT_TRUE(mfptest::WaitForFile(Mark("held")));
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"JobLock");
  ASSERT_NE(m, nullptr) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(m, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A waiter blocked when the holder dies is woken with the abandoned mutex.
  HANDLE waiter = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        const DWORD r = WaitForSingleObject(static_cast<HANDLE>(p), 10000);
        // An abandoned wait also gives ownership. Without this release the thread would end as
        // owner and abandon the mutex again, and the later wait in the test would not be an
        // ordinary one.
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(static_cast<HANDLE>(p));
        return r;
      },
      m, 0, nullptr);
  // Time for the thread to block, so that the kill happens under a waiting thread.
  Sleep(50);
  holder.Kill();
  ASSERT_EQ(WaitForSingleObject(waiter, 20000), WAIT_OBJECT_0);
  DWORD result = 0;
  GetExitCodeThread(waiter, &result);
  EXPECT_EQ(result, WAIT_ABANDONED);
  // Released by the taker, the next acquisition is an ordinary one.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(waiter);
  CloseHandle(m);
}

TEST_F(Sync, MutexReleasedByOneProcessIsTakenByAnother) {
  HANDLE m = CreateMutexW(nullptr, TRUE, u"Global\\Handover");
  ASSERT_NE(m, nullptr);
  // The taker can only open the mutex, not create it, so m has to stay open until the child has
  // finished.
  mfptest::Child taker("take_mutex", {"Handover"});
  // Lets the child reach its wait while the mutex is still held; should it start later, it finds
  // the mutex free and still exits with 0.
  Sleep(50);
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(taker.Wait().exit_code, 0);
  CloseHandle(m);
}

TEST_F(Sync, MutexOwnerThreadThatEndsAbandonsIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"ThreadLock");
  ASSERT_NE(m, nullptr);
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, m, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, WAIT_OBJECT_0);  // the thread took the mutex and ended without releasing it
  // The result warns that the last owner never released the mutex, yet ownership passes to this
  // thread, which is why the release below succeeds.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(t);
  CloseHandle(m);
}

TEST_F(Sync, MutexIsRecursiveAndOnlyItsOwnerReleasesIt) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // count 2
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        const BOOL released = ReleaseMutex(static_cast<HANDLE>(p));
        // Read at once, since the wait that follows may change the last error.
        const DWORD error = GetLastError();
        const DWORD wait = WaitForSingleObject(static_cast<HANDLE>(p), 0);
        // Packs three answers into one exit code: 0x100 for a release that worked, 0x10 for
        // ERROR_NOT_OWNER and 1 for a wait that timed out. The expected mix is 0x10 + 1 = 0x11.
        return (released ? 0x100u : 0u) | (error == ERROR_NOT_OWNER ? 0x10u : 0u) | (wait == WAIT_TIMEOUT ? 1u : 0u);
      },
      m, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0x11u);  // not released, ERROR_NOT_OWNER, still held by us
  // Two releases undo the creation's ownership and the extra wait; the third finds nothing left to
  // release.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(t);
  CloseHandle(m);
}

// --- Events ----------------------------------------------------------------------------------

TEST_F(Sync, AutoResetEventSetOnceReleasesExactlyOneOfTwoWaitingProcesses) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"LDAPFindStopEvent");
  ASSERT_NE(e, nullptr);
  mfptest::Child a("wait_event", {"LDAPFindStopEvent", "ready-a", "done-a"});
  mfptest::Child b("wait_event", {"LDAPFindStopEvent", "ready-b", "done-b"});
  ASSERT_TRUE(mfptest::WaitForFile(Mark("ready-a")));
  ASSERT_TRUE(mfptest::WaitForFile(Mark("ready-b")));
  ASSERT_TRUE(SetEvent(e));
  auto done = [] { return int(fs::exists(Mark("done-a"))) + int(fs::exists(Mark("done-b"))); };
  // Polls for up to about 10 s, 1000 rounds of 10 ms, until the first child leaves its mark.
  for (int i = 0; i < 1000 && done() == 0; ++i) Sleep(10);
  Sleep(300);  // room for a wrong second release to show
  EXPECT_EQ(done(), 1);
  // The second set is for the child still waiting; without it that child's wait would not end.
  ASSERT_TRUE(SetEvent(e));
  EXPECT_EQ(a.Wait().exit_code, 0);
  EXPECT_EQ(b.Wait().exit_code, 0);
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // each set was consumed
  CloseHandle(e);
}

TEST_F(Sync, AutoResetEventSetOnceReleasesExactlyOneOfTwoWaitingThreads) {
  // Lives on the test's stack while both threads use it, so the test must see both end before it
  // returns.
  struct Shared {
    HANDLE event;
    std::atomic<int> released{0};
  } shared{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  auto waiter = [](LPVOID p) -> DWORD {
    auto* s = static_cast<Shared*>(p);
    const DWORD r = WaitForSingleObject(s->event, INFINITE);
    // Counted before the thread ends, so once a thread handle is signalled its increment is
    // already in the total.
    ++s->released;
    return r;
  };
  HANDLE threads[2] = {CreateThread(nullptr, 0, waiter, &shared, 0, nullptr),
                       CreateThread(nullptr, 0, waiter, &shared, 0, nullptr)};
  Sleep(50);
  ASSERT_TRUE(SetEvent(shared.event));
  // Returns the index of the thread that ended. The other one is then 1 - first, and the check
  // below 2 keeps a time-out from being used as an index.
  const DWORD first = WaitForMultipleObjects(2, threads, FALSE, 10000);
  ASSERT_LT(first, 2u);
  // The remaining thread has to stay blocked for 300 ms, which shows that the single set did not
  // let it through as well.
  EXPECT_EQ(WaitForSingleObject(threads[1 - first], 300), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(shared.released.load(), 1);
  ASSERT_TRUE(SetEvent(shared.event));
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(shared.released.load(), 2);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(shared.event);
}

// Starts signalled, and two waits in a row succeed because a wait does not use up a manual-reset
// event.
TEST_F(Sync, ManualResetEventStaysSignalledUntilReset) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  CloseHandle(e);
}

// --- Names -----------------------------------------------------------------------------------

TEST_F(Sync, CreatingATakenNameOpensTheExistingObject) {
  // A stale error is planted so that the create must be seen to set ERROR_SUCCESS itself.
  SetLastError(1234);
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"LaunchLD");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"LaunchLD");  // parameters of a second create are ignored
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);
  // Had the second create's initial state counted, this wait would have succeeded.
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // manual reset, as first made
  CloseHandle(a);
  CloseHandle(b);
  // The last handle gone, the name is free again: a new create is a new object.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"LaunchLD"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE c = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(c);
}

TEST_F(Sync, NameTakenInAnotherProcessExistsThereAndGoesWithIt) {
  {
    mfptest::Child keeper("keep_object", {"mutex", "KORVATHABVmutex"});
    ASSERT_TRUE(mfptest::WaitForFile(Mark("kept")));
    HANDLE m = CreateMutexW(nullptr, TRUE, u"KORVATHABVmutex");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(ReleaseMutex(m));  // an existing mutex is not taken by the create
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // Closed before the kill, so that no handle in this process can keep the name alive
    // afterwards.
    CloseHandle(m);
    keeper.Kill();
  }
  // Killed without closing: its name does not outlive it.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"KORVATHABVmutex"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The same call as before, but now it makes a new object, so the request for ownership counts
  // and the release below works.
  HANDLE again = CreateMutexW(nullptr, TRUE, u"KORVATHABVmutex");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ReleaseMutex(again));
  CloseHandle(again);
}

TEST_F(Sync, NamesAreDataOfAnyText) {
  // Backslashes, dots, slashes, spaces and letters beyond ASCII are stored safely; names are
  // case-sensitive; the namespace prefixes name one namespace.
  const std::vector<std::u16string> names = {u"\\\\server\\printer one",
                                             u"..\\..\\etc\\passwd",
                                             u"a/b/../c",
                                             u"Ünïcødé ✓",
                                             u"ZKFDMutex",
                                             u"ZKFDMUTEX",
                                             u"12345"};
  std::vector<HANDLE> handles;
  for (const auto& n : names) {
    HANDLE h = CreateMutexW(nullptr, FALSE, n.c_str());
    ASSERT_NE(h, nullptr) << plat::ToUtf8(n);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << plat::ToUtf8(n);
    handles.push_back(h);
  }
  for (const auto& n : names) {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, (u"Global\\" + n).c_str());
    EXPECT_NE(h, nullptr) << plat::ToUtf8(n);
    CloseHandle(h);
  }
  // One digest-named file per name, in the root's run folder, and nothing else made anywhere.
  std::size_t files = 0;
  // The handles are still open here, so each name is in use while its file is counted.
  for (const auto& entry : fs::directory_iterator(root() / "run" / "kobjects")) {
    ++files;
    EXPECT_EQ(entry.path().filename().string().size(), 64u) << entry.path();
  }
  EXPECT_EQ(files, names.size());
  // If the name ..\..\etc\passwd were used as a path, two steps up from run/kobjects would give
  // etc in the root, and one step etc in run.
  EXPECT_FALSE(fs::exists(root() / "run" / "etc"));
  EXPECT_FALSE(fs::exists(root() / "etc"));
  for (HANDLE h : handles) CloseHandle(h);
}

TEST_F(Sync, BadNamesAndKindsGetThePlatformsErrors) {
  // Held open for the whole table, so that "Shared" stays the name of an event while the other
  // kinds try it.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Shared");
  ASSERT_NE(event, nullptr);
  // 261 characters, one more than MAX_PATH.
  const std::u16string too_long(MAX_PATH + 1, u'x');
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // name is passed in.
    HANDLE (*call)(const char16_t*);
    std::u16string name;
    DWORD error;
  } cases[] = {
      {"mutex over an event", [](const char16_t* n) { return CreateMutexW(nullptr, FALSE, n); }, u"Shared",
       ERROR_INVALID_HANDLE},
      {"semaphore over an event", [](const char16_t* n) { return CreateSemaphoreW(nullptr, 0, 1, n); }, u"Shared",
       ERROR_INVALID_HANDLE},
      {"open mutex of an event", [](const char16_t* n) { return OpenMutexW(SYNCHRONIZE, FALSE, n); }, u"Shared",
       ERROR_INVALID_HANDLE},
      {"open missing event", [](const char16_t* n) { return OpenEventW(SYNCHRONIZE, FALSE, n); }, u"Missing",
       ERROR_FILE_NOT_FOUND},
      {"open missing semaphore", [](const char16_t* n) { return OpenSemaphoreW(SYNCHRONIZE, FALSE, n); }, u"Missing",
       ERROR_FILE_NOT_FOUND},
      {"open without a name", [](const char16_t* n) { return OpenMutexW(SYNCHRONIZE, FALSE, n); }, u"",
       ERROR_INVALID_PARAMETER},
      {"name too long", [](const char16_t* n) { return CreateEventW(nullptr, FALSE, FALSE, n); }, too_long,
       ERROR_FILENAME_EXCED_RANGE},
      {"semaphore over its maximum", [](const char16_t* n) { return CreateSemaphoreW(nullptr, 2, 1, n); }, u"",
       ERROR_INVALID_PARAMETER},
      {"semaphore of maximum 0", [](const char16_t* n) { return CreateSemaphoreW(nullptr, 0, 0, n); }, u"",
       ERROR_INVALID_PARAMETER},
      {"negative semaphore", [](const char16_t* n) { return CreateSemaphoreW(nullptr, -1, 1, n); }, u"",
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that an error left by the case before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(c.call(c.name.c_str()), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  CloseHandle(event);
}

// --- Semaphores ------------------------------------------------------------------------------

TEST_F(Sync, SemaphoreCountsUpToItsMaximum) {
  // The count runs 1, then 0 after the first wait, 2 after the child's post, 0 after two more
  // waits, and 3, the maximum, after the release of 3. From there a further release must fail.
  HANDLE s = CreateSemaphoreW(nullptr, 1, 3, u"Slots");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Another process posts 2: it sees the count 0, and two waits succeed here.
  EXPECT_EQ(mfptest::RunChild("post_semaphore", {"Slots"}).exit_code, 0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
  EXPECT_EQ(previous, 0);
  // Set back to -1 to show that a failed release leaves the previous count unwritten.
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, -1);
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The count is 3 here, and 3 + 0x7FFFFFFF does not fit a LONG; a sum taken without care would go
  // negative and slip under the maximum.
  EXPECT_TRUE(ReleaseSemaphore(s, 0x7FFFFFFF, nullptr) == FALSE);  // no overflow past the maximum
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  CloseHandle(s);
}

// --- Multiple waits --------------------------------------------------------------------------

TEST_F(Sync, WaitForAnyReportsTheLowestReadyIndex) {
  // At the start index 0 is unsignalled, while 1 and 2 are both ready.
  HANDLE h[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, TRUE, u"Second"),
                 CreateSemaphoreW(nullptr, 1, 1, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
  ResetEvent(h[1]);
  // Succeeds only because the wait before left the semaphore alone. This one takes its single
  // count, so the next wait times out.
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  // A set from another thread wakes the wait.
  HANDLE setter = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        Sleep(30);
        return SetEvent(static_cast<HANDLE>(p));
      },
      h[0], 0, nullptr);
  // The event in slot 0 is the one the thread sets, hence index 0.
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 10000), WAIT_OBJECT_0);
  WaitForSingleObject(setter, INFINITE);
  CloseHandle(setter);
  for (HANDLE x : h) CloseHandle(x);
}

TEST_F(Sync, WaitForAllTakesNothingUntilEverythingIsReady) {
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"AllLock");
  // The semaphore and the mutex are free and only the event is missing, so a wait that took
  // objects one by one would already have used up the first.
  HANDLE h[3] = {sem, mutex, event};
  EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  // Nothing was consumed by the failed wait.
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  // Returns the count that the check above took, as the wait for all needs it.
  ReleaseSemaphore(sem, 1, nullptr);
  SetEvent(event);
  EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 1000), WAIT_OBJECT_0);
  // Everything was taken at once: the semaphore is empty, the event reset, the mutex ours.
  EXPECT_EQ(WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Only the owning thread can release, so this success proves that the wait gave us the mutex.
  EXPECT_TRUE(ReleaseMutex(mutex));
  for (HANDLE x : h) CloseHandle(x);
}

TEST_F(Sync, AbandonedMutexIsReportedWithItsIndex) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, mutex, 0, nullptr);
  // The thread has to be over before the wait, since its end is what abandons the mutex.
  WaitForSingleObject(t, INFINITE);
  HANDLE h[2] = {event, mutex};
  // The mutex is at index 1 of h, so the result is WAIT_ABANDONED_0 + 1, although the event beside
  // it was signalled normally. The mutex is now owned and must be released.
  EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The mutex comes first here, so that index 0 speaks for it and not for the signalled event.
  HANDLE any[2] = {mutex, event};
  EXPECT_EQ(WaitForMultipleObjects(2, any, FALSE, 0), WAIT_OBJECT_0);  // no longer abandoned
  ReleaseMutex(mutex);
  for (HANDLE x : {event, mutex, t}) CloseHandle(x);
}

TEST_F(Sync, BadWaitsFailWithThePlatformsErrors) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // The value is kept after the close. No other object is created before the cases run, so it
  // still names nothing when it is waited on.
  CloseHandle(closed);
  HANDLE same = event;
  HANDLE twice[2] = {event, same};
  HANDLE with_bogus[2] = {event, reinterpret_cast<HANDLE>(0x7777)};
  // One handle more than a single wait accepts, each of them valid, so that only the number can be
  // at fault.
  std::vector<HANDLE> too_many(MAXIMUM_WAIT_OBJECTS + 1, event);
  struct Case {
    const char* what;
    // These calls capture the local handles by reference, which a plain function pointer could not
    // do.
    std::function<DWORD()> wait;
    DWORD error;
  } cases[] = {
      {"null handle", [&] { return WaitForSingleObject(nullptr, 0); }, ERROR_INVALID_HANDLE},
      {"bogus handle", [&] { return WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0); }, ERROR_INVALID_HANDLE},
      {"closed handle", [&] { return WaitForSingleObject(closed, 0); }, ERROR_INVALID_HANDLE},
      {"bogus among good", [&] { return WaitForMultipleObjects(2, with_bogus, FALSE, 0); }, ERROR_INVALID_HANDLE},
      {"no handles", [&] { return WaitForMultipleObjects(0, twice, FALSE, 0); }, ERROR_INVALID_PARAMETER},
      {"null array", [&] { return WaitForMultipleObjects(1, nullptr, FALSE, 0); }, ERROR_INVALID_PARAMETER},
      {"too many", [&] { return WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, too_many.data(), FALSE, 0); },
       ERROR_INVALID_PARAMETER},
      {"one object twice in a wait for all", [&] { return WaitForMultipleObjects(2, twice, TRUE, 0); },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.wait(), WAIT_FAILED) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // Operations on handles of the wrong kind or none.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  struct OpCase {
    const char* what;
    std::function<BOOL()> call;
  } ops[] = {
      {"release an event as a mutex", [&] { return ReleaseMutex(event); }},
      {"set a mutex", [&] { return SetEvent(mutex); }},
      {"release a mutex as a semaphore", [&] { return ReleaseSemaphore(mutex, 1, nullptr); }},
      {"set a null handle", [&] { return SetEvent(nullptr); }},
      {"reset a bogus handle", [&] { return ResetEvent(reinterpret_cast<HANDLE>(0x4321)); }},
  };
  for (const auto& o : ops) {
    SetLastError(0);
    EXPECT_FALSE(o.call()) << o.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << o.what;
  }
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));  // not taken
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(0x4321)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Duplicates are fine when any one will do.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  CloseHandle(mutex);
  CloseHandle(event);
}

// --- Message waits ---------------------------------------------------------------------------

std::shared_ptr<plat::SyncObject>* g_queue;

TEST_F(Sync, MessageWaitWatchesTheQueueAfterTheHandles) {
  // Auto-reset: the successful wait below uses up its signal, so that later only the queue is
  // ready.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Without a window system: the handles only.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0xFF), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0xFF), WAIT_OBJECT_0);

  // A signalled manual-reset event plays the message queue; being manual-reset, it stays ready for
  // both waits that follow.
  plat::SyncParams p;
  p.kind = plat::SyncKind::Event;
  p.manual_reset = true;
  p.initial_state = true;
  auto queue = plat::NewLocalObject(p);
  // The hook captures nothing and reaches the object through this global, which points at a local
  // variable of this test.
  g_queue = &queue;
  plat::SetMessageQueueHook([](DWORD) -> std::shared_ptr<plat::KernelObject> { return *g_queue; });
  // The queue counts as one more object after the handles: index 1 with one handle, index 0 with
  // none.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0xFF), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0xFF), WAIT_OBJECT_0);
  // Must come before the return, or a later message wait would follow g_queue to a variable that
  // is gone.
  plat::SetMessageQueueHook(nullptr);
  CloseHandle(event);
}

// --- Critical sections and interlocked operations --------------------------------------------

TEST_F(Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  // Shared by the probe and the workers; plain is guarded by cs alone, counter by the interlocked
  // increment alone.
  struct Shared {
    CRITICAL_SECTION cs;
    LONG counter = 0;
    int plain = 0;
  } s;
  InitializeCriticalSection(&s.cs);
  EnterCriticalSection(&s.cs);
  EnterCriticalSection(&s.cs);
  EXPECT_EQ(s.cs.RecursionCount, 2);
  // Tries from another thread because this one, as owner, would simply enter again. The BOOL
  // result becomes the exit code, and 0 means it was kept out.
  HANDLE probe = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return TryEnterCriticalSection(&static_cast<Shared*>(p)->cs); }, &s, 0,
      nullptr);
  WaitForSingleObject(probe, INFINITE);
  // Starts at 1, so a failed read of the exit code cannot pass for the expected 0.
  DWORD entered = 1;
  GetExitCodeThread(probe, &entered);
  EXPECT_EQ(entered, 0u);
  LeaveCriticalSection(&s.cs);
  LeaveCriticalSection(&s.cs);
  EXPECT_EQ(s.cs.RecursionCount, 0);

  auto worker = [](LPVOID p) -> DWORD {
    auto* sh = static_cast<Shared*>(p);
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&sh->cs);
      ++sh->plain;
      LeaveCriticalSection(&sh->cs);
      // Outside the section on purpose, so that the total depends on the operation being atomic.
      InterlockedIncrement(&sh->counter);
    }
    return 0;
  };
  HANDLE threads[4];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, worker, &s, 0, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  // 4 threads of 10000 rounds make 40000; a lost update would leave the total lower.
  EXPECT_EQ(s.plain, 40000);
  EXPECT_EQ(s.counter, 40000);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(probe);
  // Comes after the waits have seen the probe and the workers end, as no thread may still use the
  // section.
  DeleteCriticalSection(&s.cs);
}

// Increment and decrement return the new value, while the exchange forms return the old one. It
// needs no test root, hence the plain TEST.
TEST(Interlocked, ReturnWhatThePlatformReturns) {
  LONG v = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&v), static_cast<LONG>(0x80000000u));  // wraps
  EXPECT_EQ(InterlockedDecrement(&v), 0x7FFFFFFF);
  EXPECT_EQ(InterlockedExchange(&v, 5), 0x7FFFFFFF);
  // Returns the old 5 and leaves 5 - 7 = -2.
  EXPECT_EQ(InterlockedExchangeAdd(&v, -7), 5);
  EXPECT_EQ(v, -2);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 3), -2);  // no match: unchanged
  EXPECT_EQ(v, -2);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, -2), -2);
  EXPECT_EQ(v, 9);
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  // p holds &b and the comparand is &a, so nothing is stored; the next try compares with &b and
  // stores &a.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);
}

}  // namespace
