// What the drawing layer offers the window system: device contexts into part of a window's
// surface, bitmaps from resource data, and LoadImageW's bitmaps.
#pragma once

#include <cstddef>

#include "win/wingdi.h"

namespace plat {

// A device context drawing into `target` (not selected anywhere else): logical (0, 0) is the
// target's pixel `origin`, and nothing is drawn outside `clip` (target pixels). Clipping calls
// on it only narrow that rectangle. DeleteDC frees it; the bitmap stays the caller's.
HDC CreateSurfaceDC(HBITMAP target, POINT origin, const RECT& clip);

// A bitmap from a packed device-independent bitmap (header, colour table, bits; no file
// header), as a BITMAP resource holds it: 1, 4, 8, 24 or 32 bits, uncompressed. Null with
// ERROR_INVALID_DATA when the data is short or malformed.
HBITMAP CreateBitmapFromPackedDib(const void* data, size_t size);

// LoadImageW of IMAGE_BITMAP (a module's BITMAP resource, or a .bmp file with LR_LOADFROMFILE;
// a DIB section with LR_CREATEDIBSECTION). The window system's LoadImageW hands bitmaps here.
HANDLE LoadBitmapImage(HINSTANCE inst, LPCWSTR name, UINT flags);

// Glyphs come from the packaged font files (fonts-dejavu-core) in this folder.
inline constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu";

}  // namespace plat
