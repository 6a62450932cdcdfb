// Windows as pictures: every top-level window has a surface (a 32-bit memory bitmap the size of
// the window) that its own and its children's paint DCs draw into, installed as the window
// system's paint hooks when the first window is made. Rendering paints a window now, frame and
// children included, and hands back the pixels or writes them as a PNG file, so that a test
// can read pixels and a person can look at a dialog. Painting runs window procedures, so a
// window renders only on the thread that owns it (ERROR_ACCESS_DENIED from another).
#pragma once

#include <filesystem>

#include "plat/testing/gdi.h"
#include "win/winuser.h"

namespace plat {

// Paints the window's top-level window afresh (non-client frame, caption, borders, the own
// scroll bars, the ground, then WM_PAINT for it and every visible child, bottom of the z-order
// first) and gives the pixels of `hwnd`'s window rectangle. False for a bad or hidden window
// (ERROR_INVALID_WINDOW_HANDLE) or one of another thread (ERROR_ACCESS_DENIED).
bool RenderWindow(HWND hwnd, Image* out);

// The same as a PNG file: ERROR_SUCCESS, RenderWindow's errors, or WritePng's.
DWORD RenderWindowToPng(HWND hwnd, const std::filesystem::path& host_path);

// The pixels of the screen's own surface, which only the DCs of no window (GetDC(NULL),
// GetWindowDC(NULL)) draw on: windows are not composed onto it. It starts white.
bool ReadScreen(Image* out);

}  // namespace plat
