// TTF_SUBCLASS: a tool tip control sees the mouse messages of its tools' windows itself, so
// their owners need not relay them. Each such window is subclassed once, whatever the number
// of tip controls that watch it; a record behind a window property lists them.
#include <algorithm>
#include <vector>

#include "controls/tipmessages.h"
#include "ctl_tooltip_subclass.h"
#include "win/commctrl.h"

namespace {

constexpr const char16_t* kProp = u"mfp.ToolTipWatchers";

struct Watchers {
  WNDPROC previous = nullptr;
  std::vector<HWND> tips;
};

Watchers* Of(HWND w) { return static_cast<Watchers*>(GetPropW(w, kProp)); }

LRESULT CALLBACK WatchedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Watchers* rec = Of(h);
  if (!rec) return DefWindowProcW(h, m, w, l);
  const WNDPROC previous = rec->previous;
  if (plat::ctl::IsTipMouseMessage(m)) {
    POINT screen{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    if (m != WM_MOUSEWHEEL) ClientToScreen(h, &screen);
    MSG msg{h, m, w, l, static_cast<DWORD>(GetMessageTime()), screen};
    // A copy: a tip control may stop watching while it handles the message.
    const std::vector<HWND> tips = rec->tips;
    for (HWND t : tips)
      if (IsWindow(t)) SendMessageW(t, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  if (m == WM_NCDESTROY) {
    // The window goes: its record with it, the procedure back for the last message.
    RemovePropW(h, kProp);
    if (GetWindowLongPtrW(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WatchedProc))
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    delete rec;
  }
  return CallWindowProcW(previous, h, m, w, l);
}

}  // namespace

namespace plat::ctl {

void WatchToolWindow(HWND tips, HWND window) {
  if (!IsWindow(window) || !IsWindow(tips)) return;
  Watchers* rec = Of(window);
  if (!rec) {
    rec = new Watchers;
    if (!SetPropW(window, kProp, rec)) {
      delete rec;
      return;
    }
    rec->previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedProc)));
  }
  if (std::find(rec->tips.begin(), rec->tips.end(), tips) == rec->tips.end()) rec->tips.push_back(tips);
}

void UnwatchToolWindow(HWND tips, HWND window) {
  Watchers* rec = IsWindow(window) ? Of(window) : nullptr;
  if (!rec) return;
  rec->tips.erase(std::remove(rec->tips.begin(), rec->tips.end(), tips), rec->tips.end());
  if (!rec->tips.empty()) return;
  // Undone only while ours is the window's procedure; one subclassed after us would lose its
  // place, so the record then stays (it passes everything on) until the window goes.
  if (GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&WatchedProc)) return;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(rec->previous));
  RemovePropW(window, kProp);
  delete rec;
}

}  // namespace plat::ctl
