// Synchronisation: waits, mutexes, events and semaphores (named ones are shared by every
// process of the machine), critical sections, sleeping and the interlocked operations.
#pragma once

#include "accessrights.h"
#include "winerror.h"

#define MAXIMUM_WAIT_OBJECTS 64

// Access rights of the synchronisation objects. The layer grants every right to every
// handle; the values are accepted so callers can pass what they would pass elsewhere.
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

// Waits. A handle may be any waitable kernel handle: a process or a thread (signalled when it
// ends), a mutex, an event or a semaphore. Results: WAIT_OBJECT_0 (+ index), WAIT_ABANDONED
// (+ index) when a mutex was taken over from an owner thread that ended without releasing
// it, WAIT_TIMEOUT, or WAIT_FAILED with the last error (ERROR_INVALID_HANDLE for a null,
// closed or bogus handle or one that cannot be waited on, ERROR_INVALID_PARAMETER for a bad
// count or the same object twice in a wait for all).
WINBASEAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
WINBASEAPI DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
// As WaitForMultipleObjects, and also returns WAIT_OBJECT_0 + nCount when input of the kinds
// in `dwWakeMask` arrives in the calling thread's message queue. Until a window system
// installs its queue hook (the kernel's kobjects.h), it waits on the handles only.
WINBASEAPI DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                           DWORD dwWakeMask);

// Named objects: a name is any text of at most MAX_PATH characters ("Global\" and "Local\"
// prefixes name the same machine-wide namespace); one namespace holds mutexes, events and
// semaphores together. Create of a taken name returns a handle to the existing object with the
// last error ERROR_ALREADY_EXISTS (ERROR_SUCCESS otherwise; ERROR_INVALID_HANDLE when the name
// belongs to an object of another kind). Open of a missing name: ERROR_FILE_NOT_FOUND.
// A null or empty name makes an object of this process only.
WINBASEAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
WINBASEAPI HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Fails with ERROR_NOT_OWNER unless the calling thread owns the mutex; ownership is recursive.
WINBASEAPI BOOL ReleaseMutex(HANDLE hMutex);

WINBASEAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                               LPCWSTR lpName);
WINBASEAPI HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
WINBASEAPI BOOL SetEvent(HANDLE hEvent);
WINBASEAPI BOOL ResetEvent(HANDLE hEvent);

// 0 <= lInitialCount <= lMaximumCount, lMaximumCount > 0, else ERROR_INVALID_PARAMETER.
WINBASEAPI HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                                   LPCWSTR lpName);
WINBASEAPI HANDLE OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Adds `lReleaseCount` (> 0); past the maximum nothing changes and the call fails with
// ERROR_TOO_MANY_POSTS. `lpPreviousCount` (may be null) receives the count before the call.
WINBASEAPI BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// Sleep(0) gives the processor to another ready thread; INFINITE never returns.
WINBASEAPI void Sleep(DWORD dwMilliseconds);

// A recursive lock within one process, with the platform's 40-byte record. A record that is
// still all zeros is set up on first use.
struct CRITICAL_SECTION {
  PVOID DebugInfo;  // the layer's lock behind the record
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;  // thread id of the owner, 0 when free
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
};
static_assert(sizeof(CRITICAL_SECTION) == 40);
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

WINBASEAPI void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
WINBASEAPI BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
WINBASEAPI void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
WINBASEAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// A leave by a thread that does not own the section is ignored.
WINBASEAPI void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
WINBASEAPI void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Atomic operations on 32-bit values and pointers (full barriers). Each returns what the
// platform's returns: Increment/Decrement the new value, the others the previous one.
WINBASEAPI LONG InterlockedIncrement(LONG volatile* Addend);
WINBASEAPI LONG InterlockedDecrement(LONG volatile* Addend);
WINBASEAPI LONG InterlockedExchange(LONG volatile* Target, LONG Value);
WINBASEAPI LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
WINBASEAPI LONG InterlockedCompareExchange(LONG volatile* Destination, LONG ExChange, LONG Comperand);
WINBASEAPI PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
WINBASEAPI PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand);
