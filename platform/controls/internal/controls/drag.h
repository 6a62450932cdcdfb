// The image drag's state, for the layer's tests.
#pragma once

#include "win/windef.h"

namespace plat::ctl {

struct DragState {
  bool running = false;  // between ImageList_BeginDrag and ImageList_EndDrag
  bool entered = false;  // locked to a window (or the desktop) by ImageList_DragEnter
  bool shown = false;
  HWND lock = nullptr;
  POINT at{};       // the hot spot's place in the lock window
  POINT hotspot{};  // in the image
};
DragState CurrentDrag();

}  // namespace plat::ctl
