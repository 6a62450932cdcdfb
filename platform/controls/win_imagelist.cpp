// Image lists: images of one size kept side by side in one 32-bit bitmap, four to a row, with
// a monochrome mask bitmap of the same layout when the list has ILC_MASK (1: transparent).
// Transparent pixels of an image are black, so a transparent draw is the mask ANDed onto the
// ground and the image XORed over it, as icons are drawn. Handles are numbers looked up in one
// table under one lock; a number is never reused, so a destroyed list's handle stays dead.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win/commctrl.h"
#include "win/errhandlingapi.h"

namespace {

// The column count is fixed, so a slot's place in the bitmaps does not move when a list grows;
// only rows are added below.
constexpr int kColumns = 4;                           // images per row of the bitmaps
constexpr int kMaxSide = 4096;                        // largest image side
// Four images of the largest side, 4 * 4096 * 4096 pixels, come to exactly this limit, so one full
// row of any permitted size still fits.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;  // room of one list, in pixels

// One image list. Slots 0 to count - 1 hold images, count never exceeds capacity, and capacity is
// 0 or a multiple of kColumns. Slots past count may hold old pixels, so a slot must be written
// before count takes it in. The struct does not free its bitmaps; FreeBitmaps has to run first.
struct List {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 4;
  int count = 0;
  int capacity = 0;
  HBITMAP image = nullptr;
  HBITMAP mask = nullptr;  // null without ILC_MASK
  COLORREF bk = CLR_NONE;
  // Image index for each overlay number, stored at number - 1; -1 means none.
  int overlay[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool masked() const { return mask != nullptr; }
};

// The mutex is recursive because ImageList_Duplicate calls ImageList_Destroy while it holds the
// lock. Each List is its own heap object, so a pointer from Find stays good when another list is
// added, until its own list is erased.
struct Table {
  std::recursive_mutex mu;
  std::unordered_map<std::uintptr_t, std::unique_ptr<List>> lists;
  std::uintptr_t next = 1;
};

// The table is never deleted, so it can still be used by calls made while static objects are being
// destroyed.
Table& T() {
  static auto* t = new Table;
  return *t;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The list of a handle, or null with ERROR_INVALID_HANDLE. The caller holds the lock.
List* Find(HIMAGELIST h) {
  auto it = T().lists.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == T().lists.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// A memory DC with one bitmap selected for its life.
struct MemDC {
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  // A null bitmap leaves a DC without the caller's pixels, as for the mask of an unmasked list. A
  // bitmap that cannot be selected, for instance because another DC holds it, leaves dc null.
  explicit MemDC(HBITMAP bm) : dc(CreateCompatibleDC(nullptr)) {
    if (dc && bm) {
      old = SelectObject(dc, bm);
      if (!old) {
        DeleteDC(dc);
        dc = nullptr;
      }
    }
  }
  ~MemDC() {
    if (!dc) return;
    // The bitmap must be out of the DC before anyone can delete it or select it elsewhere, so the
    // scope of a MemDC matters to the code after it.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  MemDC(const MemDC&) = delete;
  MemDC& operator=(const MemDC&) = delete;
};

// Mono to colour transfers give bit 0 the text colour and bit 1 the background colour: with
// black and white set, a mask reads as black (opaque) and white (transparent).
struct MaskColours {
  HDC dc;
  COLORREF text, bk;
  explicit MaskColours(HDC d) : dc(d), text(SetTextColor(d, RGB(0, 0, 0))), bk(SetBkColor(d, RGB(255, 255, 255))) {}
  ~MaskColours() {
    SetTextColor(dc, text);
    SetBkColor(dc, bk);
  }
  MaskColours(const MaskColours&) = delete;
  MaskColours& operator=(const MaskColours&) = delete;
};

// The top left pixel of slot i: with 16 by 16 images, slot 6 is in column 2 of row 1, at (32, 16).
POINT At(const List& l, int i) { return POINT{(i % kColumns) * l.cx, (i / kColumns) * l.cy}; }

// Room for `n` images: the bitmaps grow by whole rows, at least by the list's growth.
bool Reserve(List& l, int n) {
  if (n <= l.capacity) return true;
  // With capacity 4 and growth 1, a request for 5 gives cap 5, which the next line rounds up to 8,
  // two full rows.
  int cap = std::max(n, l.capacity + std::max(l.grow, 1));
  cap = (cap + kColumns - 1) / kColumns * kColumns;
  // The product is taken in 64 bits, and passing this test also keeps the bitmap height below
  // within an int.
  if (static_cast<long long>(cap) * l.cx * l.cy > kMaxPixels) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const int width = kColumns * l.cx, height = cap / kColumns * l.cy;
  HBITMAP image = CreateBitmap(width, height, 1, 32, nullptr);
  HBITMAP mask = (l.flags & ILC_MASK) ? CreateBitmap(width, height, 1, 1, nullptr) : nullptr;
  // Both new bitmaps must exist before the list is touched; on failure it keeps its old bitmaps,
  // capacity and images.
  if (!image || ((l.flags & ILC_MASK) && !mask)) {
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Taken from the old capacity, before it is overwritten. The width is the same in both bitmaps,
  // so one blit of this height carries over every slot in place.
  const int old_height = l.capacity / kColumns * l.cy;
  {
    MemDC to(image);
    PatBlt(to.dc, 0, 0, width, height, BLACKNESS);
    if (l.image && old_height) {
      MemDC from(l.image);
      BitBlt(to.dc, 0, 0, width, old_height, from.dc, 0, 0, SRCCOPY);
    }
  }
  if (mask) {
    MemDC to(mask);
    PatBlt(to.dc, 0, 0, width, height, BLACKNESS);
    if (l.mask && old_height) {
      MemDC from(l.mask);
      BitBlt(to.dc, 0, 0, width, old_height, from.dc, 0, 0, SRCCOPY);
    }
  }
  // The DCs above have gone out of scope, so the old bitmaps are no longer selected and can be
  // deleted.
  if (l.image) DeleteObject(l.image);
  if (l.mask) DeleteObject(l.mask);
  l.image = image;
  l.mask = mask;
  l.capacity = cap;
  return true;
}

// Transparent pixels (mask 1) of slot i become black.
void BlackenTransparent(List& l, int i) {
  if (!l.masked()) return;
  const POINT p = At(l, i);
  MemDC img(l.image), msk(l.mask);
  // The colours are set on the destination DC, which is the one that decides how mask bits turn
  // into colours.
  MaskColours c(img.dc);
  BitBlt(img.dc, p.x, p.y, l.cx, l.cy, msk.dc, p.x, p.y, 0x00220326);  // image AND NOT mask
}

// How a new image's transparency is given: a mask bitmap, a key colour, or none (opaque).
struct Transparency {
  HBITMAP mask = nullptr;
  COLORREF key = CLR_NONE;
};

// Slot i from the bitmap's pixels at (sx, 0).
bool Store(List& l, int i, HBITMAP bitmap, int sx, const Transparency& t) {
  MemDC src(bitmap);
  if (!src.dc) return false;
  const POINT p = At(l, i);
  {
    // This DC has its own block because BlackenTransparent selects the same image bitmap again
    // later.
    MemDC img(l.image);
    BitBlt(img.dc, p.x, p.y, l.cx, l.cy, src.dc, sx, 0, SRCCOPY);
  }
  // Without a mask any given mask or key colour is ignored and the pixels stay as copied.
  if (!l.masked()) return true;
  {
    MemDC msk(l.mask);
    if (t.mask) {
      MemDC m(t.mask);
      // The image pixels are already written by now, so a failure here leaves the slot half
      // replaced.
      if (!m.dc) return false;
      BitBlt(msk.dc, p.x, p.y, l.cx, l.cy, m.dc, sx, 0, SRCCOPY);
    } else if (t.key != CLR_NONE) {
      // Colour to monochrome: pixels of the source's background colour become 1.
      const COLORREF old = SetBkColor(src.dc, t.key);
      BitBlt(msk.dc, p.x, p.y, l.cx, l.cy, src.dc, sx, 0, SRCCOPY);
      SetBkColor(src.dc, old);
    } else {
      PatBlt(msk.dc, p.x, p.y, l.cx, l.cy, BLACKNESS);
    }
  }
  BlackenTransparent(l, i);
  return true;
}

// Bitmap width in pixels, or -1 for a null handle or one GetObjectW does not accept.
int WidthOf(HBITMAP b) {
  BITMAP bm{};
  return (b && GetObjectW(b, sizeof bm, &bm)) ? bm.bmWidth : -1;
}

// Cuts a bitmap into images of the list's width and appends them, returning the index of the first
// or -1.
int AddStrip(List& l, HBITMAP bitmap, const Transparency& t) {
  const int width = WidthOf(bitmap);
  if (width < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // A 50 pixel strip with cx 16 gives 3 images and its last 2 columns are dropped; a 10 pixel one
  // still gives 1.
  const int n = std::max(width / l.cx, 1);
  const int first = l.count;
  if (!Reserve(l, first + n)) return -1;
  for (int k = 0; k < n; ++k)
    if (!Store(l, first + k, bitmap, k * l.cx, t)) return -1;
  // Raised only when every piece is stored, so after a failure the pieces already written stay
  // outside the list.
  l.count = first + n;
  return first;
}

// Copies a cx by cy block between two bitmaps, or within one (a bitmap is selected into
// one DC at a time).
void CopyBlock(HBITMAP to, POINT b, HBITMAP from, POINT a, int cx, int cy) {
  MemDC d(to);
  if (to == from) {
    BitBlt(d.dc, b.x, b.y, cx, cy, d.dc, a.x, a.y, SRCCOPY);
    return;
  }
  MemDC s(from);
  BitBlt(d.dc, b.x, b.y, cx, cy, s.dc, a.x, a.y, SRCCOPY);
}

// Copies slot `from` of `src` to slot `to` of `dst` (bitmaps and mask).
void CopySlot(List& dst, int to, List& src, int from) {
  // The block size is taken from dst, so both lists must have the same image size; the callers
  // pass one list twice or a fresh duplicate.
  const POINT a = At(src, from), b = At(dst, to);
  CopyBlock(dst.image, b, src.image, a, dst.cx, dst.cy);
  if (!dst.masked()) return;
  if (src.masked()) {
    CopyBlock(dst.mask, b, src.mask, a, dst.cx, dst.cy);
  } else {
    // An image from an unmasked source is opaque, which is mask 0.
    MemDC d(dst.mask);
    PatBlt(d.dc, b.x, b.y, dst.cx, dst.cy, BLACKNESS);
  }
}

// Each channel is weighted in quarters: 200 and 100 with parts_b 1 give (200 * 3 + 100 * 1) / 4 =
// 175.
COLORREF Mix(COLORREF a, COLORREF b, int parts_b) {  // parts_b of 4 from b
  auto ch = [&](int shift) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<COLORREF>((x * (4 - parts_b) + y * parts_b) / 4) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

bool DrawImage(List& l, int i, HDC dst, int x, int y, int dx, int dy, COLORREF rgb_bk, COLORREF rgb_fg, UINT style) {
  // Zero or negative means the full size. A larger value is cut to the image size, so nothing is
  // stretched and the neighbouring slot is not read.
  const int w = dx > 0 ? std::min(dx, l.cx) : l.cx;
  const int h = dy > 0 ? std::min(dy, l.cy) : l.cy;
  const POINT p = At(l, i);
  MemDC img(l.image);
  MemDC msk(l.mask);
  if (style & ILD_MASK) {
    // An unmasked image counts as fully opaque, so its mask is drawn as solid black.
    if (!l.masked()) return PatBlt(dst, x, y, w, h, BLACKNESS) != FALSE;
    MaskColours c(dst);
    return BitBlt(dst, x, y, w, h, msk.dc, p.x, p.y, SRCCOPY) != FALSE;
  }
  // ILD_BLEND25/50 mix the foreground colour into the opaque pixels, on a copy.
  HDC source = img.dc;
  POINT sp = p;
  HBITMAP blended = nullptr;
  std::unique_ptr<MemDC> blend_dc;
  const int parts = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 1 : 0;
  const COLORREF fg = rgb_fg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : rgb_fg;
  // CLR_NONE as the foreground turns blending off. Otherwise the work goes to a copy, since
  // changing the list's own pixels would tint every later draw.
  if (parts && fg != CLR_NONE) {
    blended = CreateBitmap(w, h, 1, 32, nullptr);
    blend_dc = std::make_unique<MemDC>(blended);
    if (blend_dc->dc) {
      BitBlt(blend_dc->dc, 0, 0, w, h, img.dc, p.x, p.y, SRCCOPY);
      for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
          // Transparent pixels must stay black: the XOR at the end would otherwise put the blend
          // colour onto the ground.
          if (l.masked() && GetPixel(msk.dc, p.x + xx, p.y + yy) != RGB(0, 0, 0)) continue;
          SetPixel(blend_dc->dc, xx, yy, Mix(GetPixel(blend_dc->dc, xx, yy), fg, parts));
        }
      source = blend_dc->dc;
      // The copy holds just this image at its origin, while the mask is still read at p.
      sp = POINT{0, 0};
    }
  }
  // A list starts with CLR_NONE as its background, so by default a masked image leaves the ground
  // visible.
  const COLORREF bk = rgb_bk == CLR_DEFAULT ? l.bk : rgb_bk;
  bool ok;
  if (!l.masked() || (style & ILD_IMAGE)) {
    ok = BitBlt(dst, x, y, w, h, source, sp.x, sp.y, SRCCOPY) != FALSE;
  } else {
    if (!(style & ILD_TRANSPARENT) && bk != CLR_NONE) {
      HBRUSH b = CreateSolidBrush(bk);
      const RECT r{x, y, x + w, y + h};
      FillRect(dst, &r, b);
      DeleteObject(b);
    }
    {
      // The mask clears the ground to 0 under opaque pixels and keeps it elsewhere. The XOR then
      // gives 0 ^ pixel = pixel, and ground ^ 0 = ground.
      MaskColours c(dst);
      BitBlt(dst, x, y, w, h, msk.dc, p.x, p.y, SRCAND);
    }
    ok = BitBlt(dst, x, y, w, h, source, sp.x, sp.y, SRCINVERT) != FALSE;
  }
  // The DC has to go first, as it still has the blended bitmap selected.
  blend_dc.reset();
  if (blended) DeleteObject(blended);
  return ok;
}

// The image, then the overlay image the style names over it.
bool DrawLocked(List& l, int i, HDC dst, int x, int y, int dx, int dy, COLORREF rgb_bk, COLORREF rgb_fg, UINT style) {
  if (i < 0 || i >= l.count || !dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const bool ok = DrawImage(l, i, dst, x, y, dx, dy, rgb_bk, rgb_fg, style);
  // The overlay number sits in bits 8 to 11: a style with 0x0200 names overlay 2, kept in
  // overlay[1].
  const UINT ov = (style & ILD_OVERLAYMASK) >> 8;
  // The index is checked again because the count may have dropped since it was set. The overlay is
  // drawn transparent and without colours, so it neither erases the image nor takes its blend; its
  // result is not reported.
  if (ok && ov >= 1 && ov <= 15 && l.overlay[ov - 1] >= 0 && l.overlay[ov - 1] < l.count)
    DrawImage(l, l.overlay[ov - 1], dst, x, y, dx, dy, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  return ok;
}

// Enters an empty list without bitmaps; Reserve makes them when room is first needed. The caller
// holds the lock and has checked the size.
HIMAGELIST NewList(int cx, int cy, UINT flags, int grow) {
  auto l = std::make_unique<List>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = std::clamp(grow, 1, 1024);
  // Handles step by 16 and are never null: the first is 0x18, the next 0x28.
  const std::uintptr_t id = (T().next++ << 4) | 0x8;
  T().lists.emplace(id, std::move(l));
  return reinterpret_cast<HIMAGELIST>(id);
}

// Drops all images but keeps size, flags, background colour and overlay numbers. With capacity
// back at 0, the next Reserve starts afresh.
void FreeBitmaps(List& l) {
  if (l.image) DeleteObject(l.image);
  if (l.mask) DeleteObject(l.mask);
  l.image = l.mask = nullptr;
  l.capacity = l.count = 0;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide || cInitial < 0 || cGrow < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock l(T().mu);
  // The result of the first Reserve is not checked: if it fails, the handle is still returned with
  // capacity 0, and a later add tries again.
  HIMAGELIST h = NewList(cx, cy, flags, cGrow);
  // The first room is made at once when it is modest; a large initial count waits for images.
  if (cInitial > 0 && static_cast<long long>(cInitial) * cx * cy <= kMaxPixels / 16) Reserve(*Find(h), cInitial);
  return h;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  FreeBitmaps(*list);
  T().lists.erase(reinterpret_cast<std::uintptr_t>(himl));
  return TRUE;
}

// An unknown handle also gives 0; only the last error tells it from an empty list.
int ImageList_GetImageCount(HIMAGELIST himl) {
  Lock l(T().mu);
  List* list = Find(himl);
  return list ? list->count : 0;
}

// Shrinking only lowers the count and keeps the bitmaps; growing adds black opaque images.
BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  // An image has at least one pixel, so no larger count could fit, and the conversion to int below
  // stays in range.
  if (uNewCount > static_cast<UINT>(kMaxPixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int n = static_cast<int>(uNewCount);
  if (n > list->count) {
    if (!Reserve(*list, n)) return FALSE;
    // Selected after Reserve, which may replace both bitmaps. The new slots are cleared because
    // they can hold pixels of images removed earlier.
    MemDC img(list->image), msk(list->mask);
    for (int i = list->count; i < n; ++i) {
      const POINT p = At(*list, i);
      PatBlt(img.dc, p.x, p.y, list->cx, list->cy, BLACKNESS);
      if (msk.dc && list->masked()) PatBlt(msk.dc, p.x, p.y, list->cx, list->cy, BLACKNESS);
    }
  }
  list->count = n;
  return TRUE;
}

// A null mask makes the new images opaque. Several images can come from one strip, with the mask
// laid out like the image.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return -1;
  Transparency t;
  t.mask = hbmMask;
  return AddStrip(*list, hbmImage, t);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return -1;
  Transparency t;
  t.key = crMask;
  // CLR_DEFAULT takes the top left pixel as the key. The block ends before AddStrip, which must
  // select the same bitmap itself.
  if (crMask == CLR_DEFAULT) {
    MemDC src(hbmImage);
    t.key = src.dc ? GetPixel(src.dc, 0, 0) : CLR_NONE;
  }
  return AddStrip(*list, hbmImage, t);
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  // Unlike ImageList_ReplaceIcon, -1 does not append here. Only the bitmap's first image width is
  // used.
  if (i < 0 || i >= list->count || WidthOf(hbmImage) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Transparency t;
  t.mask = hbmMask;
  return Store(*list, i, hbmImage, 0, t);
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return -1;
  ICONINFO info{};
  // The index is tested before GetIconInfo, so a bad one returns without the two bitmaps that call
  // hands over.
  if (i < -1 || i >= list->count || !hicon || !GetIconInfo(hicon, &info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  BITMAP bm{};
  GetObjectW(info.hbmMask, sizeof bm, &bm);
  // An icon without a colour bitmap stacks its AND mask above its XOR mask in one mono bitmap: 32
  // by 64 is a 32 by 32 icon.
  const int icon_w = bm.bmWidth, icon_h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  const int at = i < 0 ? list->count : i;
  // Only an append needs room, and it must come before the list's bitmaps are selected below.
  bool ok = i >= 0 || Reserve(*list, at + 1);
  if (ok) {
    const POINT p = At(*list, at);
    MemDC img(list->image);
    MemDC and_mask(info.hbmMask);
    if (list->masked()) {
      MemDC msk(list->mask);
      StretchBlt(msk.dc, p.x, p.y, list->cx, list->cy, and_mask.dc, 0, 0, icon_w, icon_h, SRCCOPY);
      if (info.hbmColor) {
        MemDC colour(info.hbmColor);
        StretchBlt(img.dc, p.x, p.y, list->cx, list->cy, colour.dc, 0, 0, icon_w, icon_h, SRCCOPY);
      } else {
        // The lower half of the mono bitmap is the image: bit 0 becomes black and bit 1 white.
        MaskColours c(img.dc);
        StretchBlt(img.dc, p.x, p.y, list->cx, list->cy, and_mask.dc, 0, icon_h, icon_w, icon_h, SRCCOPY);
      }
    } else {
      // Without a mask the icon is drawn onto the list's background colour (black without one).
      HBRUSH b = CreateSolidBrush(list->bk == CLR_NONE ? RGB(0, 0, 0) : list->bk);
      const RECT r{p.x, p.y, p.x + list->cx, p.y + list->cy};
      FillRect(img.dc, &r, b);
      DeleteObject(b);
      DrawIconEx(img.dc, p.x, p.y, hicon, list->cx, list->cy, 0, nullptr, DI_NORMAL);
    }
    if (i < 0) list->count = at + 1;
  }
  // GetIconInfo made these copies for the caller, so they are deleted on success and on failure
  // alike.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return ok ? at : -1;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  // -1 empties the list; the handle stays valid and can be filled again.
  if (i == -1) {
    FreeBitmaps(*list);
    return TRUE;
  }
  if (i < 0 || i >= list->count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Later images move down one slot and their indexes drop by one: removing 1 of 4 copies 2 to 1,
  // then 3 to 2. Ascending order keeps each source unwritten until it is copied.
  for (int k = i; k + 1 < list->count; ++k) CopySlot(*list, k, *list, k + 1);
  --list->count;
  return TRUE;
}

// Masked images are not redrawn; the colour is looked up at draw time. In an unmasked list it is
// painted in when an icon is added, so icons already stored keep the old one.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return CLR_NONE;
  const COLORREF old = list->bk;
  list->bk = clrBk;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
  Lock l(T().mu);
  List* list = Find(himl);
  return list ? list->bk : CLR_NONE;
}

// Overlay numbers run from 1 to 15, and image -1 clears one.
BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  if (iOverlay < 1 || iOverlay > 15 || iImage < -1 || iImage >= list->count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  list->overlay[iOverlay - 1] = iImage;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk, COLORREF rgbFg,
                      UINT fStyle) {
  // Held for the whole draw, so no other thread can replace or free the bitmaps midway.
  Lock l(T().mu);
  List* list = Find(himl);
  return list && DrawLocked(*list, i, hdcDst, x, y, dx, dy, rgbBk, rgbFg, fStyle);
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  if (!cx || !cy) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every image is dropped, even when the size is unchanged, since slot positions depend on it.
  FreeBitmaps(*list);
  list->cx = cx;
  list->cy = cy;
  return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return FALSE;
  if (!pImageInfo || i < 0 || i >= list->count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const POINT p = At(*list, i);
  *pImageInfo = IMAGEINFO{list->image, list->mask, 0, 0, RECT{p.x, p.y, p.x + list->cx, p.y + list->cy}};
  // These are the list's own bitmaps, not copies: the caller must not delete them, and they are
  // gone once the list grows, is emptied or destroyed. The mask is null for an unmasked list.
  return TRUE;
}

// Builds a new icon that the caller owns; the flags argument is ignored.
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT) {
  Lock l(T().mu);
  List* list = Find(himl);
  if (!list) return nullptr;
  if (i < 0 || i >= list->count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP colour = CreateBitmap(list->cx, list->cy, 1, 32, nullptr);
  HBITMAP mask = CreateBitmap(list->cx, list->cy, 1, 1, nullptr);
  HICON icon = nullptr;
  if (colour && mask) {
    const POINT p = At(*list, i);
    {
      // The block releases both bitmaps before they are passed to CreateIconIndirect.
      MemDC to(colour), from(list->image);
      BitBlt(to.dc, 0, 0, list->cx, list->cy, from.dc, p.x, p.y, SRCCOPY);
    }
    {
      MemDC to(mask);
      if (list->masked()) {
        MemDC from(list->mask);
        BitBlt(to.dc, 0, 0, list->cx, list->cy, from.dc, p.x, p.y, SRCCOPY);
      } else {
        PatBlt(to.dc, 0, 0, list->cx, list->cy, BLACKNESS);
      }
    }
    ICONINFO info{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&info);
  }
  // CreateIconIndirect copies the bitmaps, so these are deleted whether or not an icon was made.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

// Makes a list from a bitmap strip whose height is the image height: 64 by 16 with cx 16 gives
// four 16 by 16 images. CLR_NONE as crMask gives a list without a mask.
HIMAGELIST ImageList_LoadImageW(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                                UINT uFlags) {
  if (uType != IMAGE_BITMAP || cx <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap =
      static_cast<HBITMAP>(LoadImageW(hi, lpbmp, IMAGE_BITMAP, 0, 0, uFlags & (LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  if (!bitmap) return nullptr;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  HIMAGELIST h = ImageList_Create(cx, bm.bmHeight, ILC_COLOR | (crMask != CLR_NONE ? ILC_MASK : 0u),
                                  std::max(bm.bmWidth / cx, 1), cGrow);
  if (h && (crMask != CLR_NONE ? ImageList_AddMasked(h, bitmap, crMask) : ImageList_Add(h, bitmap, nullptr)) < 0) {
    ImageList_Destroy(h);
    h = nullptr;
  }
  // The list has copied the pixels, so the loaded bitmap is deleted on either outcome.
  DeleteObject(bitmap);
  return h;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST himl) {
  Lock l(T().mu);
  List* src = Find(himl);
  if (!src) return nullptr;
  HIMAGELIST h = NewList(src->cx, src->cy, src->flags, src->grow);
  List* dst = Find(h);
  dst->bk = src->bk;
  std::copy(std::begin(src->overlay), std::end(src->overlay), std::begin(dst->overlay));
  // For an empty source this succeeds without making bitmaps, and the copy loop does nothing.
  if (!Reserve(*dst, src->count)) {
    ImageList_Destroy(h);
    return nullptr;
  }
  for (int i = 0; i < src->count; ++i) CopySlot(*dst, i, *src, i);
  dst->count = src->count;
  return h;
}

BOOL ImageList_Copy(HIMAGELIST himlDst, int iDst, HIMAGELIST himlSrc, int iSrc, UINT uFlags) {
  Lock l(T().mu);
  List* dst = Find(himlDst);
  List* src = dst ? Find(himlSrc) : nullptr;
  if (!dst || !src) return FALSE;
  // Source and destination must be the same list; copying between two lists is refused.
  if (dst != src || iDst < 0 || iDst >= dst->count || iSrc < 0 || iSrc >= src->count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (iDst == iSrc) return TRUE;
  if (uFlags & ILCF_SWAP) {
    // Through a spare slot past the images.
    if (!Reserve(*dst, dst->count + 1)) return FALSE;
    // With 5 images, swapping 1 and 3 copies 1 to 5, 3 to 1, then 5 to 3. The count is not raised,
    // so the spare slot stays outside the list.
    CopySlot(*dst, dst->count, *dst, iDst);
    CopySlot(*dst, iDst, *dst, iSrc);
    CopySlot(*dst, iSrc, *dst, dst->count);
  } else {
    CopySlot(*dst, iDst, *dst, iSrc);
  }
  return TRUE;
}
