// Windows as pictures: every top-level window has a surface (a 32-bit memory bitmap the size of
// the window) that its own and its children's paint DCs draw into, installed as the window
// system's paint hooks when the first window is made. Rendering paints a window now, frame and
// children included, and hands back the pixels or writes them as a PNG file, so that a test
// can read pixels and a person can look at a dialog.
#pragma once

#include <filesystem>

#include "plat/gdi.h"
#include "win/winuser.h"

namespace plat {

// Paints the window's top-level window afresh (non-client frame, caption, borders, the own
// scroll bars, the ground, then WM_PAINT for it and every visible child, bottom of the z-order
// first) and gives the pixels of `hwnd`'s window rectangle. False for a bad or hidden window.
// Call it on the thread that owns the window.
bool RenderWindow(HWND hwnd, Image* out);

// The same as a PNG file: ERROR_SUCCESS, ERROR_INVALID_WINDOW_HANDLE, or WritePng's errors.
DWORD RenderWindowToPng(HWND hwnd, const std::filesystem::path& host_path);

}  // namespace plat
