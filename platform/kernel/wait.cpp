// Waiting on kernel handles.
#include <vector>

#include "kernel/kobjects.h"
#include "win/synchapi.h"

namespace {

DWORD WaitOn(DWORD n, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms,
             std::shared_ptr<plat::KernelObject> extra) {
  if (n > MAXIMUM_WAIT_OBJECTS || (n > 0 && !handles) || (n == 0 && !extra)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<plat::KernelObject>> objects;
  objects.reserve(n + 1);
  for (DWORD i = 0; i < n; ++i) {
    auto object = plat::WaitableOf(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  if (extra) objects.push_back(std::move(extra));
  DWORD error = 0;
  const DWORD r = plat::WaitForObjects(objects, wait_all != FALSE, timeout_ms, &error);
  if (r == WAIT_FAILED) SetLastError(error);
  return r;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitOn(1, &hHandle, FALSE, dwMilliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitOn(nCount, lpHandles, bWaitAll, dwMilliseconds, nullptr);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
  // The queue's waitable, when a window system gave one, comes after the handles, so its
  // result is WAIT_OBJECT_0 + nCount.
  std::shared_ptr<plat::KernelObject> queue;
  if (auto hook = plat::GetMessageQueueHook()) queue = hook(dwWakeMask);
  if (!queue && nCount == 0) {
    // Nothing to wait for but a queue that does not exist (yet): no input can come.
    Sleep(dwMilliseconds);
    return WAIT_TIMEOUT;
  }
  return WaitOn(nCount, pHandles, fWaitAll, dwMilliseconds, std::move(queue));
}
