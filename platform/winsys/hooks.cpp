// Message-filter hooks: per-thread chains of procedures that a modal loop offers its messages
// to before the dialog's own keyboard handling (SetWindowsHookExW, CallMsgFilterW).
#include <map>
#include <mutex>

#include "win/hookapi.h"
#include "win/processthreadsapi.h"
#include "win_internal.h"

namespace {

struct Hook {
  DWORD tid;
  HOOKPROC proc;
};

struct Hooks {
  std::mutex mu;
  std::map<UINT_PTR, Hook> hooks;  // by handle; a larger handle is a newer hook
  UINT_PTR next = 0x70000;
};

Hooks& H() {
  static auto* h = new Hooks;
  return *h;
}

// The newest hook of thread `tid` older than `below` (0: the newest of all).
HOOKPROC NextProc(DWORD tid, UINT_PTR below, UINT_PTR* handle) {
  Hooks& h = H();
  std::lock_guard<std::mutex> l(h.mu);
  auto it = below ? h.hooks.lower_bound(below) : h.hooks.end();
  while (it != h.hooks.begin()) {
    --it;
    if (it->second.tid == tid) {
      *handle = it->first;
      return it->second.proc;
    }
  }
  return nullptr;
}

}  // namespace

HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
  if (idHook != WH_MSGFILTER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD self = GetCurrentThreadId();
  if (!lpfn || (dwThreadId != 0 && dwThreadId != self)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hooks& h = H();
  std::lock_guard<std::mutex> l(h.mu);
  const UINT_PTR handle = h.next++;
  h.hooks[handle] = Hook{self, lpfn};
  return reinterpret_cast<HHOOK>(handle);
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
  Hooks& h = H();
  std::lock_guard<std::mutex> l(h.mu);
  if (h.hooks.erase(reinterpret_cast<UINT_PTR>(hhk)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
  UINT_PTR handle = 0;
  HOOKPROC proc = NextProc(GetCurrentThreadId(), reinterpret_cast<UINT_PTR>(hhk), &handle);
  return proc ? proc(nCode, wParam, lParam) : 0;
}

BOOL CallMsgFilterW(LPMSG lpMsg, int nCode) {
  if (!lpMsg) return FALSE;
  UINT_PTR handle = 0;
  HOOKPROC proc = NextProc(GetCurrentThreadId(), 0, &handle);
  return proc && proc(nCode, 0, reinterpret_cast<LPARAM>(lpMsg)) != 0 ? TRUE : FALSE;
}
