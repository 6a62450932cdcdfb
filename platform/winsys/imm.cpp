// Input-method contexts (win/imm.h): records of an open state and two modes, a default one
// per thread, and the windows' associations. Every change is also recorded for the tests
// (plat::automation::ImeCalls).
#include <map>
#include <mutex>

#include "winsys/automation_hooks.h"
#include "win/errhandlingapi.h"
#include "win/imm.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"

namespace {

struct Context {
  bool open = false;
  DWORD conversion = IME_CMODE_ALPHANUMERIC;
  DWORD sentence = IME_SMODE_NONE;
};

// One mutex guards all the maps. The helpers below take a Contexts& and do not lock, so the caller
// must already hold mu.
struct Contexts {
  std::mutex mu;
  ULONG_PTR next = 0x10000;  // handles go up in steps of 4 and are never reused
  std::map<ULONG_PTR, Context> all;
  std::map<DWORD, ULONG_PTR> thread_default;
  std::map<HWND, ULONG_PTR> associated;  // windows given another context (0: none)
};

// Allocated once and never deleted, so it stays usable while other statics are destroyed at exit.
Contexts& C() {
  static auto* c = new Contexts;
  return *c;
}

ULONG_PTR NewContext(Contexts& c) {
  const ULONG_PTR h = c.next;
  c.next += 4;
  c.all[h] = Context{};
  return h;
}

HIMC AsHandle(ULONG_PTR h) { return reinterpret_cast<HIMC>(h); }

// The live context behind a handle, under the lock; null with ERROR_INVALID_HANDLE.
Context* Find(Contexts& c, HIMC himc) {
  auto it = c.all.find(reinterpret_cast<ULONG_PTR>(himc));
  if (it == c.all.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Points into the map: use it only under the lock, since erasing the context invalidates it.
  return &it->second;
}

// An explicit association wins; otherwise the default context of the thread owning the window is
// used, made on first need. With no contexts yet, the first such lookup yields 0x10000 and the
// next new context gets 0x10004.
ULONG_PTR ContextOf(Contexts& c, HWND hwnd) {
  auto it = c.associated.find(hwnd);
  // A stored 0 means no context, unlike a missing entry, which falls through to the default. A
  // destroyed context also reads as 0, and as handles are not reused, a stale entry cannot reach a
  // newer context.
  if (it != c.associated.end()) return c.all.count(it->second) ? it->second : 0;
  const DWORD tid = GetWindowThreadProcessId(hwnd, nullptr);
  auto d = c.thread_default.find(tid);
  if (d == c.thread_default.end()) d = c.thread_default.emplace(tid, NewContext(c)).first;
  return d->second;
}

}  // namespace

HIMC ImmGetContext(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  std::lock_guard<std::mutex> l(C().mu);
  return AsHandle(ContextOf(C(), hWnd));
}

// ImmGetContext takes no reference, so there is nothing to give back.
BOOL ImmReleaseContext(HWND hWnd, HIMC) { return IsWindow(hWnd) ? TRUE : FALSE; }

HIMC ImmAssociateContext(HWND hWnd, HIMC hIMC) {
  if (!IsWindow(hWnd)) return nullptr;
  std::lock_guard<std::mutex> l(C().mu);
  // A null handle skips the lookup and detaches the window from any context.
  if (hIMC && !Find(C(), hIMC)) return nullptr;
  // Read before the overwrite below; this may create the thread's default.
  const ULONG_PTR old = ContextOf(C(), hWnd);
  C().associated[hWnd] = reinterpret_cast<ULONG_PTR>(hIMC);
  // Runs with the non-recursive mutex held, so the recorder must not call back into functions here
  // that lock it.
  plat::automation::RecordImeCall({plat::automation::ImeCallKind::kAssociate, hWnd, hIMC, 0, 0});
  return AsHandle(old);
}

HIMC ImmCreateContext() {
  std::lock_guard<std::mutex> l(C().mu);
  return AsHandle(NewContext(C()));
}

BOOL ImmDestroyContext(HIMC hIMC) {
  std::lock_guard<std::mutex> l(C().mu);
  if (!Find(C(), hIMC)) return FALSE;
  for (auto& [tid, h] : C().thread_default)
    if (h == reinterpret_cast<ULONG_PTR>(hIMC)) {  // a thread's default context stays
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  // Associations to this handle stay in the map; ContextOf turns them into 0.
  C().all.erase(reinterpret_cast<ULONG_PTR>(hIMC));
  return TRUE;
}

BOOL ImmGetOpenStatus(HIMC hIMC) {
  std::lock_guard<std::mutex> l(C().mu);
  Context* c = Find(C(), hIMC);
  // FALSE means closed or unknown handle; only the latter sets the last error.
  return c && c->open ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC hIMC, BOOL fOpen) {
  std::lock_guard<std::mutex> l(C().mu);
  Context* c = Find(C(), hIMC);
  if (!c) return FALSE;
  // Any nonzero value counts as open: 5 is stored as true and recorded as 1.
  c->open = fOpen != FALSE;
  plat::automation::RecordImeCall({plat::automation::ImeCallKind::kSetOpen, nullptr, hIMC, c->open ? 1u : 0u, 0});
  return TRUE;
}

BOOL ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence) {
  std::lock_guard<std::mutex> l(C().mu);
  Context* c = Find(C(), hIMC);
  if (!c) return FALSE;
  if (lpfdwConversion) *lpfdwConversion = c->conversion;
  if (lpfdwSentence) *lpfdwSentence = c->sentence;
  return TRUE;
}

BOOL ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence) {
  std::lock_guard<std::mutex> l(C().mu);
  Context* c = Find(C(), hIMC);
  if (!c) return FALSE;
  // Both modes are replaced together and stored unchecked.
  c->conversion = fdwConversion;
  c->sentence = fdwSentence;
  plat::automation::RecordImeCall(
      {plat::automation::ImeCallKind::kSetConversion, nullptr, hIMC, fdwConversion, fdwSentence});
  return TRUE;
}
