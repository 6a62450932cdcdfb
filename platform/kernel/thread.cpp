// Threads: CreateThread over POSIX threads, exit codes, suspension before the start, sleeping.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <limits.h>
#include <mutex>

#include "base/clock.h"
#include "base/faults.h"
#include "kernel/kobjects.h"
#include "kernel/thread_faults.h"
#include "win/processthreadsapi.h"

namespace plat {

// Runs Win32 threads on detached POSIX threads. CreateThread makes a ThreadObject and passes it in
// a StartBlock to Trampoline, which publishes its thread id, waits until the suspend count is
// zero, runs the routine and finishes the object with the exit code. The object's mu and cv guard
// that handshake, and ResumeThread uses them to let a suspended thread start. GetExitCodeThread
// reports STILL_ACTIVE until the object is finished.
ThreadObject::ThreadObject(std::shared_ptr<CellHolder> holder) : SyncObject(std::move(holder)) {}

}  // namespace plat

namespace {

// Where ExitThread leaves the code for the thread's start routine to report.
thread_local DWORD* t_exit_code = nullptr;

// Allocated by CreateThread and owned by Trampoline once pthread_create succeeds.
struct StartBlock {
  std::shared_ptr<plat::ThreadObject> thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void* Trampoline(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  const std::shared_ptr<plat::ThreadObject> self = block->thread;
  {
    std::unique_lock lock(self->mu);
    // Published before the wait for resumption, because CreateThread blocks until the id is set
    // and must return for a suspended thread too.
    self->tid = static_cast<DWORD>(::syscall(SYS_gettid));
    self->cv.notify_all();
    self->cv.wait(lock, [&] { return self->suspend_count == 0; });
  }
  DWORD code = 0;
  // Runs when the routine returns and when ExitThread unwinds the thread: mutexes the thread
  // still owns are abandoned before the handle is signalled, so a waiter woken by the end of
  // the thread finds them free.
  struct Finish {
    plat::ThreadObject* thread;
    DWORD* code;
    ~Finish() {
      // The pointer refers to a local of Trampoline that is about to go away.
      t_exit_code = nullptr;
      plat::AbandonOwnedMutexes();
      plat::FinishObject(*thread, *code);
    }
  } finish{self.get(), &code};
  t_exit_code = &code;
  plat::KnowThisThread();  // it holds a fixed clock's auto-advance while it runs
  LPTHREAD_START_ROUTINE routine = block->routine;
  LPVOID parameter = block->parameter;
  block.reset();
  // The result is stored in code before the return destroys finish, whose destructor reads it.
  // ExitThread writes to the same variable through t_exit_code.
  code = routine(parameter);
  return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (plat::TakeThreadStartFault() || plat::FailCall(plat::FaultCall::ThreadCreate)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  plat::SyncParams params;
  params.kind = plat::SyncKind::Thread;
  auto cellobj = plat::NewLocalObject(params);
  auto thread = std::make_shared<plat::ThreadObject>(cellobj->Holder());
  thread->suspend_count = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins these threads; their end is reported through the ThreadObject instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (dwStackSize > 0) {
    const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. A requested size of 0
    // skips this and keeps the default stack.
    SIZE_T size = (dwStackSize + page - 1) / page * page;
    if (size < static_cast<SIZE_T>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* block = new StartBlock{thread, lpStartAddress, lpParameter};
  pthread_t id;
  const int r = pthread_create(&id, &attr, Trampoline, block);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    // Trampoline never ran, so the block still belongs to this function.
    delete block;
    SetLastError(r == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::unique_lock lock(thread->mu);
    thread->cv.wait(lock, [&] { return thread->tid != 0; });
  }
  if (lpThreadId) *lpThreadId = thread->tid;
  return plat::InsertHandle(thread);
}

DWORD ResumeThread(HANDLE hThread) {
  auto thread = plat::LookupHandleAs<plat::ThreadObject>(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard lock(thread->mu);
  const DWORD previous = thread->suspend_count;
  // Only the step from 1 to 0 wakes the thread. Resuming one that is not suspended changes nothing
  // and returns 0.
  if (thread->suspend_count > 0 && --thread->suspend_count == 0) thread->cv.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The pseudo-handle means the calling thread, which is evidently still running.
  if (reinterpret_cast<LONG_PTR>(hThread) == -2) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto object = plat::LookupHandleAs<plat::SyncObject>(hThread);
  if (!object || object->Kind() != plat::SyncKind::Thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD code = 0;
  *lpExitCode = plat::ObjectFinished(*object, &code) ? code : STILL_ACTIVE;
  return TRUE;
}

void ExitThread(DWORD dwExitCode) {
  // The pointer is null on threads that Trampoline did not start, and the code is then dropped.
  if (t_exit_code) *t_exit_code = dwExitCode;
  pthread_exit(nullptr);
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
// Uses the same system call as Trampoline, so the value matches the id CreateThread hands out.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

BOOL SwitchToThread() { return ::sched_yield() == 0 ? TRUE : FALSE; }

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    ::sched_yield();
    return;
  }
  if (plat::WaitsOnFixedClock()) return plat::SleepOnFixedClock(dwMilliseconds);
  for (;;) {
    // 1500 ms becomes 1 s and 500000000 ns. INFINITE sleeps an hour at a time, and the outer loop
    // repeats it without end.
    timespec ts{static_cast<time_t>(dwMilliseconds == INFINITE ? 3600 : dwMilliseconds / 1000),
                static_cast<long>(dwMilliseconds == INFINITE ? 0 : dwMilliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes the remaining time back into ts, so the
    // retry does not start over.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    if (dwMilliseconds != INFINITE) return;
  }
}
