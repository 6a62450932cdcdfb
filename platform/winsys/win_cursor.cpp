// Cursors and icons: the system's own (drawn here), those of a module's resources (a group
// directory choosing one image of RT_ICON / RT_CURSOR), icons made from bitmaps, the thread's
// cursor, and drawing through mask and image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gdi/drawing.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/errhandlingapi.h"
#include "win/libloaderapi.h"
#include "win/wingdi.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// One icon or cursor. Pixels are kept as the platform keeps them: a 32-bit XOR image and a
// 1-bit AND mask, both top-down, 0x00RRGGBB.
struct Icon {
  bool is_icon = true;
  bool shared = false;  // loaded by LoadIcon/LoadCursor: never destroyed
  int width = 0, height = 0;
  DWORD hot_x = 0, hot_y = 0;
  bool has_colour = true;        // false: a monochrome image (mask and XOR bits only)
  std::vector<COLORREF> colour;  // width * height
  std::vector<bool> mask;        // width * height, true = AND 1 (the ground shows)
};

std::mutex g_mu;
std::unordered_map<HICON, std::shared_ptr<Icon>>& Icons() {
  static auto* m = new std::unordered_map<HICON, std::shared_ptr<Icon>>;
  return *m;
}
// Shared icons and cursors by (module, module file, kind, name). The file tells apart a library
// loaded where a freed one was.
using SharedKey = std::tuple<HINSTANCE, std::u16string, bool, std::u16string>;
std::map<SharedKey, HICON>& SharedIcons() {
  static auto* m = new std::map<SharedKey, HICON>;
  return *m;
}

HICON Insert(std::shared_ptr<Icon> icon) {
  // The record's address is the handle: unique while it lives, and never reused as another
  // object's handle while the record is held in the table.
  auto h = reinterpret_cast<HICON>(icon.get());
  std::lock_guard<std::mutex> l(g_mu);
  Icons()[h] = std::move(icon);
  return h;
}

std::shared_ptr<Icon> Find(HICON h) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = Icons().find(h);
  return it == Icons().end() ? nullptr : it->second;
}

std::u16string KeyOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + plat::FromUtf8(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
  return plat::ToUpper(plat::U16View(name));
}

// --- The system's pictures ---------------------------------------------------------------------

constexpr int kSize = 32;

std::shared_ptr<Icon> Blank(bool is_icon) {
  auto ic = std::make_shared<Icon>();
  ic->is_icon = is_icon;
  ic->shared = true;
  ic->width = ic->height = kSize;
  ic->colour.assign(kSize * kSize, 0);
  ic->mask.assign(kSize * kSize, true);
  return ic;
}

void Put(Icon& ic, int x, int y, COLORREF c) {
  if (x < 0 || y < 0 || x >= ic.width || y >= ic.height) return;
  ic.colour[static_cast<std::size_t>(y * ic.width + x)] = c;
  ic.mask[static_cast<std::size_t>(y * ic.width + x)] = false;
}

// The system icons: a coloured sign with a white or black mark, as a person knows them.
std::shared_ptr<Icon> SystemIcon(WORD id) {
  auto ic = Blank(true);
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  auto disc = [&](COLORREF c) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double dx = x - 15.5, dy = y - 15.5;
        if (dx * dx + dy * dy <= 15.0 * 15.0) Put(*ic, x, y, c);
      }
  };
  auto bar = [&](int x0, int y0, int x1, int y1, COLORREF c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Put(*ic, x, y, c);
  };
  switch (id) {
    case 32513:  // error: a red disc with a white cross
      disc(RGB(200, 0, 0));
      for (int i = 9; i <= 22; ++i) {
        bar(i, i, i + 1, i, white);
        bar(i, 31 - i, i + 1, 31 - i, white);
      }
      break;
    case 32514:  // question: a blue disc with a white mark
      disc(RGB(0, 80, 200));
      bar(11, 7, 20, 9, white);
      bar(19, 9, 21, 15, white);
      bar(14, 14, 20, 16, white);
      bar(14, 16, 16, 19, white);
      bar(14, 22, 16, 24, white);
      break;
    case 32515:  // warning: a yellow triangle with a black exclamation mark
      for (int y = 2; y < 30; ++y) {
        const int half = (y - 2) / 2 + 1;
        bar(16 - half, y, 15 + half, y, RGB(255, 200, 0));
      }
      bar(15, 10, 16, 21, black);
      bar(15, 24, 16, 26, black);
      break;
    case 32516:  // information: a blue disc with a white "i"
      disc(RGB(0, 80, 200));
      bar(14, 7, 17, 10, white);
      bar(14, 13, 17, 24, white);
      break;
    case 32512:  // application: a window with a title bar
    case 32517:
    case 32518:
      bar(2, 4, 29, 27, RGB(0, 0, 128));
      bar(3, 9, 28, 26, white);
      break;
    default: return nullptr;
  }
  return ic;
}

// The system cursors: black shapes with a white edge, the hot spot where a person points.
std::shared_ptr<Icon> SystemCursor(WORD id) {
  auto ic = Blank(false);
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  auto line = [&](int x0, int y0, int x1, int y1) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
      const int x = x0 + (n ? (x1 - x0) * i / n : 0), y = y0 + (n ? (y1 - y0) * i / n : 0);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (ic->mask[static_cast<std::size_t>(std::clamp(y + dy, 0, kSize - 1) * kSize +
                                                std::clamp(x + dx, 0, kSize - 1))])
            Put(*ic, x + dx, y + dy, white);
    }
    for (int i = 0; i <= n; ++i) Put(*ic, x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), black);
  };
  ic->hot_x = ic->hot_y = 15;
  switch (id) {
    case 32512:
    case 32516:
    case 32648:
    case 32649:
    case 32650:
    case 32651:  // pointing arrows
      ic->hot_x = ic->hot_y = 1;
      for (int y = 1; y < 18; ++y) line(1, y, 1 + (y - 1) * 2 / 3, y);
      line(6, 13, 11, 22);
      break;
    case 32513:
      line(15, 4, 15, 27);
      line(12, 4, 18, 4);
      line(12, 27, 18, 27);
      break;  // I-beam
    case 32514:
      line(8, 4, 23, 4);
      line(8, 27, 23, 27);
      line(9, 5, 22, 26);
      line(22, 5, 9, 26);
      break;  // wait
    case 32515:
    case 32646:
      line(15, 3, 15, 28);
      line(3, 15, 28, 15);
      break;  // cross, move
    case 32642: line(5, 5, 26, 26); break;
    case 32643: line(26, 5, 5, 26); break;
    case 32644:
      line(3, 15, 28, 15);
      line(3, 15, 7, 11);
      line(3, 15, 7, 19);
      line(28, 15, 24, 11);
      line(28, 15, 24, 19);
      break;
    case 32645:
      line(15, 3, 15, 28);
      line(15, 3, 11, 7);
      line(15, 3, 19, 7);
      line(15, 28, 11, 24);
      line(15, 28, 19, 24);
      break;
    default: return nullptr;
  }
  return ic;
}

// --- Images from resources -------------------------------------------------------------------

uint32_t U32(const BYTE* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
uint16_t U16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// An RT_ICON / RT_CURSOR image: a BITMAPINFOHEADER whose height counts the XOR image and the
// AND mask, the colour table, the XOR rows and the mask rows, bottom-up, rows 4-byte aligned.
std::shared_ptr<Icon> FromImage(const BYTE* d, std::size_t n, bool is_icon) {
  DWORD hot_x = 0, hot_y = 0;
  if (!is_icon) {
    if (n < 4) return nullptr;
    hot_x = U16(d);
    hot_y = U16(d + 2);
    d += 4;
    n -= 4;
  }
  if (n < 40 || U32(d) < 40 || U32(d) > n) return nullptr;
  const uint32_t header = U32(d);
  const auto w = static_cast<int32_t>(U32(d + 4)), h2 = static_cast<int32_t>(U32(d + 8));
  const int bpp = U16(d + 14);
  const uint32_t compression = U32(d + 16);
  uint32_t used = U32(d + 32);
  if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || (h2 % 2) || compression != 0) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  const int h = h2 / 2;
  if (bpp <= 8 && (used == 0 || used > (1u << bpp))) used = 1u << bpp;
  if (bpp > 8) used = 0;
  const std::size_t palette = header, xor_at = palette + std::size_t{used} * 4;
  const std::size_t xor_stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  const std::size_t and_stride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  const std::size_t and_at = xor_at + xor_stride * static_cast<std::size_t>(h);
  if (and_at + and_stride * static_cast<std::size_t>(h) > n) return nullptr;
  auto ic = std::make_shared<Icon>();
  ic->is_icon = is_icon;
  ic->width = w;
  ic->height = h;
  ic->hot_x = is_icon ? static_cast<DWORD>(w / 2) : hot_x;
  ic->hot_y = is_icon ? static_cast<DWORD>(h / 2) : hot_y;
  ic->colour.assign(static_cast<std::size_t>(w * h), 0);
  ic->mask.assign(static_cast<std::size_t>(w * h), false);
  bool any_alpha = false;
  std::vector<BYTE> alpha(static_cast<std::size_t>(w * h), 0);
  for (int y = 0; y < h; ++y) {
    const BYTE* row = d + xor_at + xor_stride * static_cast<std::size_t>(h - 1 - y);
    const BYTE* mrow = d + and_at + and_stride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      COLORREF c = 0;
      if (bpp >= 24) {
        const BYTE* p = row + static_cast<std::size_t>(x) * (bpp / 8);
        c = RGB(p[2], p[1], p[0]);
        if (bpp == 32) {
          alpha[i] = p[3];
          any_alpha = any_alpha || p[3] != 0;
        }
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        const unsigned v = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        const BYTE* q = d + palette + v * 4;
        c = RGB(q[2], q[1], q[0]);
      }
      ic->colour[i] = c;
      ic->mask[i] = ((mrow[x / 8] >> (7 - x % 8)) & 1) != 0;
    }
  }
  // A 32-bit image with an alpha channel: what is transparent there is the mask.
  if (any_alpha)
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      ic->mask[i] = alpha[i] < 128;
      if (ic->mask[i]) ic->colour[i] = 0;
    }
  return ic;
}

// A group directory (RT_GROUP_ICON / RT_GROUP_CURSOR): the entry of the asked size, else the
// one nearest to it; its image by id.
std::shared_ptr<Icon> FromModule(HINSTANCE inst, LPCWSTR name, bool is_icon, int want_cx, int want_cy) {
  HRSRC r = FindResourceW(inst, name, is_icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
  if (!r) return nullptr;
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(inst, r)));
  const DWORD size = SizeofResource(inst, r);
  if (!dir || size < 6 || U16(dir + 2) != (is_icon ? 1 : 2)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const unsigned count = U16(dir + 4);
  if (count == 0 || size < 6 + 14u * count) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int best = -1;
  long best_score = 0;
  for (unsigned i = 0; i < count; ++i) {
    const BYTE* e = dir + 6 + 14 * i;
    // Icons give their size in bytes (0 = 256); cursors in words (width, height * 2).
    int cx = is_icon ? (e[0] ? e[0] : 256) : U16(e);
    int cy = is_icon ? (e[1] ? e[1] : 256) : U16(e + 2) / 2;
    const int bits = U16(e + 6);
    const long score = std::labs(cx - want_cx) * 1000L + std::labs(cy - want_cy) * 1000L - bits;
    if (best < 0 || score < best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  const WORD id = U16(dir + 6 + 14 * static_cast<unsigned>(best) + 12);
  HRSRC ir = FindResourceW(inst, MAKEINTRESOURCEW(id), is_icon ? RT_ICON : RT_CURSOR);
  if (!ir) return nullptr;
  const auto* img = static_cast<const BYTE*>(LockResource(LoadResource(inst, ir)));
  auto ic = img ? FromImage(img, SizeofResource(inst, ir), is_icon) : nullptr;
  if (!ic) SetLastError(ERROR_INVALID_DATA);
  return ic;
}

HICON LoadShared(HINSTANCE inst, LPCWSTR name, bool is_icon) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string file;
  if (inst) {
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(inst, path, MAX_PATH);
    file.assign(path, n < MAX_PATH ? n : 0);
  }
  const SharedKey key{inst, file, is_icon, KeyOf(name)};
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto it = SharedIcons().find(key);
    if (it != SharedIcons().end()) return it->second;
  }
  std::shared_ptr<Icon> ic;
  if (!inst) {
    const WORD id = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    ic = is_icon ? SystemIcon(id) : SystemCursor(id);
    if (!ic) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  } else {
    ic = FromModule(inst, name, is_icon, kSize, kSize);
    if (!ic) return nullptr;
  }
  ic->shared = true;
  HICON h = Insert(ic);
  std::lock_guard<std::mutex> l(g_mu);
  auto [it, fresh] = SharedIcons().emplace(key, h);
  if (!fresh) {  // another thread loaded it meanwhile: keep the first
    Icons().erase(h);
    return it->second;
  }
  return h;
}

// --- Bitmaps ---------------------------------------------------------------------------------

HBITMAP MaskBitmap(const Icon& ic) {
  const std::size_t stride = ((static_cast<std::size_t>(ic.width) + 15) / 16) * 2;
  std::vector<BYTE> bits(stride * static_cast<std::size_t>(ic.height), 0);
  for (int y = 0; y < ic.height; ++y)
    for (int x = 0; x < ic.width; ++x)
      if (ic.mask[static_cast<std::size_t>(y * ic.width + x)])
        bits[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)] |=
            static_cast<BYTE>(0x80 >> (x % 8));
  return CreateBitmap(ic.width, ic.height, 1, 1, bits.data());
}

HBITMAP ColourBitmap(const Icon& ic) {
  std::vector<BYTE> bits(static_cast<std::size_t>(ic.width * ic.height) * 4, 0);
  for (std::size_t i = 0; i < ic.colour.size(); ++i) {
    bits[i * 4] = GetBValue(ic.colour[i]);
    bits[i * 4 + 1] = GetGValue(ic.colour[i]);
    bits[i * 4 + 2] = GetRValue(ic.colour[i]);
  }
  return CreateBitmap(ic.width, ic.height, 1, 32, bits.data());
}

// Reads a bitmap's pixels through a memory DC (a monochrome one reads as black and white).
bool ReadPixels(HBITMAP b, int x0, int y0, int w, int h, std::vector<COLORREF>* out) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, b);
  out->assign(static_cast<std::size_t>(w * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (*out)[static_cast<std::size_t>(y * w + x)] = GetPixel(dc, x0 + x, y0 + y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return true;
}

}  // namespace

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) { return LoadShared(hInstance, lpIconName, true); }
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) { return LoadShared(hInstance, lpCursorName, false); }

namespace {
thread_local HCURSOR t_cursor = nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
  HCURSOR old = t_cursor;
  t_cursor = hCursor;
  return old;
}

HCURSOR GetCursor() { return t_cursor; }

HICON CreateIconIndirect(PICONINFO info) {
  BITMAP m{};
  if (!info || !info->hbmMask || !GetObjectW(info->hbmMask, sizeof m, &m) || m.bmWidth <= 0 || m.bmHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto ic = std::make_shared<Icon>();
  ic->is_icon = info->fIcon != FALSE;
  ic->width = m.bmWidth;
  ic->has_colour = info->hbmColor != nullptr;
  // Without a colour bitmap the mask holds the AND mask over the XOR image.
  ic->height = ic->has_colour ? m.bmHeight : m.bmHeight / 2;
  if (ic->height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ic->hot_x = ic->is_icon ? static_cast<DWORD>(ic->width / 2) : info->xHotspot;
  ic->hot_y = ic->is_icon ? static_cast<DWORD>(ic->height / 2) : info->yHotspot;
  std::vector<COLORREF> mask, colour;
  if (!ReadPixels(info->hbmMask, 0, 0, ic->width, ic->height, &mask)) return nullptr;
  if (ic->has_colour) {
    BITMAP c{};
    if (!GetObjectW(info->hbmColor, sizeof c, &c) || c.bmWidth < ic->width || c.bmHeight < ic->height) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    ReadPixels(info->hbmColor, 0, 0, ic->width, ic->height, &colour);
  } else {
    ReadPixels(info->hbmMask, 0, ic->height, ic->width, ic->height, &colour);
  }
  ic->mask.resize(mask.size());
  for (std::size_t i = 0; i < mask.size(); ++i) ic->mask[i] = (mask[i] & 0xFFFFFF) != 0;
  ic->colour = std::move(colour);
  return Insert(ic);
}

// A monochrome icon's one bitmap: the AND mask over the XOR image, twice the height.
HBITMAP MonochromeBitmap(const Icon& ic) {
  Icon both = ic;
  both.height = ic.height * 2;
  both.mask.resize(static_cast<std::size_t>(ic.width * both.height));
  for (std::size_t i = 0; i < ic.colour.size(); ++i) both.mask[ic.mask.size() + i] = (ic.colour[i] & 0xFFFFFF) != 0;
  return MaskBitmap(both);
}

BOOL GetIconInfo(HICON hIcon, PICONINFO info) {
  auto ic = Find(hIcon);
  if (!ic || !info) {
    SetLastError(ic ? ERROR_INVALID_PARAMETER : ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  info->fIcon = ic->is_icon ? TRUE : FALSE;
  info->xHotspot = ic->hot_x;
  info->yHotspot = ic->hot_y;
  info->hbmMask = ic->has_colour ? MaskBitmap(*ic) : MonochromeBitmap(*ic);
  info->hbmColor = ic->has_colour ? ColourBitmap(*ic) : nullptr;
  return TRUE;
}

BOOL DestroyIcon(HICON hIcon) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = Icons().find(hIcon);
  if (it == Icons().end()) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (!it->second->shared) Icons().erase(it);
  return TRUE;
}

BOOL DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  auto ic = Find(hIcon);
  if (!ic) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (!hdc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(ic->is_icon ? SM_CXICON : SM_CXCURSOR) : ic->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(ic->is_icon ? SM_CYICON : SM_CYCURSOR) : ic->height;
  HBITMAP mask = MaskBitmap(*ic);
  HBITMAP colour = ColourBitmap(*ic);
  HDC src = CreateCompatibleDC(hdc);
  if (!mask || !colour || !src) {
    if (mask) DeleteObject(mask);
    if (colour) DeleteObject(colour);
    if (src) DeleteDC(src);
    return FALSE;
  }
  // A flicker-free brush: the ground is that brush, drawn at once with the icon over it.
  if (flicker) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(hdc, &r, flicker);
  }
  const COLORREF text = SetTextColor(hdc, RGB(0, 0, 0));
  const COLORREF bk = SetBkColor(hdc, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(src, mask);
  const bool both = (flags & DI_NORMAL) == DI_NORMAL;
  if (flags & DI_MASK) StretchBlt(hdc, x, y, cx, cy, src, 0, 0, ic->width, ic->height, both ? SRCAND : SRCCOPY);
  if (flags & DI_IMAGE) {
    SelectObject(src, colour);
    StretchBlt(hdc, x, y, cx, cy, src, 0, 0, ic->width, ic->height, both ? SRCINVERT : SRCCOPY);
  }
  SelectObject(src, old);
  SetTextColor(hdc, text);
  SetBkColor(hdc, bk);
  DeleteDC(src);
  DeleteObject(mask);
  DeleteObject(colour);
  return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

namespace plat {

HANDLE LoadIconImage(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  const bool is_icon = type == IMAGE_ICON;
  if (flags & LR_SHARED) return is_icon ? LoadIconW(inst, name) : LoadCursorW(inst, name);
  if (!inst) {
    // A private copy of a system picture.
    HICON shared = is_icon ? LoadIconW(nullptr, name) : LoadCursorW(nullptr, name);
    auto ic = Find(shared);
    if (!ic) return nullptr;
    auto copy = std::make_shared<Icon>(*ic);
    copy->shared = false;
    return Insert(copy);
  }
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto ic = FromModule(inst, name, is_icon, cx ? cx : kSize, cy ? cy : kSize);
  return ic ? Insert(ic) : nullptr;
}

}  // namespace plat

// Icons and cursors here, bitmaps from the drawing layer.
HANDLE LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if ((type == IMAGE_ICON || type == IMAGE_CURSOR) && !(flags & LR_LOADFROMFILE))
    return plat::LoadIconImage(inst, name, type, cx, cy, flags);
  if (type != IMAGE_BITMAP) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return plat::LoadBitmapImage(inst, name, flags);
}
