// How the window system gets device contexts from the drawing layer. The drawing layer
// installs its hooks once; until then BeginPaint and GetDC hand out null DCs and painting
// still validates the update region.
#pragma once

#include "win/windef.h"

namespace plat {

struct PaintHooks {
  // A DC drawing into the window's client area (`window_dc`: the whole window), with its
  // origin at the area's top-left corner and clipped to `clip` (client coordinates). The
  // window system gives the window's client size and screen position through GetClientRect
  // and ClientToScreen; a window's pixels belong to the surface of its top-level window.
  HDC (*get_dc)(HWND hwnd, bool window_dc, const RECT& clip) = nullptr;
  // Gives back a DC from get_dc; true when it was one of this window's.
  bool (*release_dc)(HWND hwnd, HDC hdc) = nullptr;
  // Drops whatever the drawing layer keeps for a window that is being destroyed.
  void (*window_destroyed)(HWND hwnd) = nullptr;
};

// Replaces the hooks (null restores the null DCs). The hooks are called without the window
// system's lock held and may call back into it.
void SetPaintHooks(const PaintHooks* hooks);
const PaintHooks& GetPaintHooks();

}  // namespace plat
