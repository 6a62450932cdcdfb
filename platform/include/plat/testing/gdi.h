// The drawing layer's own interface: surfaces for the window system, pixels and PNG files for
// tests and people, and the machine's font list and display for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win/wingdi.h"
#include "win/winerror.h"

namespace plat {

// A memory device context over a new 32-bit colour bitmap of width x height (white), the
// bitmap selected into it. Both belong to the caller: DeleteDC, then DeleteObject. Null when
// the size is not positive or too large.
HDC CreateBitmapDC(int width, int height, HBITMAP* bitmap);

// A device context drawing into `target` (not selected anywhere else): logical (0, 0) is the
// target's pixel `origin`, and nothing is drawn outside `clip` (target pixels). Clipping calls
// on it only narrow that rectangle. DeleteDC frees it; the bitmap stays the caller's.
HDC CreateSurfaceDC(HBITMAP target, POINT origin, const RECT& clip);

// The pixels of a bitmap, top row first, as COLORREF values.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;  // width * height
  COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// False for a handle that is not a bitmap.
bool ReadBitmap(HBITMAP bitmap, Image* out);

// PNG files (8-bit RGB). The Write calls return ERROR_SUCCESS, ERROR_INVALID_HANDLE (not a
// bitmap), ERROR_INVALID_PARAMETER (empty image) or ERROR_CANTWRITE; ReadPng returns
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_INVALID_DATA (not a readable PNG).
DWORD WriteBitmapPng(HBITMAP bitmap, const std::filesystem::path& host_path);
DWORD WritePng(const Image& image, const std::filesystem::path& host_path);
DWORD ReadPng(const std::filesystem::path& host_path, Image* out);

// A bitmap from a packed device-independent bitmap (header, colour table, bits; no file
// header), as a BITMAP resource holds it: 1, 4, 8, 24 or 32 bits, uncompressed. Null with
// ERROR_INVALID_DATA when the data is short or malformed.
HBITMAP CreateBitmapFromPackedDib(const void* data, size_t size);

// LoadImageW of IMAGE_BITMAP (a module's BITMAP resource, or a .bmp file with LR_LOADFROMFILE;
// a DIB section with LR_CREATEDIBSECTION). The window system's LoadImageW hands bitmaps here.
HANDLE LoadBitmapImage(HINSTANCE inst, LPCWSTR name, UINT flags);

// The machine's font families, as EnumFontFamiliesExW lists them. Kept in the system root's
// machine settings, so every process of the machine sees the same list and each test root
// starts with the default: the packaged font files, TrueType, with the character sets their
// code-page bits name. Names must not contain '|', ',' or ';' (std::invalid_argument).
struct FontFamily {
  std::u16string face;
  DWORD type = TRUETYPE_FONTTYPE;  // RASTER_FONTTYPE, DEVICE_FONTTYPE, TRUETYPE_FONTTYPE bits
  std::vector<BYTE> charsets{ANSI_CHARSET};
};
void SetFontList(const std::vector<FontFamily>& families);
void ResetFontList();
std::vector<FontFamily> FontList();

// The screen is 1920 x 1080 pixels at 96 dots per inch with 32 bits per pixel unless the
// machine settings "ScreenWidth", "ScreenHeight" or "ScreenBitsPerPixel" (32 or 8) say otherwise
// (GetSystemMetrics, GetDeviceCaps; surfaces stay 32-bit either way).
//
// Whether CreateDCW("DISPLAY") succeeds (machine setting "DisplayAvailable", default yes).
void SetDisplayAvailable(bool available);

// Glyphs come from the packaged font files (fonts-dejavu-core) in this folder.
inline constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu";

// The test font: when `advance_px` > 0, every font of this process draws each character as a
// solid box and advances exactly `advance_px` pixels (a space advances too, and draws nothing),
// with the cell height the font asks for, so that tests get exact widths. 0 returns to the
// font files.
void SetTestFontAdvance(int advance_px);

}  // namespace plat
