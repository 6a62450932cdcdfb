// Window classes: registering, looking up and the class data.
#include <algorithm>
#include <cstring>

#include "win_internal.h"

using namespace plat::win;

// Carries the Win32 class calls over to the shared class list. Registering and GetClassInfoExW
// first start the window system, so the built-in classes are in place before a name is added or
// looked up. A class record is shared by the windows made from it, so a change made through one
// window's handle changes the class itself. Errors are reported as 0 or FALSE, mostly with the
// last error set.
ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx) {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  plat::StartWindowSystem();
  return AddClass(*lpwcx, false);
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Filled by position, so the order must follow the fields of WNDCLASSEXW. The last one, the
  // small icon, has no counterpart in WNDCLASSW.
  WNDCLASSEXW x{sizeof(WNDCLASSEXW), wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,   wc->cbWndExtra,    wc->hInstance,
                wc->hIcon,           wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&x);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  auto& s = S();
  Lock l(s.mu);
  auto c = FindClassLocked(lpClassName, hInstance, false);
  // The lookup can fall back to a system class or to another instance's global class; neither may
  // be removed by this caller.
  if (!c || c->system || c->instance != hInstance) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // RemoveLocked lowers this count as each window goes, so a class can be unregistered only after
  // its last window.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, WNDCLASSEXW* lpwcx) {
  plat::StartWindowSystem();
  Lock l(S().mu);
  auto c = FindClassLocked(lpszClass, hInstance, false);
  if (!c || !lpwcx) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  lpwcx->cbSize = sizeof(WNDCLASSEXW);
  lpwcx->style = c->style;
  lpwcx->lpfnWndProc = c->proc;
  lpwcx->cbClsExtra = c->cls_extra;
  lpwcx->cbWndExtra = c->wnd_extra;
  lpwcx->hInstance = c->instance;
  lpwcx->hIcon = c->icon;
  lpwcx->hCursor = c->cursor;
  lpwcx->hbrBackground = c->background;
  lpwcx->lpszMenuName = nullptr;
  // This is the caller's own pointer, not a copy, so it is valid only as long as the caller's
  // string is.
  lpwcx->lpszClassName = lpszClass;
  lpwcx->hIconSm = c->icon_small;
  return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = OwnWindow(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  const std::u16string n = plat::WindowClassName(hWnd);
  // Leaves room for the terminator: "Button" with a buffer of 4 is cut to "But" and returns 3.
  const int k = std::min(static_cast<int>(n.size()), nMaxCount - 1);
  std::copy_n(n.data(), k, lpClassName);
  lpClassName[k] = 0;
  return k;
}

ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !w->cls) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const Class& c = *w->cls;
  // The named fields have negative indexes; zero and above are byte offsets into the class's extra
  // bytes.
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wnd_extra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.cls_extra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default: break;
  }
  // The whole value must fit: with 16 extra bytes and 8-byte values, offset 8 is accepted and 9 is
  // not. The sign is tested first because a negative index would turn into a huge one in the cast.
  if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + sizeof(ULONG_PTR) <= c.extra.size()) {
    ULONG_PTR v;
    // Copied bytewise because the offset need not be aligned.
    std::memcpy(&v, c.extra.data() + nIndex, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value. Only the five fields listed can be replaced; the instance, the atom
// and the extra sizes end in ERROR_INVALID_INDEX.
ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !w->cls) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Class& c = *w->cls;
  ULONG_PTR old = 0;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(c.background);
      c.background = reinterpret_cast<HBRUSH>(v);
      return old;
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(c.cursor);
      c.cursor = reinterpret_cast<HCURSOR>(v);
      return old;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(c.icon);
      c.icon = reinterpret_cast<HICON>(v);
      return old;
    case GCLP_WNDPROC:
      old = reinterpret_cast<ULONG_PTR>(c.proc);
      c.proc = reinterpret_cast<WNDPROC>(v);
      return old;
    case GCL_STYLE:
      old = c.style;
      c.style = static_cast<UINT>(v);
      return old;
    default: break;
  }
  if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + sizeof(ULONG_PTR) <= c.extra.size()) {
    std::memcpy(&old, c.extra.data() + nIndex, sizeof old);
    std::memcpy(c.extra.data() + nIndex, &v, sizeof v);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}
