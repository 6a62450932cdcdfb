// Windows: the window system's shared state and the helpers the win_*.cpp files share (see
// win_internal.h), and the layer's own window calls (winsys.h). The calls of win/winuser.h
// live in win_class.cpp, win_create.cpp, win_relations.cpp, win_pos.cpp, win_focus.cpp,
// win_data.cpp and win_defproc.cpp.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "winsys/paint_hooks.h"
#include "plat/unicode.h"
#include "win/processthreadsapi.h"
#include "menu_internal.h"
#include "win_internal.h"

namespace plat::win {

// Keeps windows, their sibling order and the classes in one State guarded by its mutex; helpers
// whose names end in Locked expect the caller to hold it. Window procedures are called here with
// that lock released, because they may call back into the window system. Destruction runs in two
// passes: SendDestroy goes from parent to children, then NcDestroy from children to parent,
// unlinking each window as it goes. StartWindowSystem registers the built-in classes once, under a
// separate mutex.
State& S() {
  static State* s = new State;
  return *s;
}

// Returns null for an unknown handle and for a window already marked removed. The shared pointer
// keeps the record alive for its holder even after it leaves the map.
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

// A window's rect is relative to its parent's client area, so this and ClientOriginOnScreenLocked
// call each other up the parent chain. With a parent at (100, 50) whose client area starts at (3,
// 22), a child at (10, 5) lands at (113, 77). A parent that is no longer found ends the walk.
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

// A window does not count as its own descendant.
bool IsDescendantLocked(HWND ancestor, HWND h) {
  auto w = FindLocked(h);
  while (w && w->parent) {
    if (w->parent == ancestor) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

bool IsAtomName(LPCWSTR name) { return IS_INTRESOURCE(name); }

// A class of the given instance wins at once. A system or CS_GLOBALCLASS class of another instance
// is only remembered, and returned if the whole list holds no exact match. With any_instance the
// first class of that name or atom is taken.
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

// Returns the new atom, or 0 with the last error set. The name must be a non-empty string, not an
// atom, and both extra sizes must lie within 0 to 4096. A fixed_atom of 0 draws the next free
// number.
ATOM AddClass(const WNDCLASSEXW& wc, bool system, ATOM fixed_atom) {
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
    // Different instances may use the same name. A system class is stored with a null instance, so
    // an application can register its own class under a system class's name, and its lookups then
    // find its own first.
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

namespace {

// Topmost windows stand at the front of the top-level list, so their count is also the index where
// the ordinary ones begin.
std::size_t TopmostCountLocked() {
  std::size_t n = 0;
  for (HWND t : S().top) {
    auto w = FindLocked(t);
    if (w && (w->exstyle & WS_EX_TOPMOST)) ++n;
  }
  return n;
}

}  // namespace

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
  // Taken out before any position is worked out, so the indexes below do not count the window
  // itself. Moving A after C in [A, B, C] leaves [B, C], finds C at 1, and inserts at 2 to give
  // [B, C, A].
  sib->erase(std::remove(sib->begin(), sib->end(), w.h), sib->end());
  const bool top_level = !w.parent;
  if (top_level) {
    // Has to precede the position, which depends on the flag. HWND_BOTTOM clears it too, since a
    // topmost window cannot stand last among ordinary ones.
    if (after == HWND_TOPMOST) w.exstyle |= WS_EX_TOPMOST;
    else if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) w.exstyle &= ~WS_EX_TOPMOST;
  }
  std::size_t pos;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // HWND_TOP puts an ordinary top-level window just below the topmost ones: with two of those it
    // goes to index 2. Child windows go straight to 0.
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
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain border
  // gets no caption height.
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
    // The window procedure gets the window's rectangle moved to (0, 0), so the client area it
    // returns is relative to the window's corner.
    p.rgrc[0] = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
  Lock l(S().mu);
  RECT c = p.rgrc[0];
  // A window smaller than its frame would give a negative size; it becomes an empty client area
  // instead.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  w->client = c;
}

// Checks only that the window exists, whichever thread it belongs to; IsOwnWindow is the test for
// the thread.
std::shared_ptr<Wnd> OwnWindow(HWND h) {
  auto w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

// False when the window or a parent reached through WS_CHILD links is disabled. The walk ends at
// the first window that is not a child, so a disabled owner has no effect.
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

// Removes the traces other state keeps of the window: sibling list, queues, focus, active, capture
// and owner links. Sends no messages and does not touch the window's children.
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
  // Code still holding a shared pointer can tell from this flag that the window is gone.
  w->removed = true;
  if (w->cls) --w->cls->windows;
  s.windows.erase(reinterpret_cast<UINT_PTR>(w->h));
}

void SendDestroy(HWND h) {
  auto w = Find(h);
  if (!w) return;
  CallProc(w, WM_DESTROY, 0, 0);
  // ChildrenOf returns a copy, so the loop survives children being added or removed by the
  // procedures it calls. A child that has gone in the meantime is skipped by the lookup above.
  for (HWND c : ChildrenOf(h)) SendDestroy(c);
}

void NcDestroy(HWND h) {
  for (HWND c : ChildrenOf(h)) NcDestroy(c);
  auto w = Find(h);
  if (!w) return;
  // Sent while the window can still be found, so its procedure can use the handle one last time.
  CallProc(w, WM_NCDESTROY, 0, 0);
  if (auto hook = GetPaintHooks().window_destroyed) hook(h);
  HMENU bar = nullptr;
  {
    Lock l(S().mu);
    // For a child window the menu argument of CreateWindowExW is a control id, not a menu, so no
    // bar is passed on.
    bar = (w->style & WS_CHILD) ? nullptr : w->menu;
    w->menu = nullptr;
    RemoveLocked(w);
  }
  plat::menu::ForgetWindow(h, bar);
}

void SendWindowPosChanged(const std::shared_ptr<Wnd>& w, WINDOWPOS* wp) {
  CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(wp));
}

void DropThreadWindows(DWORD tid) {
  Lock l(S().mu);
  // Collected first because RemoveLocked erases from the map this loop walks. The windows get no
  // WM_DESTROY or WM_NCDESTROY.
  std::vector<std::shared_ptr<Wnd>> mine;
  for (auto& [k, w] : S().windows)
    if (w->tid == tid && !w->removed) mine.push_back(w);
  for (auto& w : mine) RemoveLocked(w);
}

}  // namespace plat::win

using namespace plat::win;

namespace plat {

namespace {

// The table handed over at load; constant afterwards.
std::atomic<const SystemClass*> g_class_table{nullptr};
std::atomic<std::size_t> g_class_count{0};

// Starting the window system: the thread doing it (0: none) and whether it is done.
std::mutex g_start_mu;
std::condition_variable g_start_cv;
DWORD g_start_thread = 0;  // guarded by g_start_mu
bool g_started = false;    // guarded by g_start_mu
std::atomic<bool> g_started_seen{false};

}  // namespace

void SetSystemClassTable(const SystemClass* table, std::size_t count) {
  // The count is stored before the table and read after it, so a reader that sees the table also
  // sees its count.
  g_class_count.store(count);
  g_class_table.store(table);
}

std::span<const SystemClass> SystemClassTable() {
  const SystemClass* table = g_class_table.load();
  return table ? std::span<const SystemClass>(table, g_class_count.load()) : std::span<const SystemClass>();
}

// The first caller does the work and callers on other threads wait for it to finish. A registrar
// that gets back here on the starting thread returns at once instead of waiting for itself.
void StartWindowSystem() {
  if (g_started_seen.load(std::memory_order_acquire)) return;
  const DWORD me = GetCurrentThreadId();
  {
    std::unique_lock l(g_start_mu);
    if (g_started || g_start_thread == me) return;
    if (g_start_thread != 0) {
      g_start_cv.wait(l, [] { return g_started; });
      return;
    }
    // Nothing is marked as started here, so a later call tries again once the table is set.
    if (!g_class_table.load()) return;  // before the layer's start: nothing to register yet
    // Claimed under the mutex, but the registrars run after it is released; one that came back
    // here would otherwise lock a mutex its own thread holds.
    g_start_thread = me;
  }
  win::InstallRenderHooks();
  for (const SystemClass& c : SystemClassTable()) c.registrar();
  {
    std::lock_guard l(g_start_mu);
    g_started = true;
    g_start_thread = 0;
  }
  g_started_seen.store(true, std::memory_order_release);
  g_start_cv.notify_all();
}

std::vector<std::u16string> SystemClassNames() {
  Lock l(S().mu);
  std::vector<std::u16string> names;
  for (const auto& c : S().classes)
    if (c->system) names.push_back(c->name);
  return names;
}

ATOM RegisterSystemClass(const WNDCLASSEXW& wc, ATOM fixed_atom) { return AddClass(wc, true, fixed_atom); }

DWORD WindowThread(HWND hwnd) {
  auto w = Find(hwnd);
  return w ? w->tid : 0;
}

// An unknown handle yields thread 0, which is no thread's id, so the answer is false.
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

// Keeps the front-to-back order of the top-level list.
std::vector<HWND> ThreadTopLevelWindows(DWORD tid) {
  Lock l(S().mu);
  std::vector<HWND> r;
  for (HWND h : S().top)
    if (auto w = FindLocked(h); w && w->tid == tid) r.push_back(h);
  return r;
}

// The id goes in the low word and the code in the high word: id 5 with code 1 gives 0x00010005.
// Returns the parent's answer, or 0 without a parent.
LRESULT NotifyParentCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Fills in the header for the caller. The header may be the first member of a larger notification
// structure, and the parent can write results into it before this returns.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* nmhdr) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  nmhdr->hwndFrom = control;
  nmhdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  nmhdr->code = code;
  return SendMessageW(parent, WM_NOTIFY, nmhdr->idFrom, reinterpret_cast<LPARAM>(nmhdr));
}

}  // namespace plat
