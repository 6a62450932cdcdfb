// The trackbar: a thumb on a channel between a minimum and a maximum, moved by a person's
// keys (a line), clicks beside the thumb (a page) or a drag. The trackbar moves itself and
// then tells its parent with WM_HSCROLL (WM_VSCROLL with TBS_VERT) and a TB_* code, lParam the
// trackbar; TB_ENDTRACK follows when the key or the button is released. Code that sets the
// position (TBM_SETPOS) sends nothing.
#include <algorithm>
#include <vector>

#include "ctl_internal.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

using plat::ctl::SetSlot;
using plat::ctl::Slot;
using plat::ctl::StyleOf;

// Half of it, 5 pixels either side of the middle, is also the grab distance in WM_LBUTTONDOWN, so
// the painted thumb and the part that can be dragged agree.
constexpr int kThumbAlong = 10;  // the thumb's size along the channel, in pixels
// More than half the thumb: at the range's start in a 200 pixel control the thumb's middle is at 8
// and the thumb covers 3 to 13, inside the control.
constexpr int kMargin = 8;       // from the control's ends to the channel's ends

// One per window, made in WM_NCCREATE, kept in slot 0 and freed in WM_NCDESTROY. Whoever changes
// `min`, `max` or `pos` calls Clamp next, which restores min <= pos <= max.
struct Track {
  int min = 0;
  int max = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  bool page_set = false;  // otherwise the page follows the range: a fifth of it
  int freq = 1;
  int sel_start = 0;
  int sel_end = 0;
  std::vector<int> tics;  // set with TBM_SETTIC
  bool dragging = false;
  // -1 stands for none because 0 is a code of its own (TB_LINEUP).
  int press_code = -1;  // the TB_* code of a page click, until the button is released
};

// Null before WM_NCCREATE and after WM_NCDESTROY. TrackbarProc tests for that once; the helpers
// below use the pointer untested, so they may run only behind that test.
Track* T(HWND h) { return reinterpret_cast<Track*>(Slot(h, 0)); }
bool Vertical(HWND h) { return (StyleOf(h) & TBS_VERT) != 0; }

// The order matters: std::clamp needs a low end that is not above the high end, so `max` is raised
// first. A minimum of 50 with a maximum of 20 becomes 50 to 50. An automatic page is 20 for 0 to
// 100, and at least 1 for a short range.
void Clamp(Track* t) {
  if (t->max < t->min) t->max = t->min;
  if (!t->page_set) t->page = std::max((t->max - t->min) / 5, 1);
  t->pos = std::clamp(t->pos, t->min, t->max);
}

// The channel's ends along the control and the thumb's middle for a position.
struct Geometry {
  // `from` and `to` run along the channel; `across` is the middle of the control on the other
  // axis, which the channel, thumb and ticks are placed from.
  int from = 0, to = 0, across = 0;
};
// A length of 200 gives a channel from 8 to 192. A length of 10 gives 5 to 5: the channel shrinks
// to a point instead of turning round, and PosOfPixel tests for that before it divides.
Geometry Measure(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  const int length = Vertical(h) ? c.bottom : c.right;
  Geometry g;
  g.from = std::min(kMargin, length / 2);
  g.to = std::max(length - kMargin, g.from);
  g.across = (Vertical(h) ? c.right : c.bottom) / 2;
  return g;
}
// With a channel from 8 to 192 and a range of 0 to 100, position 25 is at 8 + 184 * 25 / 100 = 54.
// The product is taken in 64 bits, as a wide range would overflow an int; an empty range puts the
// thumb at the channel's start.
int PixelOf(HWND h, int pos) {
  const Geometry g = Measure(h);
  const Track& t = *T(h);
  const long long span = static_cast<long long>(t.max) - t.min;
  return g.from + (span > 0 ? static_cast<int>((g.to - g.from) * (static_cast<long long>(pos) - t.min) / span) : 0);
}
// The inverse of PixelOf, rounded to the nearest position by adding half the channel's length:
// pixel 55 gives (47 * 100 + 92) / 184 = 26. Pixels beyond the channel count as its ends, so a
// drag past them stops at `min` or `max`.
int PosOfPixel(HWND h, int at) {
  const Geometry g = Measure(h);
  const Track& t = *T(h);
  if (g.to <= g.from) return t.min;
  const long long span = static_cast<long long>(t.max) - t.min;
  const long long off = std::clamp(at, g.from, g.to) - g.from;
  return static_cast<int>(t.min + (off * span + (g.to - g.from) / 2) / (g.to - g.from));
}

// Sent, not posted, so the parent's handler has run when this returns. The position travels in the
// high 16 bits of wParam; one that does not fit must be read with TBM_GETPOS.
void Tell(HWND h, int code, int pos = 0) {
  SendMessageW(GetParent(h), Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

// A person's move: the position changes first, then the parent hears the code.
void Move(HWND h, int code, int pos) {
  Track* t = T(h);
  const int before = t->pos;
  t->pos = pos;
  // Callers pass a plain sum such as pos + page; going past an end is cut here.
  Clamp(t);
  if (t->pos != before) InvalidateRect(h, nullptr, TRUE);
  // Sent even when the position stayed, as with a key pressed at the end of the range. Only the
  // two thumb codes carry a position. It comes last, so `t` is not read after the parent's handler
  // has run.
  Tell(h, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? t->pos : 0);
}

// The 2 are the ends of the range. 0 to 100 with a frequency of 10 adds 10 to 90, which makes 11.
// The count must follow the same rules as the tick loop in Paint.
int NumTics(HWND h) {
  const Track& t = *T(h);
  if (StyleOf(h) & TBS_NOTICKS) return 0;
  int n = 2 + static_cast<int>(t.tics.size());
  if ((StyleOf(h) & TBS_AUTOTICKS) && t.freq > 0)
    for (long long p = static_cast<long long>(t.min) + t.freq; p < t.max; p += t.freq) ++n;
  return n;
}

// Gives a client point that lies on the asked part, packed as x and y, or -1 when that part is not
// there, such as the page-up side with the thumb at the channel's start.
LRESULT PartPoint(HWND h, int code, int pos) {
  const Geometry g = Measure(h);
  const int thumb = PixelOf(h, T(h)->pos);
  int at;
  switch (code) {
    case SB_PAGEUP:
      if (thumb - kThumbAlong / 2 <= g.from - kThumbAlong / 2) return -1;
      // 10 pixels from the thumb's middle, so beyond the 5 that WM_LBUTTONDOWN takes for the
      // thumb: a click there is a page.
      at = std::max(thumb - kThumbAlong, 0);
      break;
    case SB_PAGEDOWN:
      if (thumb + kThumbAlong / 2 >= g.to + kThumbAlong / 2) return -1;
      at = thumb + kThumbAlong;
      break;
    case SB_THUMBTRACK: at = thumb; break;
    // Where the thumb's middle would be at `pos`. PixelOf does not limit its argument, so that is
    // done here.
    case SB_THUMBPOSITION: at = PixelOf(h, std::clamp(pos, T(h)->min, T(h)->max)); break;
    default: return -1;
  }
  return Vertical(h) ? MAKELRESULT(g.across, at) : MAKELRESULT(at, g.across);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT c;
    GetClientRect(h, &c);
    // The whole client area is filled here because WM_ERASEBKGND leaves the ground alone.
    FillRect(dc, &c, plat::ctl::ControlBrush(h, dc, WM_CTLCOLORSTATIC));
    const Geometry g = Measure(h);
    const bool v = Vertical(h);
    RECT channel = v ? RECT{g.across - 2, g.from, g.across + 2, g.to} : RECT{g.from, g.across - 2, g.to, g.across + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    // Ticks below (or right of) the channel at the range's ends and every `freq`.
    if (!(StyleOf(h) & TBS_NOTICKS)) {
      const Track t = *T(h);
      std::vector<int> at{t.min, t.max};
      at.insert(at.end(), t.tics.begin(), t.tics.end());
      if ((StyleOf(h) & TBS_AUTOTICKS) && t.freq > 0)
        for (long long p = static_cast<long long>(t.min) + t.freq; p < t.max; p += t.freq)
          at.push_back(static_cast<int>(p));
      for (int p : at) {
        const int px = PixelOf(h, p);
        RECT tick = v ? RECT{g.across + 8, px, g.across + 12, px + 1} : RECT{px, g.across + 8, px + 1, g.across + 12};
        FillRect(dc, &tick, GetSysColorBrush(COLOR_BTNTEXT));
      }
    }
    if (!(StyleOf(h) & TBS_NOTHUMB)) {
      const int px = PixelOf(h, T(h)->pos);
      RECT thumb = v ? RECT{g.across - 8, px - kThumbAlong / 2, g.across + 8, px + kThumbAlong / 2}
                     : RECT{px - kThumbAlong / 2, g.across - 8, px + kThumbAlong / 2, g.across + 8};
      // BF_MIDDLE covers the channel under the thumb; BF_ADJUST shrinks `thumb` to the inside of
      // its edge, which keeps the dots of a disabled thumb off the edge.
      DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      // A disabled thumb is dotted with the highlight colour.
      if (!IsWindowEnabled(h))
        for (int y = thumb.top; y < thumb.bottom; ++y)
          for (int x = thumb.left + (y + thumb.top) % 2; x < thumb.right; x += 2)
            SetPixel(dc, x, y, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    if (GetFocus() == h) DrawFocusRect(dc, &c);
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK TrackbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Track));
    return DefWindowProcW(h, m, w, l);
  }
  Track* t = T(h);
  if (!t) return DefWindowProcW(h, m, w, l);
  // The number comes from a function, so it cannot be a case label; the test for 0 keeps WM_NULL
  // from being taken for it.
  if (m == plat::ScrollPartMessage() && m != 0) return PartPoint(h, static_cast<int>(w), static_cast<int>(l));
  const auto redraw = [&](bool yes) {
    if (yes) InvalidateRect(h, nullptr, TRUE);
  };
  switch (m) {
    case WM_NCDESTROY:
      delete t;
      SetSlot(h, 0, 0);
      RemovePropW(h, u"plat.font");
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(h, nullptr, FALSE); return 0;
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->min;
    case TBM_GETRANGEMAX: return t->max;
    case TBM_SETPOS:
      t->pos = static_cast<int>(l);
      Clamp(t);
      redraw(w != 0);
      return 0;
    case TBM_SETRANGE:
      // The short casts keep the sign: a low word of 0xFFF6 is -10. Ends that need more than 16
      // bits go through TBM_SETRANGEMIN and TBM_SETRANGEMAX.
      t->min = static_cast<short>(LOWORD(l));
      t->max = static_cast<short>(HIWORD(l));
      Clamp(t);
      redraw(w != 0);
      return 0;
    case TBM_SETRANGEMIN:
      t->min = static_cast<int>(l);
      Clamp(t);
      redraw(w != 0);
      return 0;
    case TBM_SETRANGEMAX:
      t->max = static_cast<int>(l);
      Clamp(t);
      redraw(w != 0);
      return 0;
    case TBM_SETTICFREQ:
      // At least 1, so that the loops over the automatic ticks move forward.
      t->freq = std::max(static_cast<int>(w), 1);
      redraw(true);
      return 0;
    case TBM_SETTIC:
      // The ends are refused because they have ticks of their own.
      if (static_cast<int>(l) <= t->min || static_cast<int>(l) >= t->max) return FALSE;
      t->tics.push_back(static_cast<int>(l));
      std::sort(t->tics.begin(), t->tics.end());
      return TRUE;
    case TBM_CLEARTICS:
      t->tics.clear();
      redraw(w != 0);
      return 0;
    case TBM_GETNUMTICS: return NumTics(h);
    case TBM_SETPAGESIZE: {
      const LRESULT old = t->page;
      t->page = static_cast<int>(l);
      // From now on Clamp leaves the page alone when the range changes.
      t->page_set = true;
      return old;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
      const LRESULT old = t->line;
      t->line = static_cast<int>(l);
      return old;
    }
    case TBM_GETLINESIZE: return t->line;
    case TBM_SETSEL:
      t->sel_start = static_cast<short>(LOWORD(l));
      t->sel_end = static_cast<short>(HIWORD(l));
      redraw(w != 0);
      return 0;
    case TBM_SETSELSTART:
      t->sel_start = static_cast<int>(l);
      redraw(w != 0);
      return 0;
    case TBM_SETSELEND:
      t->sel_end = static_cast<int>(l);
      redraw(w != 0);
      return 0;
    case TBM_GETSELSTART: return t->sel_start;
    case TBM_GETSELEND: return t->sel_end;
    case TBM_CLEARSEL:
      t->sel_start = t->sel_end = 0;
      redraw(w != 0);
      return 0;
    case TBM_GETTHUMBRECT:
    // The same rectangles as in Paint; a change to one must be made in the other.
    case TBM_GETCHANNELRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r) return 0;
      const Geometry g = Measure(h);
      const int px = PixelOf(h, t->pos);
      const bool v = Vertical(h);
      if (m == TBM_GETCHANNELRECT)
        *r = v ? RECT{g.across - 2, g.from, g.across + 2, g.to} : RECT{g.from, g.across - 2, g.to, g.across + 2};
      else
        *r = v ? RECT{g.across - 8, px - kThumbAlong / 2, g.across + 8, px + kThumbAlong / 2}
               : RECT{px - kThumbAlong / 2, g.across - 8, px + kThumbAlong / 2, g.across + 8};
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      const int at = Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
      const int thumb = PixelOf(h, t->pos);
      // The capture brings the button's release here even when the pointer has left the control;
      // without it TB_ENDTRACK would be missed.
      SetCapture(h);
      if (std::abs(at - thumb) <= kThumbAlong / 2) {
        t->dragging = true;
      } else {
        t->press_code = at < thumb ? TB_PAGEUP : TB_PAGEDOWN;
        Move(h, t->press_code, at < thumb ? t->pos - t->page : t->pos + t->page);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (t->dragging && (w & MK_LBUTTON)) {
        const int pos = PosOfPixel(h, Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l));
        // The parent hears of a new position, not of each mouse message within one.
        if (pos != t->pos) Move(h, TB_THUMBTRACK, pos);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() == h) ReleaseCapture();
      // The press is read and cleared before the parent is told, so messages its handler causes
      // find no drag or page click still running.
      const bool was_drag = t->dragging, was_page = t->press_code >= 0;
      t->dragging = false;
      t->press_code = -1;
      if (was_drag) Move(h, TB_THUMBPOSITION, PosOfPixel(h, Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l)));
      if (was_drag || was_page) Tell(h, TB_ENDTRACK);
      return 0;
    }
    case WM_KEYDOWN:
      switch (w) {
        case VK_LEFT:
        case VK_UP: Move(h, TB_LINEUP, t->pos - t->line); break;
        case VK_RIGHT:
        case VK_DOWN: Move(h, TB_LINEDOWN, t->pos + t->line); break;
        case VK_PRIOR: Move(h, TB_PAGEUP, t->pos - t->page); break;
        case VK_NEXT: Move(h, TB_PAGEDOWN, t->pos + t->page); break;
        case VK_HOME: Move(h, TB_TOP, t->min); break;
        case VK_END: Move(h, TB_BOTTOM, t->max); break;
        default: break;
      }
      return 0;
    case WM_KEYUP:
      // These must be the keys of WM_KEYDOWN. A held key repeats its code there, and its one
      // release sends a single TB_ENDTRACK.
      if (w == VK_LEFT || w == VK_UP || w == VK_RIGHT || w == VK_DOWN || w == VK_PRIOR || w == VK_NEXT ||
          w == VK_HOME || w == VK_END)
        Tell(h, TB_ENDTRACK);
      return 0;
    case WM_PAINT: Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterTrackbarClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The redraw styles repaint the whole control on a new size, since Measure derives the channel
  // and thumb from the client area.
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TrackbarProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = TRACKBAR_CLASSW;
  plat::RegisterSystemClass(wc);
}
