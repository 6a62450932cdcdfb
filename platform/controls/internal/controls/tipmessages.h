// The mouse messages a tool tip control takes in (TTM_RELAYEVENT): the pointer's moves and
// the buttons; a wheel's turn only takes a tip away.
#pragma once

#include "win/winuser.h"

namespace plat::ctl {

inline bool IsTipMouseMessage(UINT m) {
  switch (m) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: return true;
    default: return false;
  }
}

}  // namespace plat::ctl
