// Parents, owners and the z-order; finding and enumerating windows.
#include <algorithm>

#include "plat/unicode.h"
#include "win_internal.h"

using namespace plat::win;

// Answers questions about how windows relate and changes those relations, working on window
// records found by handle under the lock S().mu. Child order lives in each record's children list
// and top-level order in S().top, both with the front entry topmost. The search calls compare
// class and title through one matcher, and a search by name goes on to other processes when this
// one has no match. The enumerators hold no lock of their own while the callback runs, so a
// callback may call back into these functions.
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
      // Climbs until a record has no parent or its parent can no longer be found, and returns the
      // last window reached. Owners are not followed here.
      while (w->parent) {
        auto p = FindLocked(w->parent);
        if (!p) break;
        w = p;
      }
      return w->h;
    case GA_ROOTOWNER:
      for (;;) {
        // The parent wins over the owner at each step, so a control in an owned dialog leads
        // through the dialog to the dialog's owner.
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
  // A window placed under itself or its own descendant would close a loop, and the climbs in
  // GetAncestor and IsChild would never end.
  if (hWndNewParent == hWndChild || (np && IsDescendantLocked(hWndChild, hWndNewParent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND old = w->parent;
  // The old sibling list must be edited before w->parent changes, because it is looked up from the
  // window's record.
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
  // The climb stops at the first window without WS_CHILD, even one that has a parent. A window is
  // not its own child.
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
  // In a list A, B, C the next window of A is B, and C has none. The end checks below also cover a
  // handle missing from the list.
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

// Null stands for the desktop: GetTopWindow, FindWindowExW and EnumChildWindows take it to mean
// the top-level windows.
HWND GetDesktopWindow() { return nullptr; }

namespace {
// A null or empty class matches every window, an integer class is compared as an atom, and a name
// ignores case. The title must match exactly, so an empty title finds only windows without text.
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
  // The search resumes just behind this window, so passing each result back in walks through all
  // matches.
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
    // An earlier callback may have destroyed this window. Each child is reported before its own
    // descendants, and one false result ends the whole walk.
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
  // Then the other processes' windows, as FindWindowW finds them.
  for (HWND h : plat::win::RemoteTopLevelWindows())
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  for (HWND h : plat::ThreadTopLevelWindows(tid))
    if (IsWindow(h) && !lpfn(h, lParam)) return FALSE;
  return TRUE;
}
