// Creating and destroying windows.
#include "win/processthreadsapi.h"
#include "win_internal.h"

using namespace plat::win;

// Creates, destroys and identifies windows whose records sit in the state behind S(), guarded by
// its mutex. Creation fills in a record and links it under the lock, then releases the lock to
// send the creation messages through the window procedure. After WM_NCCREATE and WM_CREATE the
// handle is looked up again, since a handler may have destroyed the window; publishing and showing
// come last. Destruction takes owned windows first, then gives up focus and activation, then runs
// the destroy steps.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  plat::StartWindowSystem();
  auto& s = S();
  auto q = CurrentQueue();
  std::shared_ptr<Wnd> w = std::make_shared<Wnd>();
  {
    Lock l(s.mu);
    auto c = FindClassLocked(lpClassName, hInstance, false);
    if (!c) c = FindClassLocked(lpClassName, hInstance, true);
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    std::shared_ptr<Wnd> parent;
    if (hWndParent && hWndParent != HWND_MESSAGE) {
      parent = FindLocked(hWndParent);
      if (!parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    // HWND_MESSAGE leaves parent empty, so WS_CHILD combined with it also fails here. Later code
    // relies on this when it dereferences parent for a child.
    if ((dwStyle & WS_CHILD) && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    w->h = reinterpret_cast<HWND>(s.next_handle);
    s.next_handle += 2;
    w->tid = q->tid;
    w->cls = c;
    w->proc = c->proc;
    // Visibility is held back until the creation messages have run; ShowWindow at the end works
    // from the caller's dwStyle.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exstyle = dwExStyle;
    w->instance = hInstance;
    w->extra.assign(static_cast<std::size_t>(c->wnd_extra), 0);
    if (dwStyle & WS_CHILD) {
      w->parent = parent->h;
      w->id = reinterpret_cast<UINT_PTR>(hMenu);
    } else if (hMenu && IsMenu(hMenu)) {
      w->menu = hMenu;  // a top-level window's menu bar
    }
    if (!(dwStyle & WS_CHILD) && parent) {
      // The owner of a top-level window is a top-level window.
      std::shared_ptr<Wnd> o = parent;
      while (o->parent && (o->style & WS_CHILD)) o = FindLocked(o->parent);
      w->owner = o->h;
    }
    const bool top_level = !(dwStyle & WS_CHILD);
    int x = X, y = Y, cx = nWidth, cy = nHeight;
    // A default X replaces Y too, and a default width replaces the height. A top-level window with
    // both defaulted gets the rectangle {100, 100, 740, 580}.
    if (x == CW_USEDEFAULT) x = y = top_level ? 100 : 0;
    if (cx == CW_USEDEFAULT) {
      cx = top_level ? 640 : 0;
      cy = top_level ? 480 : 0;
    }
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    w->rect = {x, y, x + cx, y + cy};
    ++c->windows;
    s.windows[reinterpret_cast<UINT_PTR>(w->h)] = w;
    if (top_level) {
      s.top.insert(s.top.begin(), w->h);
      ZInsertLocked(*w, (dwExStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);
    } else {
      parent->children.push_back(w->h);
    }
  }
  // The handlers see the caller's raw arguments, so CW_USEDEFAULT and WS_VISIBLE appear here even
  // though the record holds resolved values.
  CREATESTRUCTW cs{lpParam,      hInstance,   hMenu,    hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                   lpWindowName, lpClassName, dwExStyle};
  const HWND h = w->h;
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Find(h)) {
      CallProc(w, WM_NCDESTROY, 0, 0);
      Lock l(s.mu);
      RemoveLocked(w);
    }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (!Find(h)) return nullptr;
  UpdateClient(w);
  if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!Find(h)) return nullptr;
  {
    RECT r;
    GetClientRect(h, &r);
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
    LONG x, y;
    {
      Lock l(s.mu);
      // The client origin is an offset within the window: rect.left 100 and client.left 4 give x =
      // 104.
      x = w->rect.left + w->client.left;
      y = w->rect.top + w->client.top;
    }
    CallProc(w, WM_MOVE, 0, MAKELPARAM(x, y));
  }
  if (!(dwStyle & WS_CHILD) && Find(h)) PublishWindow(h);
  if ((dwStyle & WS_VISIBLE) && Find(h)) ShowWindow(h, SW_SHOW);
  return Find(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
  auto w = OwnWindow(hWnd);
  if (!w) return FALSE;
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    Lock l(S().mu);
    // A second call made while destruction is under way, for example from a message handler,
    // reports success and does nothing.
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    Lock l(S().mu);
    // Handles are collected first and destroyed after the lock is released, because each nested
    // DestroyWindow takes the lock itself.
    for (HWND t : S().top)
      if (auto o = FindLocked(t); o && o->owner == hWnd) owned.push_back(t);
  }
  for (HWND o : owned) DestroyWindow(o);
  HWND next_active = nullptr;
  {
    Lock l(S().mu);
    auto q = QueueOfLocked(w->tid);
    if (q) {
      if (q->focus && (q->focus == hWnd || IsDescendantLocked(hWnd, q->focus)))
        q->focus = w->parent && (w->style & WS_CHILD) ? nullptr : nullptr;
      if (q->active == hWnd) {
        q->active = nullptr;
        // The owner is remembered only if this window was active, and is activated once the window
        // is gone, provided it still exists.
        next_active = w->owner;
      }
    }
    w->style &= ~WS_VISIBLE;
  }
  SendDestroy(hWnd);
  NcDestroy(hWnd);
  if (next_active && IsWindow(next_active)) SetActiveWindow(next_active);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  if (Find(hWnd)) return TRUE;
  return IsRemoteHandle(hWnd) && RemoteWindowExists(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->tid;
}
