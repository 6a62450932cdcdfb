// Drawing objects and device contexts: the object table, stock objects, selection, deletion
// and the state of a device context (colours, modes, origins, clipping, saved states).
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "gdi_internal.h"
#include "plat/testing/machine.h"
#include "base/machine.h"
#include "plat/unicode.h"

namespace plat::gdi {
namespace {

// Keeps drawing objects and device contexts as shared objects in one table keyed by handle,
// guarded by one recursive lock. A typical public call takes Lock, resolves its handle with
// LookupObject or GetDC, and then reads or changes the object or the state inside the context.
// Pens, brushes, fonts and bitmaps carry a count of the selections that hold them; SelectObject,
// SaveDC, RestoreDC and DeleteDC adjust it, and DeleteObject refuses an object whose count is
// above zero. Stock objects are built on first request and outlast DeleteObject. The helpers ahead
// of the public calls take no lock, so their callers must hold it.
std::recursive_mutex g_mu;
// Erasing an entry drops only the table's reference; code that already looked the object up can
// finish using it.
std::map<uintptr_t, std::shared_ptr<Object>> g_objects;
// Only Insert advances this, by 16 each time, so the first handle is 0x60000010 and the handle of
// a deleted object is not given to the next one.
uintptr_t g_next = 0x60000000;
std::map<int, HGDIOBJ> g_stock;
// Shared by all new memory contexts. It is marked as stock, which exempts it from the rule that a
// bitmap is in one context at a time.
HGDIOBJ g_default_bitmap = nullptr;

HGDIOBJ MakeStock(int i);

// The copy writes just the characters of the name and checks no length, so face has to fit in
// lfFaceName.
std::shared_ptr<Font> FontOf(const char16_t* face, LONG height, LONG weight) {
  auto f = std::make_shared<Font>();
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = ANSI_CHARSET;
  std::u16string_view n(face);
  std::copy(n.begin(), n.end(), f->lf.lfFaceName);
  return f;
}

// Builds the object for one stock index and caches its handle in g_stock. An unknown index returns
// null before anything is inserted or cached.
HGDIOBJ MakeStock(int i) {
  std::shared_ptr<Object> o;
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = c;
    return b;
  };
  auto pen = [](UINT style, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = c;
    return p;
  };
  switch (i) {
    case WHITE_BRUSH: o = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: o = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: o = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: o = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: o = brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: o = brush(BS_NULL, 0); break;
    case WHITE_PEN: o = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: o = pen(PS_SOLID, 0); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    // One object serves all contexts. The flag marks it, while the colour set through
    // SetDCBrushColor lives in each context's own state.
    case DC_BRUSH: {
      auto b = brush(BS_SOLID, 0);
      b->dc_brush = true;
      o = b;
      break;
    }
    case DC_PEN: {
      auto p = pen(PS_SOLID, 0);
      p->dc_pen = true;
      o = p;
      break;
    }
    // These indices share a description but not an object: the cache is per index, so each gets
    // its own handle.
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: o = FontOf(u"DejaVu Sans Mono", -13, FW_NORMAL); break;
    case SYSTEM_FONT: o = FontOf(u"System", 16, FW_BOLD); break;
    case ANSI_VAR_FONT:
    case DEVICE_DEFAULT_FONT:
    case DEFAULT_GUI_FONT: o = FontOf(u"MS Shell Dlg", -11, FW_NORMAL); break;
    default: return nullptr;
  }
  // The mark makes DeleteObject report success without erasing the object, which keeps the handle
  // cached in g_stock valid.
  o->stock = true;
  HGDIOBJ h = Insert(o);
  g_stock[i] = h;
  return h;
}

HGDIOBJ Stock(int i) {
  auto it = g_stock.find(i);
  return it != g_stock.end() ? it->second : MakeStock(i);
}

HGDIOBJ DefaultBitmap() {
  if (!g_default_bitmap) {
    auto b = NewBitmap(1, 1, 1, false, false);
    b->stock = true;
    b->SetBit(0, 0, false);
    g_default_bitmap = Insert(b);
  }
  return g_default_bitmap;
}

// Adds by to the selection count, +1 to hold and -1 to let go. A handle that is not in the table
// is skipped quietly. Bitmaps are counted where they are selected, not through here.
void Retain(HGDIOBJ h, int by) {
  if (auto o = LookupObject(h)) o->selected += by;
}

// Gives up the three counts that one state holds. The handles stay in the state, so the caller
// must overwrite or discard it afterwards, or the counts would be dropped twice.
void ReleaseState(DC& dc) {
  Retain(dc.s.pen, -1);
  Retain(dc.s.brush, -1);
  Retain(dc.s.font, -1);
}

// The context starts with stock objects already counted, so that the first SelectObject can
// release them like any others. It has no handle until the caller passes it to Insert.
std::shared_ptr<DC> NewDC(bool memory, bool display) {
  auto dc = std::make_shared<DC>();
  dc->memory = memory;
  dc->display = display;
  if (memory) dc->type = OBJ_MEMDC;
  dc->s.pen = Stock(BLACK_PEN);
  dc->s.brush = Stock(WHITE_BRUSH);
  dc->s.font = Stock(SYSTEM_FONT);
  Retain(dc->s.pen, 1);
  Retain(dc->s.brush, 1);
  Retain(dc->s.font, 1);
  return dc;
}

// Disjoint input gives crossed edges, which collapse to zeros: {0, 0, 10, 10} with {20, 0, 30, 10}
// would give left 20 and right 10, and returns {0, 0, 0, 0}.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
  return r;
}
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

int Kind(const RECT& r) { return Empty(r) ? NULLREGION : SIMPLEREGION; }

}  // namespace

// The mutex is recursive because public calls use one another while holding it, as CreateBitmapDC
// does with SelectObject.
std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(g_mu); }

// Returns null for an unknown handle and sets no error; that is left to the caller.
std::shared_ptr<Object> LookupObject(HGDIOBJ h) {
  auto it = g_objects.find(reinterpret_cast<uintptr_t>(h));
  return it == g_objects.end() ? nullptr : it->second;
}

// Stores the new handle in the object as well as in the table. The caller must hold the lock,
// since both g_next and the table change.
HGDIOBJ Insert(std::shared_ptr<Object> o) {
  g_next += 16;
  auto h = reinterpret_cast<HGDIOBJ>(g_next);
  o->handle = h;
  g_objects[g_next] = std::move(o);
  return h;
}

// Sets the last error itself, so callers that get null can simply return their own failure value.
std::shared_ptr<DC> GetDC(HDC h) {
  auto dc = Get<DC>(h);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// A surface context draws on its surface and a memory context on its selected bitmap. A display
// context has neither, and null tells the drawing code that there are no pixels to touch.
std::shared_ptr<Bitmap> DC::Target() {
  if (surface) return Get<Bitmap>(surface);
  if (memory) return Get<Bitmap>(bitmap);
  return nullptr;
}

// Works in device pixels and starts from the bitmap's bounds, so pixels inside the result exist in
// the target. For a 100 by 50 bitmap with base_clip {10, 10, 60, 200} and no s.clip, the result is
// {10, 10, 60, 50}.
RECT DC::Clip() {
  auto b = Target();
  if (!b) return {0, 0, 0, 0};
  RECT r{0, 0, b->width, b->height};
  if (base_clip) r = Intersect(r, *base_clip);
  if (s.clip) r = Intersect(r, *s.clip);
  return r;
}

// The default bitmap is monochrome, so CreateCompatibleBitmap on an untouched memory context
// yields a monochrome bitmap.
HDC NewMemoryDC() {
  auto dc = NewDC(true, false);
  dc->bitmap = DefaultBitmap();
  return static_cast<HDC>(Insert(dc));
}

}  // namespace plat::gdi

using namespace plat::gdi;

HDC CreateCompatibleDC(HDC hdc) {
  auto l = Lock();
  // Null is accepted; a handle that is given must name a context, and GetDC has set the error if
  // it does not.
  if (hdc && !GetDC(hdc)) return nullptr;
  return NewMemoryDC();
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* pdm) {
  auto l = Lock();
  // The device name counts only when driver is null; a driver name other than DISPLAY fails
  // whatever device says.
  const std::u16string_view name = driver ? std::u16string_view(driver) : (device ? std::u16string_view(device) : u"");
  if (!plat::EqualsNoCase(name, u"DISPLAY")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // SetDisplayAvailable writes this setting. Only the creation of a display context looks at it
  // here, so contexts that exist already are unaffected.
  if (plat::MachineSettingNumber("DisplayAvailable", 1) == 0) {
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  return static_cast<HDC>(Insert(NewDC(false, true)));
}

BOOL DeleteDC(HDC hdc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  ReleaseState(*dc);
  // SaveDC took a separate count for each saved state, so each must be released too, or its
  // objects could not be deleted later. The temporary context only carries the state to
  // ReleaseState.
  for (auto& saved : dc->saved) {
    DC tmp;
    tmp.s = saved;
    ReleaseState(tmp);
  }
  // Matches the count that CreateSurfaceDC took on its target.
  if (auto t = Get<Bitmap>(dc->surface)) t->selected--;
  if (dc->memory) {
    if (auto b = Get<Bitmap>(dc->bitmap)) {
      b->selected--;
      // Clearing the owner lets the bitmap be selected into another context.
      if (b->selected_in == hdc) b->selected_in = nullptr;
    }
  }
  g_objects.erase(reinterpret_cast<uintptr_t>(hdc));
  return TRUE;
}

HGDIOBJ GetStockObject(int i) {
  auto l = Lock();
  return Stock(i);
}

// The return value depends on the type: pens, brushes, fonts and bitmaps give back the handle they
// replace, while a region gives the kind of the resulting clip cast to a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  auto o = LookupObject(h);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case OBJ_PEN: slot = &dc->s.pen; break;
    case OBJ_BRUSH: slot = &dc->s.brush; break;
    case OBJ_FONT: slot = &dc->s.font; break;
    case OBJ_REGION: {
      auto r = std::static_pointer_cast<Region>(o);
      // The rectangle is copied, so later changes to the region do not reach the context. Region
      // coordinates count from the context's corner: with origin (100, 50), {0, 0, 20, 20} becomes
      // {100, 50, 120, 70}.
      RECT c = r->rect;
      c.left += dc->origin.x, c.right += dc->origin.x, c.top += dc->origin.y, c.bottom += dc->origin.y;
      dc->s.clip = c;
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(Kind(dc->Clip())));
    }
    case OBJ_BITMAP: {
      if (!dc->memory) return nullptr;
      auto b = std::static_pointer_cast<Bitmap>(o);
      // This has to come before the ownership test below, which would refuse a bitmap that is
      // already selected in this very context.
      if (dc->bitmap == h) return h;
      if (!b->stock && b->selected_in) return nullptr;  // a bitmap lives in one context at a time
      HGDIOBJ prev = dc->bitmap;
      if (auto pb = Get<Bitmap>(prev)) {
        pb->selected--;
        if (pb->selected_in == hdc) pb->selected_in = nullptr;
      }
      b->selected++;
      if (!b->stock) b->selected_in = hdc;
      dc->bitmap = h;
      // A clip set while the previous bitmap was selected does not carry over to the new one.
      dc->s.clip.reset();
      return prev;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  HGDIOBJ prev = *slot;
  // Selecting the object that is already current takes one count off here and puts it back below,
  // so the total is unchanged.
  Retain(prev, -1);
  *slot = h;
  o->selected++;
  return prev;
}

// Contexts are refused here because they hold counts on other objects that only DeleteDC gives
// back.
BOOL DeleteObject(HGDIOBJ h) {
  auto l = Lock();
  auto o = LookupObject(h);
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;
  // Still selected in a context or held by a saved state: the object stays, and no error code is
  // set.
  if (o->selected > 0) return FALSE;
  g_objects.erase(reinterpret_cast<uintptr_t>(h));
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
  auto l = Lock();
  auto o = LookupObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return o->type;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    // For a surface context this is the bitmap it draws on; for a display context it is whatever
    // empty handle surface holds.
    case OBJ_BITMAP: return dc->memory ? dc->bitmap : dc->surface;
    default: return nullptr;
  }
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  auto l = Lock();
  auto o = LookupObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // With a null buffer it reports the size needed and copies nothing. Otherwise it copies at most
  // c bytes, so a short buffer gets the front of the structure, and a c of zero or less gives 0.
  auto give = [&](const void* data, int size) {
    if (!pv) return size;
    const int n = std::min(c, size);
    if (n <= 0) return 0;
    std::memcpy(pv, data, static_cast<size_t>(n));
    return n;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto p = std::static_pointer_cast<Pen>(o);
      LOGPEN lp{p->style, {p->width, 0}, p->color};
      return give(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      auto b = std::static_pointer_cast<Brush>(o);
      LOGBRUSH lb{b->style, b->color, 0};
      return give(&lb, sizeof lb);
    }
    case OBJ_FONT: return give(&std::static_pointer_cast<Font>(o)->lf, sizeof(LOGFONTW));
    case OBJ_BITMAP: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      // Bitmaps that are not DIBs report rows padded to 16 bits, although storage pads to 32. A
      // monochrome row of 10 pixels reports (10 + 15) / 16 * 2 = 2 bytes but occupies 4.
      ds.dsBm.bmWidthBytes = b->dib ? b->stride : ((b->width * b->bpp + 15) / 16) * 2;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
      ds.dsBm.bmBits = b->dib ? b->own.data() : nullptr;
      if (b->dib) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // A negative height is how a DIB header says that its first row is the top one.
        ds.dsBmih.biHeight = b->bottom_up ? b->height : -b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->stride * b->height);
        ds.dsBmih.biClrUsed = static_cast<DWORD>(b->palette.size());
      }
      // A DIB gives the long structure only if the buffer can hold all of it, or if just the size
      // is asked for. A smaller buffer gets the plain BITMAP part.
      if (b->dib && (c >= static_cast<int>(sizeof(DIBSECTION)) || !pv)) return give(&ds, sizeof ds);
      return give(&ds.dsBm, sizeof(BITMAP));
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto l = Lock();
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = static_cast<UINT>(style);
  // Widths of zero or less become one pixel.
  p->width = std::max(1, width);
  // The high byte of a COLORREF is not part of the colour, and dropping it keeps later comparisons
  // between colours exact.
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Insert(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x part of the width is used.
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto l = Lock();
  auto b = std::make_shared<Brush>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  auto l = Lock();
  if (!lb || (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = lb->lbStyle;
  b->color = lb->lbColor & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(b));
}

// Returns the colour it replaces. The value is part of the context's state, so SaveDC and
// RestoreDC cover it.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->s.dc_brush, color & 0xFFFFFF);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->s.dc_pen, color & 0xFFFFFF);
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto l = Lock();
  auto r = std::make_shared<Region>();
  // The corners may come in any order: (30, 5) and (10, 20) give {10, 5, 30, 20}. A rectangle
  // without area is then stored as zeros.
  r->rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  if (Empty(r->rect)) r->rect = {0, 0, 0, 0};
  return static_cast<HRGN>(Insert(r));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// Changes the region in place. Contexts that selected it earlier keep their clip, because they
// hold a copy of the rectangle.
BOOL SetRectRgn(HRGN h, int left, int top, int right, int bottom) {
  auto l = Lock();
  auto r = Get<Region>(h);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  r->rect = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (Empty(r->rect)) r->rect = {0, 0, 0, 0};
  return TRUE;
}

int GetRgnBox(HRGN h, LPRECT rc) {
  auto l = Lock();
  auto r = Get<Region>(h);
  if (!r || !rc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  *rc = r->rect;
  return Kind(r->rect);
}

// Returns the number of the saved state, counted from 1, which RestoreDC accepts. The selected
// bitmap and the origin lie outside the saved state and are not covered.
int SaveDC(HDC hdc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  // The live state and the saved copy now both name these objects, so each needs a count of its
  // own.
  Retain(dc->s.pen, 1);
  Retain(dc->s.brush, 1);
  Retain(dc->s.font, 1);
  return static_cast<int>(dc->saved.size());
}

// n > 0: back to the state that SaveDC numbered n; n < 0: |n| states back.
BOOL RestoreDC(HDC hdc, int n) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // With three saved states, -1 gives 3 + -1 + 1 = 3, the newest, and -3 gives 1, the oldest. -4
  // gives 0 and is rejected below.
  const int target = n > 0 ? n : count + n + 1;
  if (n == 0 || target < 1 || target > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The live state's counts go first. The restored state brings along the counts taken by SaveDC,
  // so nothing is added for it.
  ReleaseState(*dc);
  dc->s = dc->saved[static_cast<size_t>(target - 1)];
  // States saved after the target are thrown away, and their counts must go with them.
  for (int i = target; i < count; ++i) {
    DC tmp;
    tmp.s = dc->saved[static_cast<size_t>(i)];
    ReleaseState(tmp);
  }
  // The target is removed as well, because its counts now belong to the live state. After
  // restoring state 2, the next SaveDC returns 2 again.
  dc->saved.resize(static_cast<size_t>(target - 1));
  // Objects deleted meanwhile cannot have been: saved states keep theirs selected.
  return TRUE;
}

// Defines a getter for one field of the state; bad is what it returns for an invalid handle, after
// GetDC has set the error.
#define DC_FIELD(ret, name, field, bad) \
  ret name(HDC hdc) {                   \
    auto l = Lock();                    \
    auto dc = GetDC(hdc);               \
    return dc ? dc->s.field : (bad);    \
  }
DC_FIELD(int, GetBkMode, bk_mode, 0)
DC_FIELD(COLORREF, GetBkColor, bk, CLR_INVALID)
DC_FIELD(COLORREF, GetTextColor, text, CLR_INVALID)
DC_FIELD(UINT, GetTextAlign, align, GDI_ERROR)

int SetBkMode(HDC hdc, int mode) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->s.bk_mode, mode);
}

int SetStretchBltMode(HDC hdc, int mode) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  // The range test relies on the stretch modes being consecutive numbers.
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->s.stretch_mode, mode);
}

int GetStretchBltMode(HDC hdc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  return dc ? dc->s.stretch_mode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->s.bk, color & 0xFFFFFF);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->s.text, color & 0xFFFFFF);
}

UINT SetTextAlign(HDC hdc, UINT align) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return GDI_ERROR;
  return std::exchange(dc->s.align, align);
}

// MM_TEXT is the only mode, so one logical unit is one pixel and the conversions below need
// offsets but no scaling.
int SetMapMode(HDC hdc, int mode) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (mode != MM_TEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return MM_TEXT;
}

int GetMapMode(HDC hdc) {
  auto l = Lock();
  return GetDC(hdc) ? MM_TEXT : 0;
}

namespace {
// Shared body of the origin setters; field picks the viewport or the window origin. The old value
// is handed out before the change, and offset adds to it instead of replacing it.
BOOL SetOrg(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old, bool offset) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->s.*field;
  if (old) *old = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = {x, y};
  }
  return TRUE;
}
}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetOrg(hdc, &DcState::vp, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetOrg(hdc, &DcState::vp, x, y, old, true); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetOrg(hdc, &DcState::win, x, y, old, false); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !p) return FALSE;
  *p = dc->s.vp;
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !p) return FALSE;
  *p = dc->s.win;
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !p) return FALSE;
  *p = dc->s.cur;
  return TRUE;
}

// Device units of these calls are those of the context: (0, 0) is its own corner.
BOOL LPtoDP(HDC hdc, LPPOINT pts, int c) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || (!pts && c > 0)) return FALSE;
  // With win (10, 0) and vp (5, 5), the point (30, 20) becomes (25, 25). The context's origin is
  // deliberately absent from the sum.
  for (int i = 0; i < c; ++i) pts[i] = {pts[i].x - dc->s.win.x + dc->s.vp.x, pts[i].y - dc->s.win.y + dc->s.vp.y};
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT pts, int c) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || (!pts && c > 0)) return FALSE;
  // The exact inverse of LPtoDP: (25, 25) goes back to (30, 20) with the same origins.
  for (int i = 0; i < c; ++i) pts[i] = {pts[i].x + dc->s.win.x - dc->s.vp.x, pts[i].y + dc->s.win.y - dc->s.vp.y};
  return TRUE;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return RGN_ERROR;
  const POINT a = dc->ToDevice(left, top), b = dc->ToDevice(right, bottom);
  // Sorted again after conversion, so the caller may pass the corners in either order.
  RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // Without a clip the new rectangle is cut against very wide bounds, which leaves ordinary
  // coordinates unchanged.
  RECT cur = dc->s.clip ? *dc->s.clip : RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  dc->s.clip = Intersect(cur, r);
  // The answer describes the effective clip, including the target's bounds, so a rectangle beside
  // the bitmap gives NULLREGION.
  return Kind(dc->Clip());
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return RGN_ERROR;
  if (!rgn) {
    // Removes only the clip the caller set; base_clip still limits drawing.
    dc->s.clip.reset();
    return SIMPLEREGION;
  }
  auto r = Get<Region>(rgn);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  RECT c = r->rect;
  OffsetRect(&c, dc->origin.x, dc->origin.y);
  dc->s.clip = c;
  return Kind(dc->Clip());
}

int GetClipBox(HDC hdc, LPRECT rc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !rc) return RGN_ERROR;
  RECT c = dc->Clip();
  // A display context has no target, so Clip would be empty; the whole screen is reported instead.
  if (dc->display) c = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Turns device pixels back into logical ones. If logical (0, 0) lies at device (100, 50), the
  // clip {100, 50, 300, 200} is reported as {0, 0, 200, 150}.
  const POINT zero = dc->ToDevice(0, 0);
  *rc = {c.left - zero.x, c.top - zero.y, c.right - zero.x, c.bottom - zero.y};
  return Kind(c);
}

// Drawing calls write straight into the bitmap, so there is no batch to send.
BOOL GdiFlush() { return TRUE; }

// ----------------------------------------------------------------------- layer calls

namespace plat {

// The caller ends up with two handles to free, and the context must go first: while the bitmap is
// selected, DeleteObject refuses it.
HDC CreateBitmapDC(int width, int height, HBITMAP* bitmap) {
  auto l = Lock();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = NewBitmap(width, height, 32, false, false);
  // New storage is zeroed, which would be black. This makes it white, with the unused fourth byte
  // left at zero.
  for (int y = 0; y < height; ++y) std::fill_n(reinterpret_cast<uint32_t*>(b->Row(y)), width, 0xFFFFFFu);
  HBITMAP hb = static_cast<HBITMAP>(Insert(b));
  HDC dc = NewMemoryDC();
  SelectObject(dc, hb);
  if (bitmap) *bitmap = hb;
  return dc;
}

// Makes a context that draws into part of an existing bitmap: origin places its corner, and clip,
// in the bitmap's pixels, bounds all drawing. It is not a memory context, so SelectObject will not
// swap the bitmap.
HDC CreateSurfaceDC(HBITMAP target, POINT origin, const RECT& clip) {
  auto l = Lock();
  auto b = Get<Bitmap>(target);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto dc = NewDC(false, false);
  b->selected++;  // the target outlives the context
  dc->surface = target;
  dc->origin = origin;
  dc->base_clip = clip;
  return static_cast<HDC>(Insert(dc));
}

void SetDisplayAvailable(bool available) { SetMachineSetting("DisplayAvailable", available ? u"1" : u"0"); }

}  // namespace plat
