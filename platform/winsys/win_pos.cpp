// Position, size and visibility.
#include <functional>

#include "win_internal.h"

using namespace plat::win;

// Moves, sizes, orders and shows windows, and answers questions about their geometry. MoveWindow,
// BringWindowToTop, SetWindowPlacement and the visibility part of ShowWindow all go through
// SetWindowPos, which announces the change, edits the window under the lock, recomputes the client
// area, reports the result and then settles redrawing, focus and activation. The queries read the
// same fields under the lock. A child's rectangle is in its parent's client coordinates, so screen
// positions come from the origin helpers.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto w = OwnWindow(hWnd);
  if (!w) return FALSE;
  // Checked before the first message, so a bad sibling handle fails without side effects.
  if (!(uFlags & SWP_NOZORDER) && hWndInsertAfter != HWND_TOP && hWndInsertAfter != HWND_BOTTOM &&
      hWndInsertAfter != HWND_TOPMOST && hWndInsertAfter != HWND_NOTOPMOST && !IsWindow(hWndInsertAfter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  {
    Lock l(S().mu);
    // Ignored arguments are replaced with the current values, so the WM_WINDOWPOSCHANGING handler
    // sees the real geometry.
    if (uFlags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  // The handler may edit `wp`, so the position, size, order and visibility steps below read it and
  // not the arguments.
  if (!(uFlags & SWP_NOSENDCHANGING)) CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!Find(hWnd)) return FALSE;
  bool moved, sized, shown = false, hidden = false;
  {
    Lock l(S().mu);
    const RECT old = w->rect;
    if (wp.cx < 0) wp.cx = 0;
    if (wp.cy < 0) wp.cy = 0;
    // The move comes first because the resize builds on the new corner: 10,10,110,60 moved to
    // 30,20 becomes 30,20,130,70, and a size of 50 by 40 then gives 30,20,80,60.
    if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&w->rect, wp.x - w->rect.left, wp.y - w->rect.top);
    if (!(wp.flags & SWP_NOSIZE)) {
      w->rect.right = w->rect.left + wp.cx;
      w->rect.bottom = w->rect.top + wp.cy;
    }
    moved = old.left != w->rect.left || old.top != w->rect.top;
    sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
            (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
    if (!(wp.flags & SWP_NOZORDER)) ZInsertLocked(*w, wp.hwndInsertAfter);
    if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
  }
  // This must precede WM_WINDOWPOSCHANGED, whose default handling reads the client area for
  // WM_MOVE and WM_SIZE.
  if (sized || (wp.flags & SWP_FRAMECHANGED)) UpdateClient(w);
  // The flags now tell what really changed, so a move to the same place brings no WM_MOVE from the
  // default handling.
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  SendWindowPosChanged(w, &wp);
  if ((sized || shown) && !(uFlags & SWP_NOREDRAW) && IsWindow(hWnd)) InvalidateRect(hWnd, nullptr, TRUE);
  if (hidden) {
    // A hidden window gives the focus up to its parent, or none.
    auto q = CurrentQueue();
    HWND focus;
    {
      Lock l(S().mu);
      focus = q->focus;
    }
    if (focus && (focus == hWnd || IsChild(hWnd, focus)))
      SetFocus(w->parent && (w->style & WS_CHILD) ? w->parent : nullptr);
  }
  // Only a top-level window that this call made visible is activated; raising one that was already
  // visible does not activate it.
  if (!(uFlags & SWP_NOACTIVATE) && shown && !(w->style & WS_CHILD) && IsWindow(hWnd)) SetActiveWindow(hWnd);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  auto w = OwnWindow(hWnd);
  if (!w && IsRemoteHandle(hWnd))
    return RemoteCall(hWnd, kRemoteShowWindow, static_cast<WPARAM>(nCmdShow), FALSE) ? TRUE : FALSE;
  if (!w) return FALSE;
  bool was;
  bool child;
  {
    Lock l(S().mu);
    was = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
  }
  const bool show = nCmdShow != SW_HIDE;
  {
    Lock l(S().mu);
    // The minimized and maximized bits exclude each other. Commands not named here, such as
    // SW_SHOW, leave both as they are.
    if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE) {
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (nCmdShow == SW_SHOWMAXIMIZED) {
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) {
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
  }
  // With the visibility unchanged, only the state bits above have been updated and no message is
  // sent.
  if (show == was) return was ? TRUE : FALSE;
  CallProc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!IsWindow(hWnd)) return was;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  if (child || nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_SHOWMINNOACTIVE || !show)
    flags |= SWP_NOACTIVATE;
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, flags);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  // A window counts as visible only if each ancestor is too; a parent that cannot be found ends
  // the walk with FALSE.
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hWnd) {
  // The owning process runs IsIconic again on its own handle and takes the style test below.
  if (IsRemoteHandle(hWnd)) return RemoteCall(hWnd, kRemoteIsIconic, 0, FALSE) ? TRUE : FALSE;
  return (GetWindowLongW(hWnd, GWL_STYLE) & static_cast<LONG>(WS_MINIMIZE)) ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hWnd) { return (GetWindowLongW(hWnd, GWL_STYLE) & static_cast<LONG>(WS_MAXIMIZE)) ? TRUE : FALSE; }

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !lpRect) {
    // The error tells a bad handle from a null output pointer.
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The origin gives the place and `rect` only the size: a child at 10,10,60,40 in a client area
  // starting at 200,100 reports 210,110,260,140.
  const POINT o = WindowOriginOnScreenLocked(*w);
  *lpRect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !lpRect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const POINT o = ClientOriginOnScreenLocked(*w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const POINT o = ClientOriginOnScreenLocked(*w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  Lock l(S().mu);
  // A null window stands for the screen, whose origin stays 0,0.
  POINT a{0, 0}, b{0, 0};
  if (from) {
    auto w = FindLocked(from);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    a = ClientOriginOnScreenLocked(*w);
  }
  if (to) {
    auto w = FindLocked(to);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    b = ClientOriginOnScreenLocked(*w);
  }
  // From a client origin of 100,50 to one of 30,20 each point moves by 70,30, and the result packs
  // to 0x001E0046.
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // Two windows with one origin also return 0, so the cleared error is what tells that from a
  // failure.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL bMenu, DWORD exstyle) {
  if (!r) return FALSE;
  const RECT in = NonClientInsets(style, exstyle);
  // Goes outward where WM_NCCALCSIZE goes inward: with insets of 4 and a menu, 0,0,200,100 becomes
  // -4,-24,204,104.
  r->left -= in.left;
  r->top -= in.top + (bMenu ? 20 : 0);
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT pt) {
  Lock l(S().mu);
  auto p = FindLocked(hWndParent);
  if (!p) return nullptr;
  // The point is in the parent's client coordinates; the right and bottom edges lie outside.
  if (pt.x < 0 || pt.y < 0 || pt.x >= p->client.right - p->client.left || pt.y >= p->client.bottom - p->client.top)
    return nullptr;
  for (HWND c : p->children) {
    auto w = FindLocked(c);
    // The first hit in z-order wins, and hidden or disabled children count too.
    if (w && PtInRect(&w->rect, pt)) return c;
  }
  return hWndParent;
}

HWND WindowFromPoint(POINT pt) {
  Lock l(S().mu);
  // Follows the topmost visible child under the point down to the deepest one. `h` must be a live
  // window, since the lookup is dereferenced; the lock held by the caller keeps it so between the
  // check and the call.
  std::function<HWND(HWND)> descend = [&](HWND h) -> HWND {
    auto w = FindLocked(h);
    POINT o = ClientOriginOnScreenLocked(*w);
    for (HWND c : w->children) {
      auto cw = FindLocked(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      RECT r = cw->rect;
      OffsetRect(&r, o.x, o.y);
      if (PtInRect(&r, pt)) return descend(c);
    }
    return h;
  };
  for (HWND t : S().top) {
    auto w = FindLocked(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // A top-level rectangle is already in screen coordinates and needs no offset.
    if (PtInRect(&w->rect, pt)) return descend(t);
  }
  return nullptr;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* p) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The caller must fill in `length` before the call.
  if (!p || p->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->flags = 0;
  // Being hidden outranks the minimized and maximized bits.
  p->showCmd = !(w->style & WS_VISIBLE)   ? SW_HIDE
               : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
               : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                          : SW_SHOWNORMAL;
  p->ptMinPosition = {-1, -1};
  p->ptMaxPosition = {-1, -1};
  p->rcNormalPosition = w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* p) {
  if (!p || p->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT& r = p->rcNormalPosition;
  // The placement holds edges while SetWindowPos takes a size, hence the differences.
  if (!SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE))
    return FALSE;
  // The result is the earlier visibility, not success, so it is not passed on.
  ShowWindow(hWnd, static_cast<int>(p->showCmd));
  return TRUE;
}
