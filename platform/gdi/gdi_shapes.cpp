// Lines, shapes, fills and frames.
#include <algorithm>
#include <cmath>
#include <functional>

#include "gdi_internal.h"

namespace plat::gdi {
namespace {

// Draws lines, outlined and filled shapes, flood fills, frames, edges and inversions into the
// bitmap a device context targets. Each entry point takes the lock, resolves the context, maps
// logical coordinates to target pixels and hands them to a few shared helpers that clip. Lines,
// polygons and shapes end in MixPixel and so obey the context's raster operation; rectangle fills,
// flood fills and inversion write to the bitmap directly and ignore it. MoveToEx and LineTo share
// the current position kept in the context.
bool Inside(const RECT& c, int x, int y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; }

// A pen marked dc_pen takes its colour from the context at drawing time, so one such pen can draw
// differently in each context.
COLORREF PenColor(DC& dc, const Pen& p) { return p.dc_pen ? dc.s.dc_pen : p.color; }

// Null stands both for a handle that is no pen and for a PS_NULL pen, so callers need a single
// test to skip the outline.
std::shared_ptr<Pen> CurrentPen(DC& dc) {
  auto p = Get<Pen>(dc.s.pen);
  return p && p->style != PS_NULL ? p : nullptr;
}
std::shared_ptr<Brush> CurrentBrush(DC& dc) {
  auto b = Get<Brush>(dc.s.brush);
  return b && BrushVisible(*b) ? b : nullptr;
}

// One pixel of a pen of width w centred on (x, y), device pixels.
void PenDot(DC& dc, Bitmap& b, const RECT& clip, int x, int y, int w, COLORREF c) {
  if (w <= 1) return PlotDevice(dc, b, clip, x, y, c);
  // Covers x - h up to x - h + w - 1: width 3 reaches one pixel to either side, while width 2
  // covers x - 1 and x, the extra pixel going left and up.
  const int h = w / 2;
  for (int yy = y - h; yy < y - h + w; ++yy)
    for (int xx = x - h; xx < x - h + w; ++xx) PlotDevice(dc, b, clip, xx, yy, c);
}

// A line in device pixels, the end point left out.
void DeviceLine(DC& dc, POINT a, POINT z, const Pen& pen) {
  auto b = dc.Target();
  if (!b) return;
  const RECT clip = dc.Clip();
  const COLORREF c = PenColor(dc, pen);
  int x = a.x, y = a.y;
  const int dx = std::abs(z.x - a.x), dy = -std::abs(z.y - a.y);
  const int sx = a.x < z.x ? 1 : -1, sy = a.y < z.y ? 1 : -1;
  // Bresenham's error term for all directions, with dy kept negative. From (0,0) to (3,1) it
  // starts at 3 - 1 = 2 and plots (0,0), (1,0) and (2,1), then stops on (3,1) without plotting it.
  int err = dx + dy;
  while (x != z.x || y != z.y) {
    PenDot(dc, *b, clip, x, y, pen.width, c);
    // Both tests must use the same doubled error taken before either step; a diagonal move takes
    // both branches.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

// Fills the pixels of a device-space box for which `in` holds with the brush; the pen draws
// those with a 4-neighbour outside.
void Shape(DC& dc, RECT box, const std::function<bool(int, int)>& in) {
  auto b = dc.Target();
  if (!b) return;
  const RECT clip = dc.Clip();
  auto pen = CurrentPen(dc);
  auto brush = CurrentBrush(dc);
  const COLORREF pc = pen ? PenColor(dc, *pen) : 0, bc = brush ? BrushColor(dc, *brush) : 0;
  // Tests against the full box, not the clip, so a shape cut by the clip gets no false outline
  // along the cut.
  auto inside = [&](int x, int y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom && in(x, y);
  };
  const int w = pen ? pen->width : 0;
  for (int y = std::max(box.top, clip.top); y < std::min(box.bottom, clip.bottom); ++y) {
    for (int x = std::max(box.left, clip.left); x < std::min(box.right, clip.right); ++x) {
      if (!inside(x, y)) continue;
      bool edge = false;
      if (pen) {
        // A pixel belongs to the outline if a step of 1 to w pixels left, right, up or down leaves
        // the shape, so a wide pen grows inward and stays within the box.
        for (int k = 1; k <= w && !edge; ++k)
          edge = !inside(x - k, y) || !inside(x + k, y) || !inside(x, y - k) || !inside(x, y + k);
      }
      // Each pixel is mixed once, by pen or brush, never both, which matters for raster operations
      // that depend on what is already there. Without a visible brush the interior is left alone.
      if (edge) {
        MixPixel(dc, *b, x, y, pc);
      } else if (brush) {
        MixPixel(dc, *b, x, y, bc);
      }
    }
  }
}

// Sorts the corners, so callers may pass them in any order. With a pen, 0 to 10 covers pixels 0 to
// 9; without one, 0 to 8.
RECT DeviceBox(DC& dc, int l, int t, int r, int bt) {
  const POINT a = dc.ToDevice(l, t), z = dc.ToDevice(r, bt);
  RECT box{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
  // Without a pen the shape is one pixel smaller to the right and below, as on the platform.
  if (!CurrentPen(dc)) box.right--, box.bottom--;
  return box;
}

HBRUSH BrushArg(HBRUSH hbr, std::shared_ptr<Brush>* out);

}  // namespace

bool BrushVisible(const Brush& b) { return b.style != BS_NULL; }
// A brush marked dc_brush reads its colour from the context when it is used, like PenColor for
// pens.
COLORREF BrushColor(DC& dc, const Brush& b) { return b.dc_brush ? dc.s.dc_brush : b.color; }

void PlotDevice(DC& dc, Bitmap& b, const RECT& clip, int x, int y, COLORREF c) {
  if (Inside(clip, x, y)) MixPixel(dc, b, x, y, c);
}

void FillDeviceRect(DC& dc, RECT r, COLORREF c) {
  auto b = dc.Target();
  if (!b) return;
  const RECT clip = dc.Clip();
  // Clipping comes first because the writes below do no bounds check of their own.
  r = {std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
       std::min(r.bottom, clip.bottom)};
  if (b->bpp == 32) {
    // COLORREF holds red in the low byte, the 32-bit pixel holds it in bits 16 to 23: 0x0000FF
    // becomes 0xFF0000. The top byte is written as zero.
    const uint32_t v = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (int y = r.top; y < r.bottom; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(b->Row(y));
      // When clipping leaves right below left, the max turns the range into an empty one;
      // std::fill needs an end that is not before its start.
      std::fill(row + r.left, row + std::max(r.left, r.right), v);
    }
    return;
  }
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) b->Set(x, y, c);
}

namespace {
HBRUSH BrushArg(HBRUSH hbr, std::shared_ptr<Brush>* out) {
  const auto v = reinterpret_cast<uintptr_t>(hbr);
  // FillRect and FrameRect accept a system colour index plus one in place of a brush handle, so
  // COLOR_WINDOW + 1, which is 6, selects index 5. The values 1 to 31 are therefore never looked
  // up as handles.
  if (v >= 1 && v <= 31) hbr = GetSysColorBrush(static_cast<int>(v - 1));
  *out = Get<Brush>(hbr);
  return hbr;
}
}  // namespace

}  // namespace plat::gdi

using namespace plat::gdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.cur;
  // Stored in logical units and mapped only when LineTo draws, so an origin changed in between
  // also shifts the start of the line.
  dc->s.cur = {x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (auto pen = CurrentPen(*dc)) DeviceLine(*dc, dc->ToDevice(dc->s.cur.x, dc->s.cur.y), dc->ToDevice(x, y), *pen);
  // The position advances even if no pen draws. As DeviceLine omits its end point, the next LineTo
  // plots the joint as its own first pixel.
  dc->s.cur = {x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (!pts || n < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Neighbouring segments share a point that only the later one plots as its start; the very last
  // point stays undrawn. The current position is neither used nor moved.
  if (auto pen = CurrentPen(*dc))
    for (int i = 1; i < n; ++i)
      DeviceLine(*dc, dc->ToDevice(pts[i - 1].x, pts[i - 1].y), dc->ToDevice(pts[i].x, pts[i].y), *pen);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (!pts || n < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<POINT> d(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) d[static_cast<size_t>(i)] = dc->ToDevice(pts[i].x, pts[i].y);
  auto b = dc->Target();
  if (!b) return TRUE;
  if (auto brush = CurrentBrush(*dc)) {  // even-odd fill at pixel centres
    const RECT clip = dc->Clip();
    const COLORREF c = BrushColor(*dc, *brush);
    int top = d[0].y, bottom = d[0].y;
    for (auto& p : d) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    for (int y = std::max(top, clip.top); y < std::min(bottom, clip.bottom); ++y) {
      const double cy = y + 0.5;
      std::vector<double> xs;
      for (size_t i = 0; i < d.size(); ++i) {
        const POINT a = d[i], z = d[(i + 1) % d.size()];
        // The scan line runs through pixel centres, so it never meets an integer vertex, and
        // horizontal edges fail the test, which keeps z.y - a.y from being zero.
        if ((a.y <= cy) != (z.y <= cy)) xs.push_back(a.x + (cy - a.y) * (z.x - a.x) / static_cast<double>(z.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        // A pixel is filled when its centre lies from the left crossing up to, but not including,
        // the right one. Crossings at 0 and 4 give x0 = 0 and x1 = 4, so pixels 0 to 3, and
        // polygons sharing an edge do not overlap.
        const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5)), x1 = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
        for (int x = std::max(x0, static_cast<int>(clip.left)); x < std::min(x1, static_cast<int>(clip.right)); ++x)
          MixPixel(*dc, *b, x, y, c);
      }
    }
  }
  // Drawn after the fill so the outline lies on top; the modulo joins the last point to the first.
  if (auto pen = CurrentPen(*dc))
    for (size_t i = 0; i < d.size(); ++i) DeviceLine(*dc, d[i], d[(i + 1) % d.size()], *pen);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  Shape(*dc, DeviceBox(*dc, left, top, right, bottom), [](int, int) { return true; });
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  const RECT box = DeviceBox(*dc, left, top, right, bottom);
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  // A box without width or height draws nothing but still succeeds; the radii are divisors below.
  if (rx <= 0 || ry <= 0) return TRUE;
  Shape(*dc, box, [&](int x, int y) {
    // Measures from the pixel's centre. In a 4 by 4 box at the origin, pixel (0,0) gives 0.5625 +
    // 0.5625 = 1.125 and stays out, while (1,0) gives 0.625 and is in.
    const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1.0;
  });
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  const RECT box = DeviceBox(*dc, left, top, right, bottom);
  // Width and height are those of the whole corner ellipse, hence the halving. Capping at half the
  // box keeps the lower bound of each clamp below from passing the upper.
  const double rx = std::min(std::abs(width) / 2.0, (box.right - box.left) / 2.0);
  const double ry = std::min(std::abs(height) / 2.0, (box.bottom - box.top) / 2.0);
  Shape(*dc, box, [&](int x, int y) {
    if (rx <= 0 || ry <= 0) return true;
    const double px = x + 0.5, py = y + 0.5;
    // Picks the nearest point of the inner rectangle spanned by the corner centres. Between the
    // corners px is its own nearest point, so u is 0 and only the corner areas are rounded.
    const double cx = std::clamp(px, box.left + rx, box.right - rx), cy = std::clamp(py, box.top + ry, box.bottom - ry);
    const double u = (px - cx) / rx, v = (py - cy) / ry;
    return u * u + v * v <= 1.0;
  });
  return TRUE;
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  auto b = dc->Target();
  auto brush = CurrentBrush(*dc);
  const POINT p = dc->ToDevice(x, y);
  const RECT clip = dc->Clip();
  if (!b || !brush || !Inside(clip, p.x, p.y)) return FALSE;
  color &= 0xFFFFFF;
  auto fills = [&](int xx, int yy) {
    const COLORREF c = b->Get(xx, yy);
    // FLOODFILLSURFACE spreads over pixels equal to the colour; other types spread until they meet
    // it as a border.
    return type == FLOODFILLSURFACE ? c == color : c != color;
  };
  if (!fills(p.x, p.y)) return FALSE;
  const COLORREF fill = BrushColor(*dc, *brush);
  const int w = clip.right - clip.left, h = clip.bottom - clip.top;
  // One flag per clip pixel. Colours alone can't end the search, since a freshly filled pixel may
  // still pass the test, for example when the brush has the colour being replaced.
  std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<POINT> stack{p};
  seen[static_cast<size_t>(p.y - clip.top) * w + (p.x - clip.left)] = 1;
  while (!stack.empty()) {
    const POINT q = stack.back();
    stack.pop_back();
    b->Set(q.x, q.y, fill);
    const POINT next[4] = {{q.x + 1, q.y}, {q.x - 1, q.y}, {q.x, q.y + 1}, {q.x, q.y - 1}};
    for (const POINT& n : next) {
      if (!Inside(clip, n.x, n.y)) continue;
      auto& s = seen[static_cast<size_t>(n.y - clip.top) * w + (n.x - clip.left)];
      if (s || !fills(n.x, n.y)) continue;
      // Marked when pushed rather than when popped, so no pixel enters the stack twice.
      s = 1;
      stack.push_back(n);
    }
  }
  return TRUE;
}

namespace {
// Unlike DeviceBox this keeps the corners in the order given, so the callers treat a reversed
// rectangle as empty.
RECT DeviceRect(DC& dc, const RECT& r) {
  const POINT a = dc.ToDevice(r.left, r.top), z = dc.ToDevice(r.right, r.bottom);
  return {a.x, a.y, z.x, z.y};
}
}  // namespace

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  std::shared_ptr<Brush> brush;
  BrushArg(hbr, &brush);
  if (!dc || !rc || !brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (BrushVisible(*brush)) FillDeviceRect(*dc, DeviceRect(*dc, *rc), BrushColor(*dc, *brush));
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  std::shared_ptr<Brush> brush;
  BrushArg(hbr, &brush);
  if (!dc || !rc || !brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const RECT r = DeviceRect(*dc, *rc);
  // Without this exit an empty rectangle would still get strips: with left and right both 5, the
  // left strip would cover column 5.
  if (r.left >= r.right || r.top >= r.bottom || !BrushVisible(*brush)) return 1;
  const COLORREF c = BrushColor(*dc, *brush);
  FillDeviceRect(*dc, {r.left, r.top, r.right, r.top + 1}, c);
  FillDeviceRect(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, c);
  FillDeviceRect(*dc, {r.left, r.top, r.left + 1, r.bottom}, c);
  FillDeviceRect(*dc, {r.right - 1, r.top, r.right, r.bottom}, c);
  return 1;
}

namespace {
void InvertDevice(DC& dc, int x, int y) {
  auto b = dc.Target();
  if (!b || !Inside(dc.Clip(), x, y)) return;
  // A device-dependent monochrome bitmap has its stored bit flipped; other bitmaps have the colour
  // complemented, so 0x0000FF becomes 0xFFFF00.
  if (b->Mono() && !b->dib) {
    b->SetBit(x, y, !b->Bit(x, y));
  } else {
    b->Set(x, y, b->Get(x, y) ^ 0xFFFFFF);
  }
}
}  // namespace

BOOL InvertRect(HDC hdc, const RECT* rc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !rc) return FALSE;
  const RECT r = DeviceRect(*dc, *rc);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) InvertDevice(*dc, x, y);
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !rc) return FALSE;
  const RECT r = DeviceRect(*dc, *rc);
  if (r.left >= r.right || r.top >= r.bottom) return TRUE;
  // Each frame pixel once, every other one along the frame.
  auto dot = [&](int x, int y) {
    // Counts from the rectangle's own corner, so the pattern moves with it: offsets (0,0), (2,0)
    // and (1,1) are inverted, (1,0) is not.
    if (((x - r.left) + (y - r.top)) % 2 == 0) InvertDevice(*dc, x, y);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // In a rectangle one pixel high the top and bottom rows coincide, and a second inversion would
    // erase the first. The column loop below skips the corners and checks the width for the same
    // reason.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc || !qrc) return FALSE;
  RECT r = DeviceRect(*dc, *qrc);
  // Draws one pixel-wide ring, then shrinks r on the flagged sides only, so the next ring nests
  // inside. Bottom and right come last and therefore own the corners they share with left and top.
  auto ring = [&](COLORREF tl, COLORREF br) {
    if (flags & BF_TOP) FillDeviceRect(*dc, {r.left, r.top, r.right, r.top + 1}, tl);
    if (flags & BF_LEFT) FillDeviceRect(*dc, {r.left, r.top, r.left + 1, r.bottom}, tl);
    if (flags & BF_BOTTOM) FillDeviceRect(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) FillDeviceRect(*dc, {r.right - 1, r.top, r.right, r.bottom}, br);
    if (flags & BF_TOP) r.top++;
    if (flags & BF_LEFT) r.left++;
    if (flags & BF_BOTTOM) r.bottom--;
    if (flags & BF_RIGHT) r.right--;
  };
  if (edge & BDR_RAISEDOUTER) ring(SysColor(COLOR_3DLIGHT), SysColor(COLOR_3DDKSHADOW));
  else if (edge & BDR_SUNKENOUTER) ring(SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
  if (edge & BDR_RAISEDINNER) ring(SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNSHADOW));
  else if (edge & BDR_SUNKENINNER) ring(SysColor(COLOR_3DDKSHADOW), SysColor(COLOR_3DLIGHT));
  // By now r is what the rings left over, so the fill cannot cover them.
  if (flags & BF_MIDDLE) FillDeviceRect(*dc, r, SysColor(COLOR_BTNFACE));
  if (flags & BF_ADJUST) {
    // ToDevice only shifts, so subtracting the image of (0,0) turns pixels back into logical
    // units. With EDGE_SUNKEN, BF_RECT and BF_ADJUST, {0,0,20,10} comes back as {2,2,18,8}.
    const POINT zero = dc->ToDevice(0, 0);
    *qrc = {r.left - zero.x, r.top - zero.y, r.right - zero.x, r.bottom - zero.y};
  }
  return TRUE;
}
