// The enable state, focus, activation and capture.
#include "win_internal.h"

using namespace plat::win;

// Changes the enabled flag of a window and the focus, active and capture handles in the calling
// thread's queue, and tells the windows concerned. State is read or written under the lock, which
// is released before a procedure runs; handlers may destroy windows or move the focus, so handles
// are looked up again afterwards. SetFocus activates the root window first, and the default
// WM_ACTIVATE handling may call SetFocus in turn.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  auto w = OwnWindow(hWnd);
  if (!w) return FALSE;
  bool was_disabled;
  {
    Lock l(S().mu);
    was_disabled = (w->style & WS_DISABLED) != 0;
    // Nothing to change: enabling an enabled window compares false with false and returns FALSE
    // without a message.
    if (was_disabled == !bEnable) return was_disabled ? TRUE : FALSE;
    if (bEnable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (!bEnable) {
    HWND f = GetFocus();
    // The focus leaves before WM_ENABLE goes out, so a disabled window or its children do not keep
    // it.
    if (f && (f == hWnd || IsChild(hWnd, f))) SetFocus(nullptr);
  }
  CallProc(w, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetFocus(HWND hWnd) {
  auto q = CurrentQueue();
  HWND old;
  {
    Lock l(S().mu);
    old = q->focus;
  }
  if (!hWnd) {
    if (old) {
      {
        Lock l(S().mu);
        // Cleared before WM_KILLFOCUS, so the handler already finds no focus.
        q->focus = nullptr;
      }
      if (auto ow = Find(old)) CallProc(ow, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  auto w = OwnWindow(hWnd);
  if (!w) return nullptr;
  HWND root;
  {
    Lock l(S().mu);
    // The focus lives in the thread's own queue, so a window of another thread is refused.
    if (w->tid != q->tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (!EnabledChainLocked(*w)) return nullptr;
  }
  if (old == hWnd) return old;
  root = GetAncestor(hWnd, GA_ROOT);
  HWND active;
  {
    Lock l(S().mu);
    active = q->active;
  }
  if (root != active) SetActiveWindow(root);
  {
    // Activation may have moved the focus already.
    Lock l(S().mu);
    old = q->focus;
    if (old == hWnd) return old;
  }
  if (old) {
    if (auto ow = Find(old)) CallProc(ow, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  }
  // The WM_KILLFOCUS handler may have destroyed the window that was to get the focus.
  if (!IsWindow(hWnd)) return old;
  {
    Lock l(S().mu);
    q->focus = hWnd;
  }
  CallProc(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  return q->focus && FindLocked(q->focus) ? q->focus : nullptr;
}

HWND SetActiveWindow(HWND hWnd) {
  auto q = CurrentQueue();
  HWND old;
  {
    Lock l(S().mu);
    old = q->active;
  }
  if (hWnd) {
    auto w = OwnWindow(hWnd);
    if (!w) return nullptr;
    hWnd = GetAncestor(hWnd, GA_ROOT);
  }
  if (old == hWnd) return old;
  {
    Lock l(S().mu);
    // Stored before the messages: a SetFocus made while handling WM_ACTIVATE then finds this root
    // active and does not activate it again.
    q->active = hWnd;
  }
  if (old) {
    if (auto ow = Find(old)) {
      CallProc(ow, WM_NCACTIVATE, FALSE, 0);
      CallProc(ow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hWnd));
    }
  }
  if (hWnd) {
    if (auto w = Find(hWnd)) {
      CallProc(w, WM_NCACTIVATE, TRUE, 0);
      CallProc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    }
  }
  return old;
}

HWND GetActiveWindow() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  return q->active && FindLocked(q->active) ? q->active : nullptr;
}

BOOL SetForegroundWindow(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  if (IsRemoteHandle(hWnd)) return RemoteCall(hWnd, kRemoteSetForeground, 0, FALSE) ? TRUE : FALSE;
  if (plat::IsOwnWindow(hWnd)) SetActiveWindow(hWnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hWnd) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  HWND old = q->capture;
  // An unknown handle clears the capture instead of leaving the old one.
  q->capture = FindLocked(hWnd) ? hWnd : nullptr;
  return old;
}

BOOL ReleaseCapture() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  q->capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  return q->capture;
}
