// The drawing layer for tests and people: bitmaps to draw into, their pixels and PNG files,
// and the machine's font list and display.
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

// The test font: when `advance_px` > 0, every font of this process draws each character as a
// solid box and advances exactly `advance_px` pixels (a space advances too, and draws nothing),
// with the cell height the font asks for, so that tests get exact widths. 0 returns to the
// font files.
void SetTestFontAdvance(int advance_px);

}  // namespace plat
