// Surfaces of top-level windows and the paint hooks that hand out DCs into them; rendering a
// window tree into a picture.
#include "plat/testing/render.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/machine.h"
#include "gdi/drawing.h"
#include "menu_internal.h"
#include "menu_render.h"
#include "winsys/paint_hooks.h"
#include "winsys/scrollbar.h"
#include "winsys/winsys.h"
#include "win_internal.h"
#include "win/errhandlingapi.h"

namespace plat {
namespace {

// Gives each top-level window a bitmap to draw on and renders a window tree into a picture from
// it. The paint hooks create DCs that are shifted and clipped to a window's place on its top-level
// window's bitmap, and they remember those DCs so that release can recognise them. RenderWindow
// has the whole tree paint itself through these hooks, then cuts the wanted window out of the
// bitmap. InstallRenderHooks must have run before windows ask for DCs.
struct Surface {
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
};

// Guards Surfaces() and GivenDCs(), which are reached from the hooks on whichever thread calls
// them.
std::mutex g_mu;
// Allocated once and not destroyed at exit, so a window that goes away during shutdown still finds
// the table.
std::unordered_map<HWND, Surface>& Surfaces() {
  static auto* m = new std::unordered_map<HWND, Surface>;
  return *m;
}
std::unordered_set<HDC>& GivenDCs() {
  static auto* s = new std::unordered_set<HDC>;
  return *s;
}

HWND TopOf(HWND h) {
  HWND top = GetAncestor(h, GA_ROOT);
  return top ? top : h;
}

// The surface of a top-level window, made (white) or remade when the window's size changed.
HBITMAP SurfaceOf(HWND top) {
  RECT r;
  if (!GetWindowRect(top, &r)) return nullptr;
  // An empty window still gets a 1 by 1 bitmap.
  const int w = std::max<int>(r.right - r.left, 1), h = std::max<int>(r.bottom - r.top, 1);
  std::lock_guard<std::mutex> l(g_mu);
  Surface& s = Surfaces()[top];
  // An unchanged size keeps the bitmap and what was drawn on it; a new size discards both.
  if (s.bitmap && s.width == w && s.height == h) return s.bitmap;
  if (s.bitmap) DeleteObject(s.bitmap);
  HBITMAP b = nullptr;
  HDC dc = CreateBitmapDC(w, h, &b);
  // The DC is needed only to make the bitmap, which outlives it. If creation failed, the stored
  // null makes the next call try again.
  if (dc) DeleteDC(dc);
  s = Surface{b, w, h};
  return b;
}

// Where a window's area starts on its top-level window's surface, and the part of the
// surface it may draw on: its own rectangle inside every ancestor's client area.
bool Placement(HWND hwnd, bool window_dc, POINT* origin, RECT* visible) {
  HWND top = TopOf(hwnd);
  RECT top_rect, area;
  if (!GetWindowRect(top, &top_rect)) return false;
  if (window_dc) {
    if (!GetWindowRect(hwnd, &area)) return false;
  } else {
    RECT c;
    if (!GetClientRect(hwnd, &c)) return false;
    // The client origin is mapped to the screen so that both kinds of area are in screen
    // coordinates before the top-level window's corner is subtracted. With that window at (100,50)
    // and a child's client area at (114,80), the origin becomes (14,30).
    POINT p{0, 0};
    ClientToScreen(hwnd, &p);
    area = RECT{p.x, p.y, p.x + c.right, p.y + c.bottom};
  }
  *origin = POINT{area.left - top_rect.left, area.top - top_rect.top};
  RECT v = area;
  // For the top-level window itself the loop does not run, so its window DC reaches the frame as
  // well as the client area.
  for (HWND a = hwnd; a && a != top;) {
    HWND parent = GetAncestor(a, GA_PARENT);
    if (!parent) break;
    RECT pc;
    GetClientRect(parent, &pc);
    POINT p{0, 0};
    ClientToScreen(parent, &p);
    RECT ps{p.x, p.y, p.x + pc.right, p.y + pc.bottom};
    IntersectRect(&v, &v, &ps);
    a = parent;
  }
  OffsetRect(&v, -top_rect.left, -top_rect.top);
  *visible = v;
  return true;
}

// The screen: a surface of its own that the DCs of no window (GetDC(NULL)) draw on. Windows
// are not composed onto it, so it holds only what was drawn there; white at first.
HBITMAP ScreenSurface() {
  // Made on first use and kept for the life of the process. A failed creation is kept too, as
  // null.
  static HBITMAP screen = [] {
    HBITMAP b = nullptr;
    HDC dc = CreateBitmapDC(kScreenWidth, kScreenHeight, &b);
    if (dc) DeleteDC(dc);
    return b;
  }();
  return screen;
}

// Records the DC so that HookReleaseDC can tell it from DCs made elsewhere. A null DC passes
// through unrecorded.
HDC GiveDC(HDC dc) {
  if (dc) {
    std::lock_guard<std::mutex> l(g_mu);
    GivenDCs().insert(dc);
  }
  return dc;
}

HDC HookGetDC(HWND hwnd, bool window_dc, const RECT& clip) {
  if (!hwnd) {
    // Without a display (machine setting "DisplayAvailable" 0) there is no screen either.
    HBITMAP screen = MachineSettingNumber("DisplayAvailable", 1) != 0 ? ScreenSurface() : nullptr;
    RECT visible{0, 0, kScreenWidth, kScreenHeight};
    IntersectRect(&visible, &visible, &clip);
    return screen ? GiveDC(CreateSurfaceDC(screen, POINT{0, 0}, visible)) : nullptr;
  }
  HBITMAP target = SurfaceOf(TopOf(hwnd));
  POINT origin;
  RECT visible;
  if (!target || !Placement(hwnd, window_dc, &origin, &visible)) return nullptr;
  RECT asked = clip;
  // The clip arrives in the window's own coordinates and is moved onto the surface before the two
  // are intersected: with origin (14,30), a clip of (0,0)-(50,20) becomes (14,30)-(64,50).
  OffsetRect(&asked, origin.x, origin.y);
  IntersectRect(&visible, &visible, &asked);
  return GiveDC(CreateSurfaceDC(target, origin, visible));
}

bool HookReleaseDC(HWND, HDC dc) {
  {
    std::lock_guard<std::mutex> l(g_mu);
    // An unknown DC, or one already released, is refused, so each DC is deleted here once at most.
    if (!GivenDCs().erase(dc)) return false;
  }
  DeleteDC(dc);
  return true;
}

void HookDestroyed(HWND hwnd) {
  HBITMAP b = nullptr;
  {
    std::lock_guard<std::mutex> l(g_mu);
    // Child windows have no entry of their own and end here. Removing the entry also keeps a later
    // window with the same handle value from inheriting the old picture.
    auto it = Surfaces().find(hwnd);
    if (it == Surfaces().end()) return;
    b = it->second.bitmap;
    Surfaces().erase(it);
  }
  if (b) DeleteObject(b);
}

// The template id catches dialogs that use a window class of their own.
bool IsDialogWindow(HWND h) { return WindowClassName(h) == u"#32770" || DialogTemplateId(h) != 0; }

// One bar of a window's own (WS_HSCROLL / WS_VSCROLL) in its non-client area.
void DrawOwnBar(HDC dc, const RECT& r, HWND h, int bar) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  const bool vert = bar == SB_VERT;
  const int length = vert ? r.bottom - r.top : r.right - r.left;
  // Capped at half the length so that the two arrows of a very short bar do not overlap.
  const int arrow = std::min<int>(kScrollBarSize, length / 2);
  RECT a = r, b = r;
  if (vert) a.bottom = a.top + arrow, b.top = b.bottom - arrow;
  else a.right = a.left + arrow, b.left = b.right - arrow;
  // A bar with nothing to scroll (or a disabled window's) shows grey arrows and no thumb.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  // A page as large as the range leaves nothing to scroll: for 0 to 99 a page of 99 still scrolls,
  // 100 does not.
  const bool scrolls = GetScrollInfo(h, bar, &si) && si.nMax > si.nMin &&
                       (si.nPage == 0 || si.nPage <= static_cast<UINT>(si.nMax - si.nMin)) && IsWindowEnabled(h);
  scroll::PaintArrow(dc, a, vert, false, scrolls);
  scroll::PaintArrow(dc, b, vert, true, scrolls);
  if (!scrolls) return;
  // Computed in 64 bits because a range across all of int overflows 32.
  const long long span = static_cast<long long>(si.nMax) - si.nMin + 1;
  const int track = length - 2 * arrow;
  // The thumb covers the share of the track that the page has in the range, but at least 8 pixels
  // where the track allows. Range 0 to 99, page 10 and track 200 give a thumb of 20.
  int thumb = si.nPage ? static_cast<int>(track * static_cast<long long>(si.nPage) / span) : arrow;
  thumb = std::clamp(thumb, std::min(8, track), std::max(track, 0));
  // The number of steps between the first and last position. In the same example it is 90, so
  // position 45 puts the thumb 90 pixels past the arrow, and position 90 puts its end exactly at
  // the end of the track.
  const long long travel = span - std::max<long long>(si.nPage, 1);
  const int at =
      arrow +
      (travel > 0 ? static_cast<int>((track - thumb) * (static_cast<long long>(si.nPos) - si.nMin) / travel) : 0);
  RECT t = r;
  if (vert) t.top = r.top + at, t.bottom = t.top + thumb;
  else t.left = r.left + at, t.right = t.left + thumb;
  DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

// Frame, caption, edges and own scroll bars, drawn by the window system for every window.
void PaintNonClient(HWND h) {
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  RECT wr, cr;
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  POINT c0{0, 0};
  ClientToScreen(h, &c0);
  const RECT whole{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  // The client area in window DC coordinates, where (0,0) is the window's outer corner.
  const RECT client{c0.x - wr.left, c0.y - wr.top, c0.x - wr.left + cr.right, c0.y - wr.top + cr.bottom};
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const DWORD ex = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
  const bool top = !(style & WS_CHILD);
  if (top) FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
  // Each frame drawn below shrinks this rectangle, so the frames nest from the outside in and the
  // caption starts inside them.
  RECT edge = whole;
  if (top && (style & (WS_DLGFRAME | WS_THICKFRAME) || (ex & WS_EX_DLGMODALFRAME))) {
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&edge, -1, -1);
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // WS_CAPTION consists of two bits, one of which is WS_BORDER, so the whole mask is compared; a
  // plain border must not bring a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{edge.left, edge.top, edge.right, client.top};
    if (cap.bottom > cap.top) {
      FillRect(dc, &cap, GetSysColorBrush(COLOR_ACTIVECAPTION));
      RECT tr = cap;
      tr.left += 4;
      if (style & WS_SYSMENU) {
        // The close box: a raised button with a cross at the caption's right end.
        const int bh = std::min<int>(cap.bottom - cap.top - 4, 14), bw = bh + 2;
        // A caption 18 pixels high gives a box 16 wide and 14 high, 2 pixels below the top of the
        // caption.
        RECT box{cap.right - 2 - bw, cap.top + (cap.bottom - cap.top - bh) / 2, cap.right - 2, 0};
        box.bottom = box.top + bh;
        DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ op = SelectObject(dc, pen);
        const int cx = (box.left + box.right) / 2 - 1, cy = (box.top + box.bottom) / 2, d = bh / 2 - 3;
        // The cross is drawn twice, one pixel apart, to make its strokes thicker. LineTo leaves
        // out its end point, hence the extra 1.
        for (int k = 0; k < 2; ++k) {
          MoveToEx(dc, cx - d + k, cy - d, nullptr);
          LineTo(dc, cx + d + 1 + k, cy + d + 1);
          MoveToEx(dc, cx + d + k, cy - d, nullptr);
          LineTo(dc, cx - d - 1 + k, cy + d + 1);
        }
        // The pen must be out of the DC before it can be deleted.
        SelectObject(dc, op);
        DeleteObject(pen);
        // The title ends left of the box, so a long one is cut with an ellipsis instead of running
        // under it.
        tr.right = box.left - 2;
      }
      // The title in the bold caption font.
      static HFONT caption_font = [] {
        // Zeroed first because the copy of the face name brings no terminator. The font is made
        // once and shared by all captions.
        LOGFONTW lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_BOLD;
        const std::u16string face = u"MS Shell Dlg";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        return CreateFontIndirectW(&lf);
      }();
      HGDIOBJ of = SelectObject(dc, caption_font);
      const std::u16string title = WindowText(h);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
      DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &tr,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      SelectObject(dc, of);
    }
  }
  // Drawn after the caption, whose band reaches down to the client area and would otherwise cover
  // the menu bar.
  if (top)
    if (HMENU bar = GetMenu(h); bar && IsMenu(bar))
      menu::PaintBar(dc, bar, RECT{client.left, client.top - menu::kMenuBarHeight, client.right, client.top}, -1);
  // Own bars lie just outside the client area, to its right and below it, so the window's own
  // painting does not touch them.
  if (style & WS_VSCROLL)
    DrawOwnBar(dc, RECT{client.right, client.top, client.right + kScrollBarSize, client.bottom}, h, SB_VERT);
  if (style & WS_HSCROLL)
    DrawOwnBar(dc, RECT{client.left, client.bottom, client.right, client.bottom + kScrollBarSize}, h, SB_HORZ);
  ReleaseDC(h, dc);
}

// The client ground a window gets before it paints: its class brush (a brush or a system
// colour index + 1), for a dialog the brush its WM_CTLCOLORDLG answer gives.
void PaintGround(HWND h) {
  HDC dc = GetDC(h);
  if (!dc) return;
  RECT c;
  GetClientRect(h, &c);
  HBRUSH b = nullptr;
  if (IsDialogWindow(h)) {
    b = reinterpret_cast<HBRUSH>(
        SendMessageW(h, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    // A dialog procedure that returns no brush gets the default one.
    if (!b) b = ctl::DefaultControlBrush(dc, WM_CTLCOLORDLG);
  } else {
    const auto v = GetClassLongPtrW(h, GCLP_HBRBACKGROUND);
    // Small values are colour indexes plus one, as in COLOR_WINDOW + 1; anything larger is a brush
    // handle. Zero ends as a null brush, and the ground is then left as it is.
    if (v > 0 && v <= static_cast<ULONG_PTR>(COLOR_MENUBAR) + 1) b = GetSysColorBrush(static_cast<int>(v) - 1);
    else b = reinterpret_cast<HBRUSH>(v);
  }
  if (b) FillRect(dc, &c, b);
  ReleaseDC(h, dc);
}

// A hidden window hides its whole subtree. The window paints before its children, and the children
// from back to front, so that the topmost sibling ends up over the others.
void PaintTree(HWND h) {
  if (!IsWindowVisible(h)) return;
  PaintNonClient(h);
  PaintGround(h);
  // UpdateWindow sends WM_PAINT only when something is invalid, so the whole client area is
  // invalidated first.
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  std::vector<HWND> kids = ChildrenOf(h);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) PaintTree(*it);
}

}  // namespace

// Installed when the window system starts, before the first window exists.
void win::InstallRenderHooks() {
  // Static because SetPaintHooks is given a pointer to it. Hooks that are already in place stay.
  static const PaintHooks hooks{&HookGetDC, &HookReleaseDC, &HookDestroyed};
  if (!GetPaintHooks().get_dc) SetPaintHooks(&hooks);
}

bool ReadScreen(Image* out) {
  win::InstallRenderHooks();
  HBITMAP screen = ScreenSurface();
  return out && screen && ReadBitmap(screen, out);
}

bool RenderWindow(HWND hwnd, Image* out) {
  if (!out || !IsWindow(hwnd) || !IsWindowVisible(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const HWND top = TopOf(hwnd);
  // Only this process's windows paint into the surfaces kept here.
  if (!IsOwnWindow(top)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  win::InstallRenderHooks();
  HBITMAP surface = SurfaceOf(top);
  if (!surface) return false;
  // Even for a single control the whole top-level window is painted, since they share one surface;
  // the crop comes afterwards.
  PaintTree(top);
  Image all;
  if (!ReadBitmap(surface, &all)) return false;
  RECT tr, wr;
  GetWindowRect(top, &tr);
  GetWindowRect(hwnd, &wr);
  OffsetRect(&wr, -tr.left, -tr.top);
  RECT bounds{0, 0, all.width, all.height};
  // Parts beyond the surface are cut off, so the picture can be smaller than the window, down to 0
  // by 0, and the call still succeeds.
  IntersectRect(&wr, &wr, &bounds);
  out->width = wr.right - wr.left;
  out->height = wr.bottom - wr.top;
  out->pixels.clear();
  out->pixels.reserve(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(std::max(out->height, 0)));
  for (int y = wr.top; y < wr.bottom; ++y)
    for (int x = wr.left; x < wr.right; ++x) out->pixels.push_back(all.at(x, y));
  return true;
}

DWORD RenderWindowToPng(HWND hwnd, const std::filesystem::path& host_path) {
  Image img;
  // A failed render writes no file.
  if (!RenderWindow(hwnd, &img)) return GetLastError();
  return WritePng(img, host_path);
}

}  // namespace plat
