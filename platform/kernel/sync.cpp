// Mutexes, events and semaphores by handle, and critical sections.
#include <mutex>

#include "kernel/kobjects.h"
#include "plat/unicode.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace {

using plat::SyncKind;
using plat::SyncObject;
using plat::SyncParams;

// Provides the Win32 synchronization calls over plat's sync objects, and critical sections over
// std::recursive_mutex. The create and open calls go through Create or Open, which put the object
// in the handle table; the release, set and reset calls find it with ObjectOf, pass it to plat and
// report the outcome through Done. Critical sections use no handles: the address of the mutex sits
// in the record's DebugInfo field, with the owner and recursion count beside it, which entering
// and leaving change only while the mutex is held.
HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// A new object: named ones are shared by the machine, the rest belong to this process.
HANDLE Create(const SyncParams& params, LPCWSTR lpName) {
  const std::u16string_view name = plat::U16View(lpName);
  if (name.empty()) {
    auto object = plat::NewLocalObject(params);
    // Clears any earlier code, so a caller that tests for ERROR_ALREADY_EXISTS after a successful
    // create is not misled.
    SetLastError(ERROR_SUCCESS);
    return plat::InsertHandle(object);
  }
  bool existed = false;
  DWORD error = 0;
  auto object = plat::CreateNamedObject(params, name, &existed, &error);
  if (!object) return Fail(error);
  HANDLE h = plat::InsertHandle(object);
  // Set after the handle is inserted, so this is the code the caller reads. An object that already
  // existed still yields a handle; only the last error tells the two cases apart.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE Open(SyncKind kind, LPCWSTR lpName) {
  const std::u16string_view name = plat::U16View(lpName);
  // Unlike in Create, an empty name is an error here, because there is nothing to search for.
  if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
  DWORD error = 0;
  auto object = plat::OpenNamedObject(kind, name, &error);
  if (!object) return Fail(error);
  return plat::InsertHandle(object);
}

std::shared_ptr<SyncObject> ObjectOf(HANDLE h) {
  auto object = plat::LookupHandleAs<SyncObject>(h);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Leaves the last error alone on success.
BOOL Done(bool ok, DWORD error) {
  if (!ok) SetLastError(error);
  return ok ? TRUE : FALSE;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  SyncParams p;
  p.kind = SyncKind::Mutex;
  p.initial_owner = bInitialOwner != FALSE;
  return Create(p, lpName);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) { return Open(SyncKind::Mutex, lpName); }

BOOL ReleaseMutex(HANDLE hMutex) {
  auto object = ObjectOf(hMutex);
  if (!object) return FALSE;
  DWORD error = 0;
  const bool ok = plat::ReleaseMutexObject(*object, &error);
  return Done(ok, error);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  SyncParams p;
  p.kind = SyncKind::Event;
  p.manual_reset = bManualReset != FALSE;
  p.initial_state = bInitialState != FALSE;
  return Create(p, lpName);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) { return Open(SyncKind::Event, lpName); }

BOOL SetEvent(HANDLE hEvent) {
  auto object = ObjectOf(hEvent);
  if (!object) return FALSE;
  DWORD error = 0;
  const bool ok = plat::SetEventObject(*object, true, &error);
  return Done(ok, error);
}

BOOL ResetEvent(HANDLE hEvent) {
  auto object = ObjectOf(hEvent);
  if (!object) return FALSE;
  DWORD error = 0;
  const bool ok = plat::SetEventObject(*object, false, &error);
  return Done(ok, error);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  // Checked before any object is made. An initial count of 0 with a maximum of 1 is accepted; 2
  // with a maximum of 1 is not.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) return Fail(ERROR_INVALID_PARAMETER);
  SyncParams p;
  p.kind = SyncKind::Semaphore;
  p.initial_count = lInitialCount;
  p.max_count = lMaximumCount;
  return Create(p, lpName);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR lpName) { return Open(SyncKind::Semaphore, lpName); }

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  auto object = ObjectOf(hSemaphore);
  if (!object) return FALSE;
  DWORD error = 0;
  const bool ok = plat::ReleaseSemaphoreObject(*object, lReleaseCount, lpPreviousCount, &error);
  return Done(ok, error);
}

// --- Critical sections -------------------------------------------------------------------------

namespace {

// Returns the record's mutex, creating it on first use. The acquire load pairs with the release in
// the exchange below, so a thread that sees the pointer also sees a fully constructed mutex.
std::recursive_mutex* LockOf(LPCRITICAL_SECTION cs) {
  auto* slot = reinterpret_cast<std::recursive_mutex* volatile*>(&cs->DebugInfo);
  std::recursive_mutex* m = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (m) return m;
  // A zeroed record used without initialisation: set it up once, whoever comes first.
  auto* made = new std::recursive_mutex;
  std::recursive_mutex* expected = nullptr;
  // If another thread got there first, the exchange fails and stores that thread's pointer in
  // expected. The loser deletes its own mutex, and both go on with the same one.
  if (__atomic_compare_exchange_n(slot, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return made;
  delete made;
  return expected;
}

// Relaxed order is enough: LeaveCriticalSection only compares the value with the caller's own id,
// which no other thread stores.
HANDLE Owner(LPCRITICAL_SECTION cs) { return __atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED); }
void SetOwner(LPCRITICAL_SECTION cs, HANDLE h) { __atomic_store_n(&cs->OwningThread, h, __ATOMIC_RELAXED); }

HANDLE Self() { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId())); }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection) return;
  *lpCriticalSection = CRITICAL_SECTION{};
  // Overwrites the pointer without looking at the old one, so a record in use must not be
  // initialised again.
  lpCriticalSection->DebugInfo = new std::recursive_mutex;
  // Entering and leaving do not update this field; ownership is tracked by OwningThread and
  // RecursionCount.
  lpCriticalSection->LockCount = -1;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  InitializeCriticalSection(lpCriticalSection);
  if (lpCriticalSection) lpCriticalSection->SpinCount = dwSpinCount;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection) return;
  // The fields below are touched only once the lock is held. The owner may enter again: two
  // entries give a count of 2, the first leave drops it to 1 and keeps the owner, the second
  // clears the owner.
  LockOf(lpCriticalSection)->lock();
  SetOwner(lpCriticalSection, Self());
  ++lpCriticalSection->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection || !LockOf(lpCriticalSection)->try_lock()) return FALSE;
  SetOwner(lpCriticalSection, Self());
  ++lpCriticalSection->RecursionCount;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // Only the owner may leave; unlocking a lock another thread holds would corrupt it.
  if (!lpCriticalSection || Owner(lpCriticalSection) != Self() || lpCriticalSection->RecursionCount <= 0) return;
  // Must come before the unlock. Afterwards another thread may already have entered and stored its
  // own id, which this would wipe out.
  if (--lpCriticalSection->RecursionCount == 0) SetOwner(lpCriticalSection, nullptr);
  LockOf(lpCriticalSection)->unlock();
}

// No thread may be inside or waiting, since the mutex is destroyed. Emptying the record means a
// second call deletes a null pointer, and a later entry would make a new mutex through LockOf.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection) return;
  delete static_cast<std::recursive_mutex*>(lpCriticalSection->DebugInfo);
  *lpCriticalSection = CRITICAL_SECTION{};
}
