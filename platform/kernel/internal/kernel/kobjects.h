// The layer's waitable kernel objects: mutexes, events, semaphores, processes and threads.
//
// Every such object keeps its state in one SyncCell: a robust process-shared lock, a futex
// word that is bumped (and woken) on every change a waiter may care about, and the object's
// fields. The cell of a named object lives in a shared file "<root>/run/kobjects/<sha256 of
// the name>", mapped by each process that holds a handle to it, so the object is the same in
// every process of the machine; other cells live on the heap.
//
// Lifetime of a named object: each process holding it keeps a shared flock on its file; the
// process that closes the last handle of the machine (it gets the exclusive lock) removes the
// file, and a file nobody holds (its holders died) counts as absent.
//
// Mutex ownership: the owner thread also holds a robust "token" lock in the cell. When the
// owner thread or its process dies the kernel marks the token, and the next waiter takes the
// mutex over with WAIT_ABANDONED. A thread of a live process that ends holding a mutex
// abandons it explicitly on its way out.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/handles.h"

namespace plat {

enum class SyncKind : std::uint32_t { Mutex = 1, Event = 2, Semaphore = 3, Process = 4, Thread = 5 };

struct SyncCell;
class CellHolder;

class SyncObject : public KernelObject {
 public:
  explicit SyncObject(std::shared_ptr<CellHolder> holder);
  bool Waitable() const override { return true; }
  DWORD TryAcquire() override;
  DWORD Wait(DWORD timeout_ms) override;

  SyncKind Kind() const;
  const std::shared_ptr<CellHolder>& Holder() const { return holder_; }

 private:
  std::shared_ptr<CellHolder> holder_;
};

struct SyncParams {
  SyncKind kind = SyncKind::Event;
  bool initial_owner = false;  // mutex
  bool manual_reset = false;   // event
  bool initial_state = false;  // event
  LONG initial_count = 0;      // semaphore
  LONG max_count = 1;          // semaphore
};

// A new object of this process only (also for processes and threads).
std::shared_ptr<SyncObject> NewLocalObject(const SyncParams& params);
// Creates a named object, or opens the existing one of that name (`*existed` set; the initial
// parameters are then ignored). Null with `*error` on failure: ERROR_INVALID_HANDLE (the name
// belongs to another kind), ERROR_FILENAME_EXCED_RANGE (name over MAX_PATH), others from the
// file system.
std::shared_ptr<SyncObject> CreateNamedObject(const SyncParams& params, std::u16string_view name, bool* existed,
                                              DWORD* error);
// ERROR_FILE_NOT_FOUND when no object has the name, ERROR_INVALID_HANDLE for another kind.
std::shared_ptr<SyncObject> OpenNamedObject(SyncKind kind, std::u16string_view name, DWORD* error);

// Operations; each returns false with `*error` set when the object is of the wrong kind.
bool ReleaseMutexObject(SyncObject& mutex, DWORD* error);  // ERROR_NOT_OWNER
bool SetEventObject(SyncObject& event, bool signaled, DWORD* error);
bool ReleaseSemaphoreObject(SyncObject& semaphore, LONG count, LONG* previous, DWORD* error);
// Processes and threads: signalled once, with their exit code.
void FinishObject(SyncObject& object, DWORD exit_code);
// True and the exit code once finished.
bool ObjectFinished(SyncObject& object, DWORD* exit_code);

// The object behind a handle for a wait, including the pseudo handles of the current process
// and thread (never signalled). Null for a bogus handle.
std::shared_ptr<KernelObject> WaitableOf(HANDLE handle);

// Waits for one (`wait_all` false) or all of `objects`: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, or WAIT_FAILED with `*error`. In a wait for all, the layer's objects are taken
// together under their locks; objects of other kinds are taken one by one when the rest is
// ready.
DWORD WaitForObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool wait_all, DWORD timeout_ms,
                     DWORD* error);

// Mutexes the calling thread owns are abandoned (called when a thread ends).
void AbandonOwnedMutexes();

// The window system installs this: the waitable that tells the calling thread that input of
// the kinds in `wake_mask` is in its message queue (null when the thread has no queue).
// MsgWaitForMultipleObjects waits on it after the handles. Without a hook it waits on the
// handles only.
using MessageQueueWaitable = std::shared_ptr<KernelObject> (*)(DWORD wake_mask);
void SetMessageQueueHook(MessageQueueWaitable hook);
MessageQueueWaitable GetMessageQueueHook();

// Thread and process objects behind the handles CreateThread and CreateProcessW return.

class ThreadObject : public SyncObject {
 public:
  explicit ThreadObject(std::shared_ptr<CellHolder> holder);
  std::mutex mu;
  std::condition_variable cv;
  DWORD tid = 0;            // set by the thread itself before CreateThread returns
  DWORD suspend_count = 0;  // the thread waits before its routine while above 0
};

class ProcessObject : public SyncObject {
 public:
  explicit ProcessObject(std::shared_ptr<CellHolder> holder) : SyncObject(std::move(holder)) {}
  pid_t pid = 0;
  std::mutex mu;
  bool reaped = false;      // the pid is no longer ours to signal
  bool terminated = false;  // TerminateProcess asked for `terminate_code`
  DWORD terminate_code = 0;
  std::shared_ptr<SyncObject> main_thread;  // finished together with the process
};

}  // namespace plat
