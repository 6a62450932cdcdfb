// Drawing layer internals: the object table, bitmaps, device contexts and the font engine.
// Every entry point takes Lock() first; the helpers below expect it held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gdi/drawing.h"
#include "plat/testing/gdi.h"
#include "win/winerror.h"

namespace plat::gdi {

std::unique_lock<std::recursive_mutex> Lock();

struct Object {
  explicit Object(DWORD t) : type(t) {}
  virtual ~Object() = default;
  DWORD type;
  bool stock = false;
  int selected = 0;  // how many device contexts have it selected
  HGDIOBJ handle = nullptr;
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool dc_pen = false;
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  bool dc_brush = false;
};

struct Region : Object {
  Region() : Object(OBJ_REGION) {}
  RECT rect{};
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTW lf{};
};

// Pixels of a bitmap: 1, 4, 8, 24 or 32 bits; rows `stride` bytes apart, top-down unless
// `bottom_up`. A device-dependent monochrome bitmap (`dib` false, 1 bit) reads 0 as black and
// 1 as white; DIBs with a colour table read through it.
struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  int width = 0, height = 0, bpp = 32, stride = 0;
  bool bottom_up = false;
  bool dib = false;
  std::vector<RGBQUAD> palette;
  std::vector<uint8_t> own;  // storage (a DIB section's bits live here as well)
  HDC selected_in = nullptr;

  uint8_t* Row(int y) { return own.data() + static_cast<size_t>(stride) * (bottom_up ? height - 1 - y : y); }
  bool Mono() const { return bpp == 1; }
  // The colour of a pixel (monochrome DDB: black or white).
  COLORREF Get(int x, int y);
  void Set(int x, int y, COLORREF c);
  // Monochrome bitmaps only: the raw bit.
  bool Bit(int x, int y);
  void SetBit(int x, int y, bool on);
};

std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool dib, bool bottom_up);
COLORREF NearestPaletteColor(const std::vector<RGBQUAD>& pal, COLORREF c, int* index);

struct DcState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
  COLORREF text = 0, bk = RGB(255, 255, 255), dc_brush = RGB(255, 255, 255), dc_pen = 0;
  int bk_mode = OPAQUE;
  int stretch_mode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  UINT align = 0;
  POINT cur{0, 0};
  POINT vp{0, 0}, win{0, 0};
  std::optional<RECT> clip;  // device pixels, narrowed by clipping calls
};

struct DC : Object {
  DC() : Object(OBJ_DC) {}
  bool memory = false;
  bool display = false;
  HGDIOBJ bitmap = nullptr;       // memory contexts: the selected bitmap
  HBITMAP surface = nullptr;      // surface contexts: the fixed target
  POINT origin{0, 0};             // device pixel of the context's (0, 0) before the origins
  std::optional<RECT> base_clip;  // surface contexts: the outer limit
  DcState s;
  std::vector<DcState> saved;

  std::shared_ptr<Bitmap> Target();
  // Logical to target pixel.
  POINT ToDevice(int x, int y) const { return {x - s.win.x + s.vp.x + origin.x, y - s.win.y + s.vp.y + origin.y}; }
  // The rectangle (target pixels) that drawing may touch, empty when nothing.
  RECT Clip();
};

template <class T>
std::shared_ptr<T> Get(HGDIOBJ h) {
  extern std::shared_ptr<Object> LookupObject(HGDIOBJ);
  return std::dynamic_pointer_cast<T>(LookupObject(h));
}
std::shared_ptr<Object> LookupObject(HGDIOBJ h);
HGDIOBJ Insert(std::shared_ptr<Object> o);
std::shared_ptr<DC> GetDC(HDC h);  // sets ERROR_INVALID_HANDLE when not a DC

// Drawing helpers in device pixels, clipped to the DC.
void FillDeviceRect(DC& dc, RECT r, COLORREF c);  // r in target pixels
void PlotDevice(DC& dc, Bitmap& b, const RECT& clip, int x, int y, COLORREF c);
// Sets a pixel a pen or a shape draws, mixed with what is there by the DC's raster operation.
void MixPixel(DC& dc, Bitmap& b, int x, int y, COLORREF c);
// The colour binary raster operation `rop2` gives for pen colour `pen` over `dest`.
COLORREF MixRop2(int rop2, COLORREF pen, COLORREF dest);
COLORREF BrushColor(DC& dc, const Brush& b);
bool BrushVisible(const Brush& b);

// Text drawn by the font engine (font.cpp).
struct TextMetrics {
  TEXTMETRICW tm{};
};
bool FontMetrics(DC& dc, TEXTMETRICW* tm);
// Advance of each character of the text in pixels; false when no font file is available.
bool Advances(DC& dc, std::u16string_view text, std::vector<int>* adv);
// Draws text with its reference point at (x, y) logical, honouring alignment, escapement,
// background mode and an optional extra clip (logical).
bool DrawTextRun(DC& dc, int x, int y, std::u16string_view text, const INT* dx, const RECT* clip_logical,
                 const RECT* opaque_logical, bool update_cp);

DWORD SysColor(int index);

}  // namespace plat::gdi
