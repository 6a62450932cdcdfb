// The process's handle table: kernel objects (files, find searches, processes, threads,
// mutexes, events, semaphores, printers...) behind opaque HANDLE values.
#pragma once

#include <memory>

#include "win/winerror.h"

namespace plat {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waitable objects answer these; the defaults make an object that cannot be waited on.
  virtual bool Waitable() const { return false; }
  // Acquire without blocking: WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT.
  virtual DWORD TryAcquire() { return WAIT_FAILED_VALUE; }
  // Block up to `timeout_ms` (INFINITE allowed): WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT.
  virtual DWORD Wait(DWORD timeout_ms);

  static constexpr DWORD WAIT_FAILED_VALUE = 0xFFFFFFFFu;
};

// Adds an object and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or bogus one.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes a handle; false when it was not open.
bool RemoveHandle(HANDLE handle);
// A second handle to the same object.
HANDLE DuplicateHandleOf(HANDLE handle);

}  // namespace plat
