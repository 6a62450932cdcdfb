// Window data: window longs, properties, text and control ids.
#include <cstring>

#include "plat/unicode.h"
#include "win_internal.h"

using namespace plat::win;

// Reads and writes the data attached to a window record. In the window-long calls, negative
// indexes select named fields and non-negative ones are byte offsets into the extra bytes that the
// class asked for. Properties live in a map on each record, and control ids are matched against
// the parent's list of children. Text is handled differently: it goes through messages, so the
// window procedure decides what is stored or returned.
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
    // One index serves two relations: the parent for a child window, the owner for a top-level
    // one.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exstyle));
    case GWLP_USERDATA: return w->userdata;
    default: break;
  }
  // The whole value must fit. With an 8-byte LONG_PTR and 12 extra bytes, offset 4 passes and
  // offset 5 fails; memcpy allows unaligned offsets.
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
    // The handler receives a pointer to ss and may change styleNew, so the value stored afterwards
    // is read back from ss rather than from v. The lock is not held during either message.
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
  // Clearing the error lets a caller tell a previous value of 0 from a failure, since both return
  // 0.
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
      // Only the owner of a top-level window can be replaced here; a child's parent is refused.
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
    // The bound uses the 4-byte LONG, so the last four extra bytes can be reached here even where
    // a LONG_PTR would not fit.
    if (static_cast<std::size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  // Named fields share the pointer-sized path and are narrowed to LONG, so a full 64-bit pointer
  // needs GetWindowLongPtrW.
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
  // Widening sign-extends v, but a style survives: the callee casts it back to DWORD, which
  // restores the same 32 bits.
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, v));
}

namespace {
// Upper-casing makes property names case-insensitive. An integer name such as 5 becomes "#5", the
// same key as the string "#5".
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
  // Setting an existing name overwrites its handle; the old one is neither returned nor released.
  w->props[PropKey(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR name) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  // No error is set, so a missing window, a missing property and a stored null all look alike to
  // the caller.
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
  // The handle goes back to the caller, who remains responsible for whatever it refers to; only
  // the map entry is erased.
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
  // Terminating the buffer first leaves an empty string if the window does not exist or its
  // procedure writes nothing.
  lpString[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(
      SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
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
  // The id has meaning only for a child; a top-level window yields 0 without an error being set.
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND hDlg, int id) {
  Lock l(S().mu);
  auto p = FindLocked(hDlg);
  if (!p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Only direct children are searched, in list order, so the first match wins when ids repeat.
  // Handles that no longer resolve are skipped.
  for (HWND c : p->children) {
    auto w = FindLocked(c);
    if (w && static_cast<int>(w->id) == id) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}
