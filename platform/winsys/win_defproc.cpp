// Windows: classes, creation and destruction, parents, owners and z-order, geometry,
// visibility, enable state, focus and activation, window data and text, enumeration.
#include <algorithm>
#include <cstring>
#include <functional>

#include "winsys/paint_hooks.h"
#include "plat/unicode.h"
#include "win/processthreadsapi.h"
#include "win/wingdi.h"
#include "win_internal.h"

namespace plat::win {

State& S() {
  static State* s = new State;
  return *s;
}

std::shared_ptr<Wnd> FindLocked(HWND h) {
  auto& s = S();
  auto it = s.windows.find(reinterpret_cast<UINT_PTR>(h));
  if (it == s.windows.end() || it->second->removed) return nullptr;
  return it->second;
}

std::shared_ptr<Wnd> Find(HWND h) {
  Lock l(S().mu);
  return FindLocked(h);
}

POINT ClientOriginOnScreenLocked(const Wnd& w) {
  POINT p = WindowOriginOnScreenLocked(w);
  p.x += w.client.left;
  p.y += w.client.top;
  return p;
}

POINT WindowOriginOnScreenLocked(const Wnd& w) {
  POINT p{w.rect.left, w.rect.top};
  if (w.parent) {
    if (auto par = FindLocked(w.parent)) {
      POINT o = ClientOriginOnScreenLocked(*par);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

bool IsDescendantLocked(HWND ancestor, HWND h) {
  auto w = FindLocked(h);
  while (w && w->parent) {
    if (w->parent == ancestor) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

namespace {

std::vector<SystemClassInit>& SystemInits() {
  static auto* v = new std::vector<SystemClassInit>;
  return *v;
}

bool IsAtomName(LPCWSTR name) { return IS_INTRESOURCE(name); }

std::shared_ptr<Class> FindClassLocked(LPCWSTR name, HINSTANCE instance, bool any_instance) {
  auto& s = S();
  if (!name) return nullptr;
  const bool atom = IsAtomName(name);
  const ATOM a = atom ? static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)) : 0;
  std::u16string_view n = atom ? std::u16string_view() : U16View(name);
  std::shared_ptr<Class> fallback;
  for (auto& c : s.classes) {
    if (atom ? c->atom != a : !EqualsNoCase(c->name, n)) continue;
    if (any_instance || c->instance == instance) return c;
    if (c->system || (c->style & CS_GLOBALCLASS)) fallback = c;
  }
  return fallback;
}

ATOM AddClass(const WNDCLASSEXW& wc, bool system, ATOM fixed_atom = 0) {
  if (!wc.lpfnWndProc || !wc.lpszClassName || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 4096 ||
      wc.cbWndExtra > 4096 || (!IsAtomName(wc.lpszClassName) && *wc.lpszClassName == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = S();
  Lock l(s.mu);
  if (IsAtomName(wc.lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view name = U16View(wc.lpszClassName);
  for (auto& c : s.classes) {
    if (EqualsNoCase(c->name, name) && (c->instance == wc.hInstance || (system && c->system))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<Class>();
  c->name = std::u16string(name);
  c->atom = fixed_atom ? fixed_atom : s.next_atom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->cls_extra = wc.cbClsExtra;
  c->wnd_extra = wc.cbWndExtra;
  c->instance = system ? nullptr : wc.hInstance;
  c->system = system;
  c->icon = wc.hIcon;
  c->icon_small = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  if (wc.lpszMenuName && !IsAtomName(wc.lpszMenuName)) c->menu = std::u16string(U16View(wc.lpszMenuName));
  c->extra.assign(static_cast<std::size_t>(wc.cbClsExtra), 0);
  s.classes.push_back(c);
  return c->atom;
}

// The list of siblings a window lives in.
std::vector<HWND>* SiblingsLocked(const Wnd& w) {
  if (w.parent) {
    auto p = FindLocked(w.parent);
    return p ? &p->children : nullptr;
  }
  return &S().top;
}

std::size_t TopmostCountLocked() {
  std::size_t n = 0;
  for (HWND t : S().top) {
    auto w = FindLocked(t);
    if (w && (w->exstyle & WS_EX_TOPMOST)) ++n;
  }
  return n;
}

// Places `w` among its siblings; false when `after` is neither a sibling nor a special value.
bool ZInsertLocked(Wnd& w, HWND after) {
  std::vector<HWND>* sib = SiblingsLocked(w);
  if (!sib) return false;
  if (after == w.h) return true;
  std::shared_ptr<Wnd> a;
  if (after != HWND_TOP && after != HWND_BOTTOM && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    a = FindLocked(after);
    if (!a || a->parent != w.parent || (!w.parent && a->parent)) return false;
    if (std::find(sib->begin(), sib->end(), after) == sib->end()) return false;
  }
  sib->erase(std::remove(sib->begin(), sib->end(), w.h), sib->end());
  const bool top_level = !w.parent;
  if (top_level) {
    if (after == HWND_TOPMOST) w.exstyle |= WS_EX_TOPMOST;
    else if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) w.exstyle &= ~WS_EX_TOPMOST;
  }
  std::size_t pos;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    pos = (top_level && !(w.exstyle & WS_EX_TOPMOST)) ? TopmostCountLocked() : 0;
  } else if (after == HWND_BOTTOM) {
    pos = sib->size();
  } else {
    pos = static_cast<std::size_t>(std::find(sib->begin(), sib->end(), after) - sib->begin()) + 1;
    if (top_level) {
      // Topmost windows stay above the others.
      const std::size_t tm = TopmostCountLocked();
      if (w.exstyle & WS_EX_TOPMOST) pos = std::min(pos, tm);
      else pos = std::max(pos, tm);
    }
  }
  sib->insert(sib->begin() + static_cast<std::ptrdiff_t>(std::min(pos, sib->size())), w.h);
  return true;
}

RECT NonClientInsets(DWORD style, DWORD exstyle) {
  int b = 0;
  if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exstyle & WS_EX_DLGMODALFRAME)) b = kFrameWidth;
  else if (style & WS_BORDER) b = kBorderWidth;
  if (exstyle & WS_EX_CLIENTEDGE) b += kEdgeWidth;
  if (exstyle & WS_EX_STATICEDGE) b += kStaticEdgeWidth;
  RECT r{b, b, b, b};
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaptionHeight;
  if (style & WS_VSCROLL) r.right += kScrollBarSize;
  if (style & WS_HSCROLL) r.bottom += kScrollBarSize;
  return r;
}

// Recomputes the client area through WM_NCCALCSIZE.
void UpdateClient(const std::shared_ptr<Wnd>& w) {
  NCCALCSIZE_PARAMS p{};
  {
    Lock l(S().mu);
    p.rgrc[0] = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
  Lock l(S().mu);
  RECT c = p.rgrc[0];
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  w->client = c;
}

std::shared_ptr<Wnd> OwnWindow(HWND h) {
  auto w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

bool EnabledChainLocked(const Wnd& w) {
  const Wnd* c = &w;
  std::shared_ptr<Wnd> hold;
  for (;;) {
    if (c->style & WS_DISABLED) return false;
    if (!c->parent || !(c->style & WS_CHILD)) return true;
    hold = FindLocked(c->parent);
    if (!hold) return true;
    c = hold.get();
  }
}

void RemoveLocked(const std::shared_ptr<Wnd>& w) {
  auto& s = S();
  if (std::vector<HWND>* sib = SiblingsLocked(*w)) sib->erase(std::remove(sib->begin(), sib->end(), w->h), sib->end());
  if (w->parent && !FindLocked(w->parent)) {
    // The parent already went: nothing to unlink.
  }
  ForgetWindowInQueuesLocked(w->h, w->tid);
  if (auto q = QueueOfLocked(w->tid)) {
    if (q->focus == w->h) q->focus = nullptr;
    if (q->active == w->h) q->active = nullptr;
    if (q->capture == w->h) q->capture = nullptr;
  }
  for (auto& [k, o] : s.windows)
    if (!o->removed && o->owner == w->h) o->owner = nullptr;
  if (!w->parent) UnpublishWindow(w->h);
  w->removed = true;
  if (w->cls) --w->cls->windows;
  s.windows.erase(reinterpret_cast<UINT_PTR>(w->h));
}

void SendDestroy(HWND h) {
  auto w = Find(h);
  if (!w) return;
  CallProc(w, WM_DESTROY, 0, 0);
  for (HWND c : ChildrenOf(h)) SendDestroy(c);
}

void NcDestroy(HWND h) {
  for (HWND c : ChildrenOf(h)) NcDestroy(c);
  auto w = Find(h);
  if (!w) return;
  CallProc(w, WM_NCDESTROY, 0, 0);
  if (auto hook = GetPaintHooks().window_destroyed) hook(h);
  Lock l(S().mu);
  RemoveLocked(w);
}

void SendWindowPosChanged(const std::shared_ptr<Wnd>& w, WINDOWPOS* wp) { CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(wp)); }

}  // namespace

void EnsureSystemClasses() {
  std::vector<SystemClassInit> inits;
  {
    Lock l(S().mu);
    if (S().system_classes_done) return;
    S().system_classes_done = true;
    inits = SystemInits();
  }
  for (auto init : inits) init();
}

void DropThreadWindows(DWORD tid) {
  Lock l(S().mu);
  std::vector<std::shared_ptr<Wnd>> mine;
  for (auto& [k, w] : S().windows)
    if (w->tid == tid && !w->removed) mine.push_back(w);
  for (auto& w : mine) RemoveLocked(w);
}

}  // namespace plat::win

using namespace plat::win;

namespace plat {

SystemClassRegistrar::SystemClassRegistrar(SystemClassInit init) { SystemInits().push_back(init); }

ATOM RegisterSystemClass(const WNDCLASSEXW& wc, ATOM fixed_atom) { return AddClass(wc, true, fixed_atom); }

DWORD WindowThread(HWND hwnd) {
  auto w = Find(hwnd);
  return w ? w->tid : 0;
}

bool IsOwnWindow(HWND hwnd) { return WindowThread(hwnd) == GetCurrentThreadId(); }

std::u16string WindowClassName(HWND hwnd) {
  Lock l(S().mu);
  auto w = FindLocked(hwnd);
  return w && w->cls ? w->cls->name : std::u16string();
}

std::u16string WindowText(HWND hwnd) {
  Lock l(S().mu);
  auto w = FindLocked(hwnd);
  return w ? w->text : std::u16string();
}

std::vector<HWND> ChildrenOf(HWND hwnd) {
  Lock l(S().mu);
  auto w = FindLocked(hwnd);
  return w ? w->children : std::vector<HWND>();
}

std::vector<HWND> TopLevelWindows() {
  Lock l(S().mu);
  return S().top;
}

std::vector<HWND> ThreadTopLevelWindows(DWORD tid) {
  Lock l(S().mu);
  std::vector<HWND> r;
  for (HWND h : S().top)
    if (auto w = FindLocked(h); w && w->tid == tid) r.push_back(h);
  return r;
}

LRESULT NotifyParentCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, UINT code, NMHDR* nmhdr) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  nmhdr->hwndFrom = control;
  nmhdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  nmhdr->code = code;
  return SendMessageW(parent, WM_NOTIFY, nmhdr->idFrom, reinterpret_cast<LPARAM>(nmhdr));
}

}  // namespace plat

// ---------------------------------------------------------------------------------------------
// Classes

ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx) {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureSystemClasses();
  return AddClass(*lpwcx, false);
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW x{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&x);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  auto& s = S();
  Lock l(s.mu);
  auto c = FindClassLocked(lpClassName, hInstance, false);
  if (!c || c->system || c->instance != hInstance) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, WNDCLASSEXW* lpwcx) {
  EnsureSystemClasses();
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
  lpwcx->lpszClassName = lpszClass;
  lpwcx->hIconSm = c->icon_small;
  return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = OwnWindow(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  const std::u16string n = plat::WindowClassName(hWnd);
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
  if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + sizeof(ULONG_PTR) <= c.extra.size()) {
    ULONG_PTR v;
    std::memcpy(&v, c.extra.data() + nIndex, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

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
    case GCLP_HBRBACKGROUND: old = reinterpret_cast<ULONG_PTR>(c.background); c.background = reinterpret_cast<HBRUSH>(v); return old;
    case GCLP_HCURSOR: old = reinterpret_cast<ULONG_PTR>(c.cursor); c.cursor = reinterpret_cast<HCURSOR>(v); return old;
    case GCLP_HICON: old = reinterpret_cast<ULONG_PTR>(c.icon); c.icon = reinterpret_cast<HICON>(v); return old;
    case GCLP_WNDPROC: old = reinterpret_cast<ULONG_PTR>(c.proc); c.proc = reinterpret_cast<WNDPROC>(v); return old;
    case GCL_STYLE: old = c.style; c.style = static_cast<UINT>(v); return old;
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

// ---------------------------------------------------------------------------------------------
// Creation and destruction

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  EnsureSystemClasses();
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
    if ((dwStyle & WS_CHILD) && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    w->h = reinterpret_cast<HWND>(s.next_handle);
    s.next_handle += 2;
    w->tid = q->tid;
    w->cls = c;
    w->proc = c->proc;
    w->style = dwStyle & ~WS_VISIBLE;
    w->exstyle = dwExStyle;
    w->instance = hInstance;
    w->extra.assign(static_cast<std::size_t>(c->wnd_extra), 0);
    if (dwStyle & WS_CHILD) {
      w->parent = parent->h;
      w->id = reinterpret_cast<UINT_PTR>(hMenu);
    } else if (parent) {
      // The owner of a top-level window is a top-level window.
      std::shared_ptr<Wnd> o = parent;
      while (o->parent && (o->style & WS_CHILD)) o = FindLocked(o->parent);
      w->owner = o->h;
    }
    const bool top_level = !(dwStyle & WS_CHILD);
    int x = X, y = Y, cx = nWidth, cy = nHeight;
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
  CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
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
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    Lock l(S().mu);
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

// ---------------------------------------------------------------------------------------------
// Relations

HWND GetParent(HWND hWnd) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->style & WS_CHILD) return w->parent;
  return w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Lock l(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT:
      while (w->parent) {
        auto p = FindLocked(w->parent);
        if (!p) break;
        w = p;
      }
      return w->h;
    case GA_ROOTOWNER:
      for (;;) {
        HWND up = w->parent ? w->parent : w->owner;
        auto p = up ? FindLocked(up) : nullptr;
        if (!p) return w->h;
        w = p;
      }
    default: return nullptr;
  }
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  Lock l(S().mu);
  auto w = FindLocked(hWndChild);
  std::shared_ptr<Wnd> np = hWndNewParent ? FindLocked(hWndNewParent) : nullptr;
  if (!w || (hWndNewParent && !np)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hWndNewParent == hWndChild || (np && IsDescendantLocked(hWndChild, hWndNewParent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND old = w->parent;
  if (auto* sib = SiblingsLocked(*w)) sib->erase(std::remove(sib->begin(), sib->end(), hWndChild), sib->end());
  w->parent = np ? np->h : nullptr;
  if (np) {
    np->children.insert(np->children.begin(), hWndChild);
  } else {
    w->style &= ~WS_CHILD;
    S().top.insert(S().top.begin(), hWndChild);
    ZInsertLocked(*w, HWND_TOP);
  }
  return old;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  while (w && w->parent && (w->style & WS_CHILD)) {
    if (w->parent == hWndParent) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->owner;
  if (uCmd == GW_ENABLEDPOPUP) return nullptr;
  std::vector<HWND>* sib = SiblingsLocked(*w);
  if (!sib || sib->empty()) return nullptr;
  auto it = std::find(sib->begin(), sib->end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return (it == sib->end() || it + 1 == sib->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == sib->end() || it == sib->begin()) ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetTopWindow(HWND hWnd) {
  if (!hWnd) {
    Lock l(S().mu);
    return S().top.empty() ? nullptr : S().top.front();
  }
  return GetWindow(hWnd, GW_CHILD);
}

HWND GetDesktopWindow() { return nullptr; }

namespace {
bool Matches(const Wnd& w, LPCWSTR cls, LPCWSTR title) {
  if (cls) {
    if (IS_INTRESOURCE(cls)) {
      if (!w.cls || w.cls->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls))) return false;
    } else if (*cls && (!w.cls || !plat::EqualsNoCase(w.cls->name, plat::U16View(cls)))) {
      return false;
    }
  }
  if (title && w.text != plat::U16View(title)) return false;
  return true;
}
}  // namespace

HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
  Lock l(S().mu);
  std::vector<HWND> list;
  if (hWndParent && hWndParent != HWND_MESSAGE) {
    auto p = FindLocked(hWndParent);
    if (!p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    list = p->children;
  } else {
    list = S().top;
  }
  auto it = list.begin();
  if (hWndChildAfter) {
    it = std::find(list.begin(), list.end(), hWndChildAfter);
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it)
    if (auto w = FindLocked(*it); w && Matches(*w, lpszClass, lpszWindow)) return *it;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  if (HWND h = FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName)) return h;
  // Then the top-level windows of the other processes of the machine.
  if (HWND h = FindRemoteWindow(lpClassName, lpWindowName)) return h;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

namespace {
bool EnumDescendants(HWND h, WNDENUMPROC fn, LPARAM lp) {
  for (HWND c : plat::ChildrenOf(h)) {
    if (!IsWindow(c)) continue;
    if (!fn(c, lp)) return false;
    if (!EnumDescendants(c, fn, lp)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  if (!hWndParent) return EnumWindows(lpEnumFunc, lParam);
  return EnumDescendants(hWndParent, lpEnumFunc, lParam) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (HWND h : plat::TopLevelWindows())
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  for (HWND h : plat::ThreadTopLevelWindows(tid))
    if (IsWindow(h) && !lpfn(h, lParam)) return FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Position, size, visibility

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto w = OwnWindow(hWnd);
  if (!w) return FALSE;
  if (!(uFlags & SWP_NOZORDER) && hWndInsertAfter != HWND_TOP && hWndInsertAfter != HWND_BOTTOM &&
      hWndInsertAfter != HWND_TOPMOST && hWndInsertAfter != HWND_NOTOPMOST && !IsWindow(hWndInsertAfter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  {
    Lock l(S().mu);
    if (uFlags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  if (!(uFlags & SWP_NOSENDCHANGING)) CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!Find(hWnd)) return FALSE;
  bool moved, sized, shown = false, hidden = false;
  {
    Lock l(S().mu);
    const RECT old = w->rect;
    if (wp.cx < 0) wp.cx = 0;
    if (wp.cy < 0) wp.cy = 0;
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
  if (sized || (wp.flags & SWP_FRAMECHANGED)) UpdateClient(w);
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
    if (focus && (focus == hWnd || IsChild(hWnd, focus))) SetFocus(w->parent && (w->style & WS_CHILD) ? w->parent : nullptr);
  }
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
    if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE) {
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (nCmdShow == SW_SHOWMAXIMIZED) {
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) {
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
  }
  if (show == was) return was ? TRUE : FALSE;
  CallProc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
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
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hWnd) { return (GetWindowLongW(hWnd, GWL_STYLE) & static_cast<LONG>(WS_MINIMIZE)) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hWnd) { return (GetWindowLongW(hWnd, GWL_STYLE) & static_cast<LONG>(WS_MAXIMIZE)) ? TRUE : FALSE; }

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !lpRect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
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
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL bMenu, DWORD exstyle) {
  if (!r) return FALSE;
  const RECT in = NonClientInsets(style, exstyle);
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
  if (pt.x < 0 || pt.y < 0 || pt.x >= p->client.right - p->client.left || pt.y >= p->client.bottom - p->client.top)
    return nullptr;
  for (HWND c : p->children) {
    auto w = FindLocked(c);
    if (w && PtInRect(&w->rect, pt)) return c;
  }
  return hWndParent;
}

HWND WindowFromPoint(POINT pt) {
  Lock l(S().mu);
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
  if (!p || p->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->flags = 0;
  p->showCmd = !(w->style & WS_VISIBLE)       ? SW_HIDE
               : (w->style & WS_MINIMIZE)     ? SW_SHOWMINIMIZED
               : (w->style & WS_MAXIMIZE)     ? SW_SHOWMAXIMIZED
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
  if (!SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE))
    return FALSE;
  ShowWindow(hWnd, static_cast<int>(p->showCmd));
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Enable, focus, activation

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  auto w = OwnWindow(hWnd);
  if (!w) return FALSE;
  bool was_disabled;
  {
    Lock l(S().mu);
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (was_disabled == !bEnable) return was_disabled ? TRUE : FALSE;
    if (bEnable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (!bEnable) {
    HWND f = GetFocus();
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
  if (plat::IsOwnWindow(hWnd)) SetActiveWindow(hWnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hWnd) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  HWND old = q->capture;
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

// ---------------------------------------------------------------------------------------------
// Window data and text

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exstyle));
    case GWLP_USERDATA: return w->userdata;
    default: break;
  }
  if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) {
  auto w = OwnWindow(hWnd);
  if (!w) return 0;
  if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE) {
    STYLESTRUCT ss{};
    {
      Lock l(S().mu);
      ss.styleOld = nIndex == GWL_STYLE ? w->style : w->exstyle;
    }
    ss.styleNew = static_cast<DWORD>(v);
    CallProc(w, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
    {
      Lock l(S().mu);
      (nIndex == GWL_STYLE ? w->style : w->exstyle) = ss.styleNew;
    }
    CallProc(w, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
    SetLastError(ERROR_SUCCESS);
    return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
  }
  Lock l(S().mu);
  LONG_PTR old = 0;
  SetLastError(ERROR_SUCCESS);
  switch (nIndex) {
    case GWLP_WNDPROC:
      if (!v) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(v);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(v);
      return old;
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(v);
      return old;
    case GWLP_ID:
      old = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<UINT_PTR>(v);
      return old;
    case GWLP_USERDATA:
      old = w->userdata;
      w->userdata = v;
      return old;
    default: break;
  }
  if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
    std::memcpy(w->extra.data() + nIndex, &v, sizeof v);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
  if (nIndex >= 0) {
    Lock l(S().mu);
    auto w = FindLocked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (static_cast<std::size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG v) {
  if (nIndex >= 0) {
    Lock l(S().mu);
    auto w = FindLocked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (static_cast<std::size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
    std::memcpy(w->extra.data() + nIndex, &v, sizeof v);
    SetLastError(ERROR_SUCCESS);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, v));
}

namespace {
std::u16string PropKey(LPCWSTR s) {
  if (IS_INTRESOURCE(s)) return u"#" + plat::FromUtf8(std::to_string(reinterpret_cast<ULONG_PTR>(s)));
  return plat::ToUpper(plat::U16View(s));
}
}  // namespace

BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !name) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->props[PropKey(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR name) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(PropKey(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hWnd, LPCWSTR name) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(PropKey(name));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  lpString[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthW(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetDlgCtrlID(HWND hWnd) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND hDlg, int id) {
  Lock l(S().mu);
  auto p = FindLocked(hDlg);
  if (!p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND c : p->children) {
    auto w = FindLocked(c);
    if (w && static_cast<int>(w->id) == id) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Default handling

namespace plat::ctl {

HBRUSH DefaultControlBrush(HDC dc, UINT ctlcolor) {
  int ground = COLOR_BTNFACE;
  int text = COLOR_BTNTEXT;
  if (ctlcolor == WM_CTLCOLOREDIT || ctlcolor == WM_CTLCOLORLISTBOX) {
    ground = COLOR_WINDOW;
    text = COLOR_WINDOWTEXT;
  } else if (ctlcolor == WM_CTLCOLORSCROLLBAR) {
    ground = COLOR_SCROLLBAR;
  } else if (ctlcolor == WM_CTLCOLORDLG || ctlcolor == WM_CTLCOLORSTATIC || ctlcolor == WM_CTLCOLORMSGBOX) {
    text = COLOR_WINDOWTEXT;
  }
  if (dc) {
    SetTextColor(dc, GetSysColor(text));
    SetBkColor(dc, GetSysColor(ground));
  }
  return GetSysColorBrush(ground);
}

}  // namespace plat::ctl

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Lock l(S().mu);
        if (auto w = FindLocked(hWnd)) w->text = std::u16string(plat::U16View(cs->lpszName));
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      DWORD style = 0, ex = 0;
      {
        Lock l(S().mu);
        if (auto w = FindLocked(hWnd)) {
          style = w->style;
          ex = w->exstyle;
        }
      }
      const RECT in = NonClientInsets(style, ex);
      r->left += in.left;
      r->top += in.top;
      r->right -= in.right;
      r->bottom -= in.bottom;
      return 0;
    }
    case WM_SETTEXT: {
      bool top;
      {
        Lock l(S().mu);
        auto w = FindLocked(hWnd);
        if (!w) return FALSE;
        auto* s = reinterpret_cast<LPCWSTR>(lParam);
        w->text = s ? std::u16string(plat::U16View(s)) : std::u16string();
        top = !w->parent;
      }
      if (top) PublishWindow(hWnd);  // the directory shows the new title
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      if (!out || wParam == 0) return 0;
      const std::u16string t = plat::WindowText(hWnd);
      const std::size_t k = std::min<std::size_t>(t.size(), wParam - 1);
      std::copy_n(t.data(), k, out);
      out[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(plat::WindowText(hWnd).size());
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      auto w = Find(hWnd);
      if (!w) return 0;
      if (!(wp->flags & SWP_NOMOVE)) {
        LONG x, y;
        {
          Lock l(S().mu);
          x = w->rect.left + w->client.left;
          y = w->rect.top + w->client.top;
        }
        CallProc(w, WM_MOVE, 0, MAKELPARAM(x, y));
      }
      if (!(wp->flags & SWP_NOSIZE)) {
        RECT r;
        GetClientRect(hWnd, &r);
        CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND f = GetFocus();
        if (!f || (f != hWnd && !IsChild(hWnd, f))) SetFocus(hWnd);
      }
      return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0u) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_MOUSEACTIVATE: return 1;  // activate
    case WM_NCHITTEST: return 1;      // client
    case WM_SETCURSOR: {
      HWND parent = GetParent(hWnd);
      if (parent && (GetWindowLongW(hWnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD)))
        return SendMessageW(parent, WM_SETCURSOR, wParam, lParam);
      return FALSE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // The system colours of the control's kind, text and ground set on its DC.
      return reinterpret_cast<LRESULT>(plat::ctl::DefaultControlBrush(reinterpret_cast<HDC>(wParam), Msg));
    case WM_GETDLGCODE: return 0;
    case WM_NOTIFYFORMAT: return 2;  // NFR_UNICODE
    default: return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return DefWindowProcW(hWnd, Msg, wParam, lParam);
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}
