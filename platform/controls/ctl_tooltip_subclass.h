// Tool tip controls watching the windows of their TTF_SUBCLASS tools (ctl_tooltip_subclass.cpp).
#pragma once

#include "win/winuser.h"

namespace plat::ctl {

// `tips` gets the mouse messages of `window` (TTM_RELAYEVENT) from now on.
void WatchToolWindow(HWND tips, HWND window);
// ... and no longer; the window's own procedure comes back when nobody watches it.
void UnwatchToolWindow(HWND tips, HWND window);

}  // namespace plat::ctl
