/*
 * Keeps kernel objects behind numeric handles and gives those without a blocking wait a polled
 * one. Inserting stores a shared reference under a new number, lookup hands out a copy of it, and
 * removal drops the table's own. An object therefore outlives its handle while a caller still
 * holds a reference. The table operations share one process-wide table and its mutex.
 */
#include "base/handles.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "plat/testing/faults.h"
#include "win/handleapi.h"

namespace plat {

DWORD KernelObject::Wait(DWORD timeout_ms) {
  // Objects without a blocking wait of their own are polled.
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const DWORD r = TryAcquire();
    // A failure ends the loop too, so an object with the default TryAcquire returns at once.
    if (r != WAIT_TIMEOUT) return r;
    if (timeout_ms != INFINITE && clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {

struct Table {
  std::mutex mu;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Grows by 4 per insertion (0x1000, 0x1004, ...); a closed value is not handed out again.
  std::uintptr_t next = 0x1000;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be closed during exit
  return *t;
}

}  // namespace

std::size_t OpenHandleCount() {
  auto& t = table();
  std::lock_guard lock(t.mu);
  return t.objects.size();
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  auto& t = table();
  std::lock_guard lock(t.mu);
  const std::uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> victim;  // destroyed outside the lock
  auto& t = table();
  {
    std::lock_guard lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Moved out because the mutex is not recursive: a destructor closing another handle under the
    // lock would deadlock.
    victim = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

HANDLE DuplicateHandleOf(HANDLE handle) {
  // The reference held here keeps the object alive if another thread closes the handle before the
  // insertion.
  auto object = LookupHandle(handle);
  return object ? InsertHandle(std::move(object)) : nullptr;
}

}  // namespace plat

BOOL CloseHandle(HANDLE hObject) {
  // The pseudo handles of the current process and thread close as a no-op.
  if (hObject == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) ||
      hObject == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)))
    return TRUE;
  if (!plat::RemoveHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
