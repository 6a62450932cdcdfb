// Bitmaps: pixel storage, creation, device-independent bitmaps, block transfers with ternary
// raster operations and the platform's monochrome conversions, and loading from resources.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gdi_internal.h"
#include "plat/sysroot.h"
#include "win/winresource.h"

namespace plat::gdi {
namespace {

// Stores bitmaps as rows of packed pixels and moves pixels between them, device-independent bitmap
// data and the caller's memory. Outside data is checked by ValidDib or FromPackedDib and converted
// pixel by pixel through DibPixel and Bitmap::Set, while DibToBitmap copies the bytes whole. The
// block transfer calls all end in Blt, which applies the raster operation within the target's
// clip. Code that creates a bitmap fills it through NewBitmap and makes it visible with Insert.
// The lock from Lock must be held around all of this, and the helpers rely on their callers for
// it.
constexpr long long kMaxPixels = 1LL << 28;

COLORREF Quad(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
// The threshold is about half of the largest sum, 765. Grey 128 adds up to 384 and is white; grey
// 127 gives 381 and is black.
bool MonoWhite(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384; }

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, so (240 + 31) / 32 = 8
// words, or 32 bytes.
int Stride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// One ternary raster operation on 24-bit values: bit i of `rop3` is the result for
// pattern bit (i & 4), source bit (i & 2) and destination bit (i & 1).
COLORREF Rop3(unsigned rop3, COLORREF p, COLORREF s, COLORREF d) {
  // The operations drawing uses most, each the same bitwise function the general form gives.
  switch (rop3) {
    case 0x00: return 0;                      // BLACKNESS
    case 0x66: return (s ^ d) & 0xFFFFFF;     // SRCINVERT
    case 0x88: return s & d & 0xFFFFFF;       // SRCAND
    case 0xCC: return s & 0xFFFFFF;           // SRCCOPY
    case 0xEE: return (s | d) & 0xFFFFFF;     // SRCPAINT
    case 0xF0: return p & 0xFFFFFF;           // PATCOPY
    case 0xFF: return 0xFFFFFF;               // WHITENESS
    default: break;
  }
  // Each set bit of rop3 adds the positions where pattern, source and destination have exactly
  // that combination. SRCCOPY, 0xCC, has bits 2, 3, 6 and 7 set, which are those with i & 2, so
  // the result is the source.
  DWORD r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(rop3 & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}
// These three tests compare the results for an operand bit of 1 and of 0; if they never differ,
// the operand does not matter. For 0xCC the source test gives (0x33 ^ 0xCC) & 0x33 = 0x33, so it
// is used; for 0xF0 it gives 0.
bool UsesSource(unsigned rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
bool UsesPattern(unsigned rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
bool UsesDestination(unsigned rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

// Reads pixel x of a DIB row.
COLORREF DibPixel(const uint8_t* row, int bpp, int x, const std::vector<RGBQUAD>& pal) {
  // An index beyond the palette reads as black instead of running past the table.
  auto idx = [&](unsigned i) { return i < pal.size() ? Quad(pal[i]) : 0; };
  switch (bpp) {
    // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
    case 1: return idx((row[x / 8] >> (7 - x % 8)) & 1);
    // The left pixel of a pair is the high half of the byte, so x = 3 is the low half of byte 1.
    case 4: return idx((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8: return idx(row[x]);
    // Stored as blue, green, red, so the bytes are picked in reverse for RGB.
    case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    case 32: return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    default: return 0;
  }
}

// Reads the table directly behind a BITMAPINFOHEADER, so bmi must have that layout. A biClrUsed of
// zero means a full table, and larger counts are cut to what the depth can index: at most 16
// entries for 4 bits.
std::vector<RGBQUAD> ColorTable(const BITMAPINFO* bmi, int bpp) {
  std::vector<RGBQUAD> pal;
  if (bpp > 8) return pal;
  size_t n = bmi->bmiHeader.biClrUsed ? bmi->bmiHeader.biClrUsed : (1u << bpp);
  n = std::min<size_t>(n, 1u << bpp);
  pal.assign(bmi->bmiColors, bmi->bmiColors + n);
  return pal;
}

bool ValidDib(const BITMAPINFOHEADER& h) {
  const int bpp = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression != BI_RGB) return false;
  // Widened before negation, because the smallest int has no positive counterpart. Such a height
  // then fails the pixel limit, so code that runs after this check can use std::abs on it.
  const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  return static_cast<long long>(h.biWidth) * height <= kMaxPixels;
}

}  // namespace

// Finds the entry with the smallest squared distance over the three channels. On a tie the earlier
// entry wins, and an empty palette gives black and index 0.
COLORREF NearestPaletteColor(const std::vector<RGBQUAD>& pal, COLORREF c, int* index) {
  int best = 0;
  // Negative means that no entry has been measured yet.
  long best_d = -1;
  for (size_t i = 0; i < pal.size(); ++i) {
    const long dr = GetRValue(c) - pal[i].rgbRed, dg = GetGValue(c) - pal[i].rgbGreen,
               db = GetBValue(c) - pal[i].rgbBlue;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) best_d = d, best = static_cast<int>(i);
  }
  if (index) *index = best;
  return pal.empty() ? 0 : Quad(pal[static_cast<size_t>(best)]);
}

// Makes zeroed storage without a handle; the caller passes it to Insert if it needs one. Sizes
// must be checked beforehand, as nothing is validated here.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool dib, bool bottom_up) {
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->dib = dib;
  b->bottom_up = bottom_up;
  b->stride = Stride(width, bpp);
  b->own.assign(static_cast<size_t>(b->stride) * static_cast<size_t>(height), 0);
  return b;
}

bool Bitmap::Bit(int x, int y) { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
void Bitmap::SetBit(int x, int y, bool on) {
  uint8_t& byte = Row(y)[x / 8];
  // The mask counts from the highest bit: x = 10 gives 0x80 >> 2 = 0x20 in byte 1.
  const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
  byte = on ? (byte | m) : (byte & ~m);
}

COLORREF Bitmap::Get(int x, int y) {
  // A monochrome bitmap that is not a DIB has no palette; its bits mean white and black directly.
  if (bpp == 1 && !dib) return Bit(x, y) ? RGB(255, 255, 255) : 0;
  return DibPixel(Row(y), bpp, x, palette);
}

// Stores the nearest value the depth can hold, so Get may return a different colour afterwards.
// Coordinates are not checked here; callers clip first.
void Bitmap::Set(int x, int y, COLORREF c) {
  uint8_t* row = Row(y);
  switch (bpp) {
    case 1:
      if (!dib) {
        SetBit(x, y, MonoWhite(c));
      } else {
        int i = 0;
        NearestPaletteColor(palette, c, &i);
        // A two-colour DIB stores the palette index itself, so a set bit means entry 1 whatever
        // its colour.
        SetBit(x, y, i != 0);
      }
      break;
    case 4: {
      int i = 0;
      NearestPaletteColor(palette, c, &i);
      uint8_t& byte = row[x / 2];
      // Two pixels share the byte, so the neighbour's half is kept: x = 5 replaces the low half of
      // byte 2 and preserves 0xF0.
      byte = x % 2 ? ((byte & 0xF0) | i) : ((byte & 0x0F) | (i << 4));
      break;
    }
    case 8: {
      int i = 0;
      NearestPaletteColor(palette, c, &i);
      row[x] = static_cast<uint8_t>(i);
      break;
    }
    case 24: row[x * 3] = GetBValue(c), row[x * 3 + 1] = GetGValue(c), row[x * 3 + 2] = GetRValue(c); break;
    case 32:
      row[x * 4] = GetBValue(c), row[x * 4 + 1] = GetGValue(c), row[x * 4 + 2] = GetRValue(c), row[x * 4 + 3] = 0;
      break;
  }
}

namespace {

// StretchBlt in full: nearest-neighbour scaling, negative extents mirror.
BOOL Blt(DC& d, int xd, int yd, int wd, int hd, DC* s, int xs, int ys, int ws, int hs, DWORD rop) {
  // The operation's table sits in bits 16 to 23 of the code; SRCCOPY, 0x00CC0020, yields 0xCC.
  const unsigned rop3 = (rop >> 16) & 0xFF;
  const bool need_s = UsesSource(rop3), need_p = UsesPattern(rop3);
  if (need_s && !s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto dst = d.Target();
  if (!dst) return TRUE;  // the display has no surface
  std::shared_ptr<Bitmap> src;
  Bitmap snapshot;
  if (need_s) {
    src = s->Target();
    if (!src) return FALSE;
    if (src == dst) {  // overlapping copy within one bitmap: read from a copy
      snapshot = *src;
      src = std::make_shared<Bitmap>(snapshot);
    }
  }
  COLORREF pat = 0;
  if (need_p) {
    auto br = Get<Brush>(d.s.brush);
    // A brush that draws nothing leaves the target unchanged, and the call still succeeds.
    if (!br || !BrushVisible(*br)) return TRUE;
    pat = BrushColor(d, *br);
    // On a monochrome target the operands are reduced to all zeros or all ones before they are
    // combined, so the result is also one or the other.
    if (dst->Mono()) pat = MonoWhite(pat) ? 0xFFFFFF : 0;
  }
  if (wd == 0 || hd == 0) return TRUE;
  const POINT p0 = d.ToDevice(xd, yd);
  // With p0.x = 20 and wd = -10 the block begins at 20 - 10 + 1 = 11 and covers 11 to 20, the
  // start column included.
  const int dx0 = wd > 0 ? p0.x : p0.x + wd + 1, dy0 = hd > 0 ? p0.y : p0.y + hd + 1;  // negative: back from the start
  const int aw = std::abs(wd), ah = std::abs(hd);
  // Mirroring follows from differing signs; if both extents are negative, the two reversals cancel
  // out.
  const bool flip_x = (wd < 0) != (ws < 0), flip_y = (hd < 0) != (hs < 0);
  POINT sp{0, 0};
  int sx0 = 0, sy0 = 0, sw = 0, sh = 0;
  if (need_s) {
    sp = s->ToDevice(xs, ys);
    sw = std::abs(ws), sh = std::abs(hs);
    sx0 = ws > 0 ? sp.x : sp.x + ws + 1;
    sy0 = hs > 0 ? sp.y : sp.y + hs + 1;
    // Without this an empty source rectangle would leave no pixel to scale from.
    if (sw == 0 || sh == 0) return TRUE;
  }
  RECT clip = d.Clip();
  // Limiting the loops to the clip keeps them inside the target bitmap, since Clip never reaches
  // beyond its bounds.
  const int x_begin = std::max<int>(dx0, clip.left), x_end = std::min<int>(dx0 + aw, clip.right);
  const int y_begin = std::max<int>(dy0, clip.top), y_end = std::min<int>(dy0 + ah, clip.bottom);
  const bool src_mono_ddb = src && src->Mono() && !src->dib;
  const bool need_d = UsesDestination(rop3);
  // An unscaled copy between colour bitmaps of one depth, by rows: the same bytes the pixel
  // loop below writes (blue, green, red, and a zero fourth byte).
  const bool bytewise_rop = rop3 == 0xCC || rop3 == 0x88 || rop3 == 0x66 || rop3 == 0xEE;
  if (need_s && !need_p && bytewise_rop && !src_mono_ddb && !dst->Mono() && src->bpp == dst->bpp &&
      (dst->bpp == 24 || dst->bpp == 32) && aw == sw && ah == sh && !flip_x && !flip_y) {
    const int bytes = dst->bpp / 8;
    // Column x reads source column sx0 + x - dx0, and these limits keep that between 0 and the
    // source width. With dx0 = 10 and sx0 = -3, copying starts at column 13.
    const int x_first = std::max(x_begin, dx0 - sx0), x_stop = std::min(x_end, dx0 - sx0 + src->width);
    for (int y = y_begin; y < y_end && x_first < x_stop; ++y) {
      const int sy = sy0 + (y - dy0);
      if (sy < 0 || sy >= src->height) continue;
      uint8_t* to = dst->Row(y) + static_cast<size_t>(x_first) * bytes;
      const uint8_t* from = src->Row(sy) + static_cast<size_t>(sx0 + x_first - dx0) * bytes;
      for (int x = x_first; x < x_stop; ++x, to += bytes, from += bytes) {
        // The operation applies to the three colour bytes only; the fourth byte is cleared below,
        // as Set does.
        for (int k = 0; k < 3; ++k) {
          switch (rop3) {
            case 0xCC: to[k] = from[k]; break;
            case 0x88: to[k] &= from[k]; break;
            case 0x66: to[k] ^= from[k]; break;
            default: to[k] |= from[k]; break;
          }
        }
        if (bytes == 4) to[3] = 0;
      }
    }
    return TRUE;
  }
  for (int y = y_begin; y < y_end; ++y) {
    int sy = 0;
    if (need_s) {
      // Each target row maps to a source row by integer division: 2 rows stretched to 5 read 0, 0,
      // 0, 1, 1, and 5 rows shrunk to 2 read 0 and 2. The 64-bit product avoids overflow for large
      // extents.
      const long long off = static_cast<long long>(y - dy0) * sh / ah;
      // For a mirrored block the offset counts back from the last source row, so offset 0 reads
      // row sh - 1.
      sy = sy0 + static_cast<int>(flip_y ? sh - 1 - off : off);
      if (sy < 0 || sy >= src->height) continue;
    }
    for (int x = x_begin; x < x_end; ++x) {
      COLORREF sv = 0;
      if (need_s) {
        const long long off = static_cast<long long>(x - dx0) * sw / aw;
        const int sx = sx0 + static_cast<int>(flip_x ? sw - 1 - off : off);
        // Where the source rectangle reaches outside its bitmap, the target pixel is left as it
        // was.
        if (sx < 0 || sx >= src->width) continue;
        if (src_mono_ddb) {
          const bool bit = src->Bit(sx, sy);
          // Expanding monochrome to colour takes the colours from the destination context: set
          // bits become its background colour and clear bits its text colour.
          sv = dst->Mono() ? (bit ? 0xFFFFFF : 0) : (bit ? d.s.bk : d.s.text);
        } else {
          const COLORREF c = src->Get(sx, sy);
          // Reducing colour to monochrome compares with the source context's background colour. An
          // exact match becomes white and anything else black, which is how masks are made from a
          // key colour.
          sv = dst->Mono() ? (c == s->s.bk ? 0xFFFFFF : 0) : c;
        }
      }
      if (dst->Mono()) {
        const COLORREF dv = dst->Bit(x, y) ? 0xFFFFFF : 0;
        dst->SetBit(x, y, Rop3(rop3, pat, sv, dv) != 0);
      } else {
        // The old pixel is read only when the operation depends on it.
        dst->Set(x, y, Rop3(rop3, pat, sv, need_d ? dst->Get(x, y) : 0));
      }
    }
  }
  return TRUE;
}

// A DIB (header, colour table, bits) as a temporary bitmap.
std::shared_ptr<Bitmap> DibToBitmap(const BITMAPINFO* bmi, const void* bits) {
  const auto& h = bmi->bmiHeader;
  const int height = std::abs(h.biHeight);
  auto b = NewBitmap(h.biWidth, height, h.biBitCount, true, h.biHeight > 0);
  b->palette = ColorTable(bmi, h.biBitCount);
  std::memcpy(b->own.data(), bits, b->own.size());
  return b;
}

HBITMAP NewDdb(int w, int h, bool mono) {
  auto b = NewBitmap(w, h, mono ? 1 : 32, false, false);
  return static_cast<HBITMAP>(Insert(b));
}

// Looks the context up without setting an error. A two-colour DIB does not count, nor does a
// context that is not a memory context.
bool Mono(HDC hdc) {
  auto dc = Get<DC>(hdc);
  if (!dc || !dc->memory) return false;
  auto b = Get<Bitmap>(dc->bitmap);
  return b && b->Mono() && !b->dib;
}

// Writes DIB rows [start, start + lines) (storage order) into the bitmap.
int PutDibRows(Bitmap& b, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi) {
  // Here bits points at row start and not at row 0, so the source address uses i while the
  // position in the image uses start + i.
  const auto& h = bmi->bmiHeader;
  const int height = std::abs(h.biHeight), bpp = h.biBitCount;
  const int stride = Stride(h.biWidth, bpp);
  const auto pal = ColorTable(bmi, bpp);
  const auto* p = static_cast<const uint8_t*>(bits);
  int done = 0;
  for (UINT i = 0; i < lines && start + i < static_cast<UINT>(height); ++i) {
    const int r = static_cast<int>(start + i);
    // In bottom-up data row 0 is the lowest line: for a height of 10, storage row 2 goes to y = 7.
    const int y = h.biHeight > 0 ? height - 1 - r : r;
    const uint8_t* row = p + static_cast<size_t>(stride) * i;
    if (y < b.height) {
      for (int x = 0; x < std::min<int>(h.biWidth, b.width); ++x) b.Set(x, y, DibPixel(row, bpp, x, pal));
    }
    // Rows that fall below the bitmap are counted as well, since the result is the number of DIB
    // rows taken in.
    ++done;
  }
  return done;
}

// Turns a header, colour table and pixels lying directly behind one another into a bitmap. The
// sizes are all checked against size before anything past the header is read. The result is stored
// top-down at 32 bits, or at 1 bit for monochrome data when no DIB section is wanted.
HBITMAP FromPackedDib(const uint8_t* data, size_t size, bool as_dib_section) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  // Copied out because data need not be aligned for the structure.
  std::memcpy(&h, data, sizeof h);
  if (!ValidDib(h) || h.biSize > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Above 8 bits the pixels do not index a table, but one may still be present and has to be
  // skipped to reach them.
  const size_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) : h.biClrUsed;
  if (colors > 256) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // An 8-bit image with biClrUsed 0 and a 40-byte header has its pixels at 40 + 256 * 4 = 1064.
  const size_t table = h.biSize + colors * sizeof(RGBQUAD);
  const size_t height = static_cast<size_t>(std::abs(h.biHeight));
  const size_t need = table + static_cast<size_t>(Stride(h.biWidth, h.biBitCount)) * height;
  if (size < need) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A header with its colour table in the layout BITMAPINFO expects.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + std::max<size_t>(colors, 1) * sizeof(RGBQUAD), 0);
  // The source header may be longer than BITMAPINFOHEADER, which puts its colour table further on.
  // ColorTable expects it right behind the short header, so both are rebuilt in that form.
  BITMAPINFOHEADER h40 = h;
  h40.biSize = sizeof(BITMAPINFOHEADER);
  h40.biClrUsed = static_cast<DWORD>(colors);
  std::memcpy(info.data(), &h40, sizeof h40);
  std::memcpy(info.data() + sizeof h40, data + h.biSize, colors * sizeof(RGBQUAD));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  const bool mono = h.biBitCount == 1 && !as_dib_section;
  auto b = NewBitmap(h.biWidth, static_cast<int>(height), as_dib_section ? 32 : (mono ? 1 : 32), as_dib_section, false);
  PutDibRows(*b, 0, static_cast<UINT>(height), data + table, bmi);
  return static_cast<HBITMAP>(Insert(b));
}

}  // namespace
}  // namespace plat::gdi

using namespace plat::gdi;

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  auto l = Lock();
  if (w < 0 || h < 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32) ||
      static_cast<long long>(w) * h > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty size still yields a usable handle, to a single monochrome pixel; the caller's data is
  // ignored.
  if (w == 0 || h == 0) w = h = 1, bpp = 1, bits = nullptr;
  auto b = NewBitmap(w, h, static_cast<int>(bpp), false, false);
  if (bits) {  // rows of the caller's data are padded to 16 bits
    const size_t in_stride = static_cast<size_t>(((w * static_cast<int>(bpp) + 15) / 16) * 2);
    // Only the bytes with pixels are copied, since the two paddings differ: 3 pixels of 24 bits
    // take 9 bytes, in rows of 10 in the caller's data and 12 in storage.
    const size_t copy = static_cast<size_t>((w * static_cast<int>(bpp) + 7) / 8);
    for (int y = 0; y < h; ++y) std::memcpy(b->Row(y), static_cast<const uint8_t*>(bits) + in_stride * y, copy);
  }
  return static_cast<HBITMAP>(Insert(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  auto l = Lock();
  if (!GetDC(hdc)) return nullptr;
  if (cx < 0 || cy < 0 || static_cast<long long>(cx) * cy > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // As in CreateBitmap, an empty size gives one monochrome pixel.
  if (cx == 0 || cy == 0) return NewDdb(1, 1, true);
  // A memory context holding a monochrome bitmap (as a new one does) makes monochrome ones.
  return NewDdb(cx, cy, Mono(hdc));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset) {
  auto l = Lock();
  // Cleared first, so that the caller sees null after any failure below.
  if (bits) *bits = nullptr;
  if (!bmi || !ValidDib(bmi->bmiHeader) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (section) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const auto& h = bmi->bmiHeader;
  auto b = NewBitmap(h.biWidth, std::abs(h.biHeight), h.biBitCount, true, h.biHeight > 0);
  b->palette = ColorTable(bmi, h.biBitCount);
  // The caller gets the bitmap's own storage, so its writes and later drawing act on the same
  // bytes. The pointer lasts as long as the bitmap, and the vector must not be resized meanwhile.
  if (bits) *bits = b->own.data();
  return static_cast<HBITMAP>(Insert(b));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  auto l = Lock();
  if (!bmih || bmih->biWidth <= 0 || bmih->biHeight == 0 ||
      static_cast<long long>(bmih->biWidth) * std::abs(bmih->biHeight) > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((init & CBM_INIT) && (!bits || !bmi || !ValidDib(bmi->bmiHeader) || usage != DIB_RGB_COLORS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Size comes from bmih and pixels from bmi. The two may differ, in which case PutDibRows ignores
  // what does not fit. Without a context the bitmap is a 32-bit one.
  HBITMAP h = NewDdb(bmih->biWidth, std::abs(bmih->biHeight), hdc && Mono(hdc));
  if (init & CBM_INIT) PutDibRows(*Get<Bitmap>(h), 0, static_cast<UINT>(std::abs(bmi->bmiHeader.biHeight)), bits, bmi);
  return h;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT use) {
  auto l = Lock();
  auto b = Get<Bitmap>(hbm);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!bits || !bmi || !ValidDib(bmi->bmiHeader) || use != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The return value is the number of rows taken in, which is smaller than lines when the DIB ends
  // first.
  return PutDibRows(*b, start, lines, bits, bmi);
}

// Works in two steps for callers that do not know the size: with out null it fills in the header,
// and with a buffer it converts the rows into the format that the header asks for.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID out, LPBITMAPINFO bmi, UINT usage) {
  auto l = Lock();
  auto b = Get<Bitmap>(hbm);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& h = bmi->bmiHeader;
  if (!out) {  // describe the bitmap
    // A depth chosen by the caller is kept, and the image size below is computed for it.
    if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(b->bpp);
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(Stride(b->width, h.biBitCount) * b->height);
    return b->height;
  }
  const int bpp = h.biBitCount;
  // The width must match the bitmap, but the height may differ; its sign selects the order of the
  // rows.
  if ((bpp != 1 && bpp != 24 && bpp != 32) || h.biWidth != b->width || h.biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int height = std::abs(h.biHeight);
  const int stride = Stride(h.biWidth, bpp);
  std::vector<RGBQUAD> pal;
  if (bpp == 1) {
    pal = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // One-bit output comes with a black and white table, so the caller's structure needs room for
    // two entries.
    bmi->bmiColors[0] = pal[0];
    (&bmi->bmiColors[0])[1] = pal[1];
  }
  auto* p = static_cast<uint8_t*>(out);
  int done = 0;
  for (UINT i = 0; i < lines && start + i < static_cast<UINT>(height); ++i) {
    const int r = static_cast<int>(start + i);
    const int y = h.biHeight > 0 ? height - 1 - r : r;
    uint8_t* row = p + static_cast<size_t>(stride) * i;
    // Clearing the row zeroes the padding, the fourth bytes and rows outside the bitmap, and the
    // one-bit case needs it because it only sets bits.
    std::memset(row, 0, static_cast<size_t>(stride));
    if (y < b->height) {
      for (int x = 0; x < b->width; ++x) {
        const COLORREF c = b->Get(x, y);
        if (bpp == 1) {
          if (MonoWhite(c)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else {
          const int n = bpp / 8;
          row[x * n] = GetBValue(c), row[x * n + 1] = GetGValue(c), row[x * n + 2] = GetRValue(c);
        }
      }
    }
    ++done;
  }
  return done;
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (!bits || !bmi || !ValidDib(bmi->bmiHeader) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto b = DibToBitmap(bmi, bits);
  // Source y counts from the bottom row for bottom-up data.
  const int top = bmi->bmiHeader.biHeight > 0 ? b->height - ys - hs : ys;
  // Blt finds the source through DC::Target, which looks up a handle, so the temporary bitmap has
  // to be in the table. The source context itself stays on the stack.
  HGDIOBJ hb = Insert(b);
  DC src;
  src.memory = true;
  src.bitmap = hb;
  const BOOL ok = Blt(*dc, xd, yd, wd, hd, &src, xs, top, ws, hs, rop);
  // This succeeds because the bitmap was assigned directly and its selection count is still zero.
  DeleteObject(hb);
  return ok ? std::abs(hs) : 0;
}

// The source may be null for operations that do not read it. Passing the same extents for both
// sides means no scaling and no mirroring.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  auto l = Lock();
  auto d = GetDC(hdc);
  if (!d) return FALSE;
  auto s = hdcSrc ? GetDC(hdcSrc) : nullptr;
  if (hdcSrc && !s) return FALSE;
  return Blt(*d, x, y, cx, cy, s.get(), x1, y1, cx, cy, rop);
}

BOOL StretchBlt(HDC hdc, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
  auto l = Lock();
  auto d = GetDC(hdc);
  if (!d) return FALSE;
  auto s = hdcSrc ? GetDC(hdcSrc) : nullptr;
  if (hdcSrc && !s) return FALSE;
  return Blt(*d, xd, yd, wd, hd, s.get(), xs, ys, ws, hs, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  auto l = Lock();
  auto d = GetDC(hdc);
  if (!d) return FALSE;
  // Refused here as a bad parameter; Blt would report a missing source as an invalid handle.
  if (UsesSource((rop >> 16) & 0xFF)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Blt(*d, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  auto b = dc->Target();
  const POINT p = dc->ToDevice(x, y);
  const RECT c = dc->Clip();
  // The clip lies within the bitmap, so this test also keeps Get from reading outside its storage.
  if (!b || p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return CLR_INVALID;
  return b->Get(p.x, p.y);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  auto b = dc->Target();
  const POINT p = dc->ToDevice(x, y);
  const RECT c = dc->Clip();
  if (!b || p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return CLR_INVALID;
  b->Set(p.x, p.y, color & 0xFFFFFF);
  // Returns the colour as stored, which can differ from the one asked for: a monochrome bitmap
  // gives back black or white.
  return b->Get(p.x, p.y);
}

HBITMAP LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
  if (!inst || !name) {  // the platform's own bitmaps are not provided
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HRSRC r = FindResourceW(inst, name, RT_BITMAP);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(inst, r);
  const void* data = g ? LockResource(g) : nullptr;
  if (!data) return nullptr;
  const DWORD size = SizeofResource(inst, r);
  // The resource calls run before the lock is taken; it covers only the decoding and the
  // insertion.
  auto l = Lock();
  return FromPackedDib(static_cast<const uint8_t*>(data), size, false);
}

HANDLE plat::LoadBitmapImage(HINSTANCE inst, LPCWSTR name, UINT flags) {
  if (!(flags & LR_LOADFROMFILE)) {
    if (!(flags & LR_CREATEDIBSECTION)) return LoadBitmapW(inst, name);
    // A DIB section from a resource is made in two steps: load an ordinary bitmap, then copy it
    // pixel by pixel into a top-down 32-bit DIB. The intermediate bitmap is deleted.
    HBITMAP ddb = LoadBitmapW(inst, name);
    if (!ddb) return nullptr;
    auto l = Lock();
    auto src = Get<Bitmap>(ddb);
    auto b = NewBitmap(src->width, src->height, 32, true, false);
    for (int y = 0; y < b->height; ++y)
      for (int x = 0; x < b->width; ++x) b->Set(x, y, src->Get(x, y));
    DeleteObject(ddb);
    return Insert(b);
  }
  // A file needs a real string; a numeric resource id in the pointer must not be read as a path.
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = 0;
  auto mapped = plat::MapPath(name, plat::PathUse::Existing, &error);
  if (!mapped) {
    SetLastError(error);
    return nullptr;
  }
  std::ifstream in(mapped->host, std::ios::binary);
  if (!in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(BITMAPFILEHEADER) || file[0] != 'B' || file[1] != 'M') {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto l = Lock();
  // What follows the file header is treated as a packed DIB, the same form a bitmap resource has.
  return FromPackedDib(file.data() + sizeof(BITMAPFILEHEADER), file.size() - sizeof(BITMAPFILEHEADER),
                       (flags & LR_CREATEDIBSECTION) != 0);
}

namespace plat {

bool ReadBitmap(HBITMAP bitmap, Image* out) {
  auto l = gdi::Lock();
  auto b = gdi::Get<gdi::Bitmap>(bitmap);
  if (!b || !out) return false;
  out->width = b->width;
  out->height = b->height;
  // One COLORREF for each pixel, row by row from the top, whatever the depth of the bitmap.
  out->pixels.resize(static_cast<size_t>(b->width) * static_cast<size_t>(b->height));
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) out->pixels[static_cast<size_t>(y) * b->width + x] = b->Get(x, y);
  return true;
}

HBITMAP CreateBitmapFromPackedDib(const void* data, size_t size) {
  auto l = gdi::Lock();
  return gdi::FromPackedDib(static_cast<const uint8_t*>(data), size, false);
}

}  // namespace plat
