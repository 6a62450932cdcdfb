// Default message handling (DefWindowProcW, CallWindowProcW).
#include <algorithm>

#include "plat/unicode.h"
#include "win/wingdi.h"
#include "menu_internal.h"
#include "win_internal.h"

using namespace plat::win;

namespace plat::ctl {

// Answers the messages a window procedure leaves unhandled. It stores and returns the title, cuts
// a window rectangle down to its client area, turns a position change into WM_MOVE and WM_SIZE,
// and leads the closing gestures through WM_SYSCOMMAND and WM_CLOSE to DestroyWindow. Window state
// is read under S().mu in short inner scopes, and the lock is dropped before a call that can run a
// window procedure. Colour messages get a system brush from DefaultControlBrush.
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
    // Another process's calls on this window, carried out on its own thread.
    case kRemoteIsIconic: return IsIconic(hWnd);
    case kRemoteShowWindow: return ShowWindow(hWnd, static_cast<int>(wParam));
    case kRemoteSetForeground: return SetForegroundWindow(hWnd);
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // lpszName may carry an integer resource value instead of a pointer, and that must not be
      // read as text.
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
      bool bar = false;
      {
        Lock l(S().mu);
        if (auto w = FindLocked(hWnd)) {
          style = w->style;
          ex = w->exstyle;
          bar = w->menu && !(style & WS_CHILD);
        }
      }
      // The rectangle arrives as the window's outer edge and leaves as its client area: with
      // insets of 4 on each side and no menu bar, 100,50,300,200 becomes 104,54,296,196.
      const RECT in = NonClientInsets(style, ex);
      r->left += in.left;
      r->top += in.top + (bar ? plat::menu::kMenuBarHeight : 0);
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
      // wParam counts the terminator too: with room for 5, a 6-character title gives 4 characters,
      // a zero and the result 4. The zero-size test above keeps wParam - 1 from wrapping.
      const std::size_t k = std::min<std::size_t>(t.size(), wParam - 1);
      std::copy_n(t.data(), k, out);
      out[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(plat::WindowText(hWnd).size());
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair validates the update region; without it WM_PAINT would keep coming back.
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
        // Both messages go to the window's own procedure, not straight to this function, so that
        // its handlers see them.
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
        // Focus already on the window or inside it stays put, so activation does not take it from
        // a child control.
        if (!f || (f != hWnd && !IsChild(hWnd, f))) SetFocus(hWnd);
      }
      return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system: 0xF063 still counts as
      // SC_CLOSE (0xF060).
      if ((wParam & 0xFFF0u) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCLBUTTONDOWN:
      // The close box closes through the system menu's Close, unless that is grey.
      if (wParam == HTCLOSE && plat::menu::CloseAllowed(hWnd)) SendMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window the same way.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top && plat::menu::CloseAllowed(top)) SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_MOUSEACTIVATE: return 1;  // activate
    case WM_NCHITTEST: return 1;      // client
    case WM_SETCURSOR: {
      HWND parent = GetParent(hWnd);
      // The parent is asked first. The style test is needed because GetParent can also give the
      // owner of a popup, which has no say here.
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
