// The "ScrollBar" control (SBS_HORZ, SBS_VERT). A person clicking an arrow, a page area or
// dragging the thumb makes the bar send WM_HSCROLL / WM_VSCROLL to its parent (lParam: the
// control), then SB_ENDSCROLL when the button is released; the bar does not move itself,
// whoever hears the message sets the new position (the stepping-control use). A window's own
// bars (WS_HSCROLL / WS_VSCROLL) are the window system's (winsys/win_scroll.cpp), with the same
// range, page and position rule (winsys/scrollbar.h).
#include <algorithm>

#include "ctl_internal.h"
#include "winsys/scrollbar.h"
#include "win/errhandlingapi.h"
#include "controls/classes.h"

namespace {

using plat::ctl::SetSlot;
using plat::ctl::Slot;
using plat::ctl::StyleOf;
using plat::scroll::Apply;
using plat::scroll::Bar;
using plat::scroll::Fill;
using plat::scroll::SizeOk;
using plat::scroll::TopPos;

// --- The control --------------------------------------------------------------------------------

// Slot 0: the Bar; slot 1: the part the pressed button went down on.
enum Part : int { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// Null before WM_NCCREATE and after WM_NCDESTROY. ScrollBarProc checks for that once; the helpers
// below dereference the result without a test.
Bar* BarOf(HWND h) { return reinterpret_cast<Bar*>(Slot(h, 0)); }
bool Vertical(HWND h) { return (StyleOf(h) & SBS_VERT) != 0; }

// Pixel distances along the bar, measured from its top or left end, so thumb_at includes the first
// arrow. Painting, hit testing and dragging share these numbers and thereby agree on where each
// part lies.
struct Geometry {
  int length = 0;  // along the bar
  int arrow = 0;   // each arrow's length
  int thumb_at = 0;
  int thumb_len = 0;
};

Geometry Measure(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  Geometry g;
  const int across = Vertical(h) ? c.right : c.bottom;
  g.length = Vertical(h) ? c.bottom : c.right;
  // Arrows are square until the bar is too short for two of them; then each takes half. A bar 16
  // across and 20 long gets arrows of 10 and no track.
  g.arrow = std::min(across, g.length / 2);
  const int track = g.length - 2 * g.arrow;
  const Bar& b = *BarOf(h);
  // Both ends of the range count, so 0..99 is 100 positions. With a track of 168 and a page of 10
  // the thumb is 168 * 10 / 100 = 16 pixels; without a page it is as long as an arrow.
  const long long span = static_cast<long long>(b.max) - b.min + 1;
  g.thumb_len = b.page ? static_cast<int>(track * static_cast<long long>(b.page) / span) : g.arrow;
  // The thumb keeps at least 8 pixels to be grabbed by. On a shorter track the minimum shrinks
  // too, so the clamp bounds stay in order.
  g.thumb_len = std::clamp(g.thumb_len, std::min(8, track), std::max(track, 0));
  // The thumb's free pixels are shared over the positions from min to TopPos. With arrows of 16, a
  // track of 168, a thumb of 16 and a TopPos of 90 above min 0, position 45 puts it at 16 + 152 *
  // 45 / 90 = 92.
  const long long travel = static_cast<long long>(TopPos(b)) - b.min;
  g.thumb_at =
      g.arrow +
      (travel > 0 ? static_cast<int>((track - g.thumb_len) * (static_cast<long long>(b.pos) - b.min) / travel) : 0);
  return g;
}

Part HitTest(HWND h, LPARAM l) {
  const int at = Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
  const Geometry g = Measure(h);
  // Ranges are half open, so neighbouring parts never share a pixel. The arrows are tested first,
  // which leaves only the track for the page and thumb tests.
  if (at < 0 || at >= g.length) return kNone;
  if (at < g.arrow) return kLineUp;
  if (at >= g.length - g.arrow) return kLineDown;
  if (at < g.thumb_at) return kPageUp;
  if (at >= g.thumb_at + g.thumb_len) return kPageDown;
  return kThumb;
}

// The position a thumb dragged to `at` (pixels along the bar) stands for.
int PosAt(HWND h, int at) {
  const Geometry g = Measure(h);
  const Bar& b = *BarOf(h);
  const int travel_px = g.length - 2 * g.arrow - g.thumb_len;
  // A thumb that fills the track cannot move; leaving here also avoids a division by zero.
  if (travel_px <= 0) return b.min;
  const long long travel = static_cast<long long>(TopPos(b)) - b.min;
  // The thumb's middle is taken to be under the pointer, wherever it was grabbed.
  const long long off = std::clamp(at - g.arrow - g.thumb_len / 2, 0, travel_px);
  // Half the divisor is added to round to the nearest position. With 152 free pixels for 90 steps,
  // an offset of 77 gives 7006 / 152 = 46, where plain division would give 45.
  return static_cast<int>(b.min + (off * travel + travel_px / 2) / travel_px);
}

// Where a person clicks for a part (see plat::ScrollPartMessage).
LRESULT PartPoint(HWND h, int code, int pos) {
  // The answer is a client point packed like a mouse message's lParam, ready for HitTest, or -1
  // when the part has no area to click.
  const Geometry g = Measure(h);
  RECT c;
  GetClientRect(h, &c);
  const int across = (Vertical(h) ? c.right : c.bottom) / 2;
  int at;
  switch (code) {
    case SB_LINEUP: at = g.arrow / 2; break;
    case SB_LINEDOWN: at = g.length - g.arrow / 2 - 1; break;
    case SB_PAGEUP:
      // A thumb resting against the arrow leaves no page area on this side.
      if (g.thumb_at <= g.arrow) return -1;
      at = (g.arrow + g.thumb_at) / 2;
      break;
    case SB_PAGEDOWN:
      if (g.thumb_at + g.thumb_len >= g.length - g.arrow) return -1;
      at = (g.thumb_at + g.thumb_len + g.length - g.arrow) / 2;
      break;
    case SB_THUMBTRACK: at = g.thumb_at + g.thumb_len / 2; break;
    case SB_THUMBPOSITION: {
      // The reverse of PosAt: 45 of 90 steps over 152 pixels is offset 76, and PosAt turns that
      // back into 45. With more positions than pixels the way back may give a neighbouring
      // position. The test on travel also ensures that the clamp bounds are in order.
      const Bar& b = *BarOf(h);
      const int travel_px = g.length - 2 * g.arrow - g.thumb_len;
      const long long travel = static_cast<long long>(TopPos(b)) - b.min;
      const long long off =
          travel > 0 ? (static_cast<long long>(std::clamp(pos, b.min, TopPos(b))) - b.min) * travel_px / travel : 0;
      at = g.arrow + static_cast<int>(off) + g.thumb_len / 2;
      break;
    }
    default: return -1;
  }
  return Vertical(h) ? MAKELRESULT(across, at) : MAKELRESULT(at, across);
}

// SendMessageW returns only after the parent has handled the message, so state the parent may ask
// for must be stored before the call. The message carries just 16 bits of pos: 70000 arrives as
// 4464.
void Tell(HWND h, int code, int pos = 0) {
  SendMessageW(GetParent(h), Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

void PaintBar(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, plat::ctl::ControlBrush(h, dc, WM_CTLCOLORSCROLLBAR));
    const Geometry g = Measure(h);
    // Turns a stretch along the bar into a rectangle over its full width, so the drawing below is
    // the same for both directions.
    auto span = [&](int from, int len) {
      return Vertical(h) ? RECT{0, from, c.right, from + len} : RECT{from, 0, from + len, c.bottom};
    };
    const bool enabled = IsWindowEnabled(h) != FALSE;
    plat::scroll::PaintArrow(dc, span(0, g.arrow), Vertical(h), false, enabled);
    plat::scroll::PaintArrow(dc, span(g.length - g.arrow, g.arrow), Vertical(h), true, enabled);
    // A disabled bar shows no thumb.
    if (enabled) {
      RECT thumb = span(g.thumb_at, g.thumb_len);
      DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    // The window owns its Bar from here until WM_NCDESTROY deletes it.
    SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Bar));
    return DefWindowProcW(h, m, w, l);
  }
  Bar* b = BarOf(h);
  // Windows can send messages before WM_NCCREATE and after WM_NCDESTROY, when there is no Bar.
  if (!b) return DefWindowProcW(h, m, w, l);
  // The test against 0 keeps WM_NULL from being taken for a part query if no message number was
  // obtained.
  if (m == plat::ScrollPartMessage() && m != 0) return PartPoint(h, static_cast<int>(w), static_cast<int>(l));
  switch (m) {
    case WM_NCDESTROY:
      delete b;
      // With the slot cleared, later messages take the early exit above instead of reaching the
      // deleted Bar.
      SetSlot(h, 0, 0);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(l);
      if (!SizeOk(si)) return 0;
      Apply(b, *si);
      if (w) InvalidateRect(h, nullptr, TRUE);
      return b->pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(l);
      if (!SizeOk(si)) return FALSE;
      Fill(*b, si);
      return TRUE;
    }
    case SBM_SETPOS: {
      const int old = b->pos;
      Apply(b, SCROLLINFO{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(w), 0});
      if (l) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS: return b->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = b->pos;
      Apply(b, SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(w), static_cast<int>(l), 0, 0, 0});
      if (m == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETRANGE:
      if (auto* lo = reinterpret_cast<int*>(w)) *lo = b->min;
      if (auto* hi = reinterpret_cast<int*>(l)) *hi = b->max;
      return 0;
    case SBM_ENABLE_ARROWS:
      b->disabled_arrows = static_cast<UINT>(w) & ESB_DISABLE_BOTH;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_LBUTTONDOWN: {
      Part p = HitTest(h, l);
      // A disabled arrow takes no click.
      if ((p == kLineUp && (b->disabled_arrows & ESB_DISABLE_LEFT)) ||
          (p == kLineDown && (b->disabled_arrows & ESB_DISABLE_RIGHT)))
        p = kNone;
      // The part stays recorded until release, so moves and the release act on where the press
      // began. With kNone, both are ignored.
      SetSlot(h, 1, p);
      if (p == kNone) return 0;
      if (GetFocus() != h && (StyleOf(h) & WS_TABSTOP)) SetFocus(h);
      // Capture brings the release here even when the pointer has left the bar; without it the
      // parent could miss SB_ENDSCROLL.
      SetCapture(h);
      // Pressing the thumb sends nothing yet. Starting track at the current position means the
      // first drag message goes out only once the position differs.
      if (p == kThumb) b->track = b->pos;
      else Tell(h, p == kLineUp ? SB_LINEUP : p == kPageUp ? SB_PAGEUP : p == kPageDown ? SB_PAGEDOWN : SB_LINEDOWN);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (Slot(h, 1) == kThumb && (w & MK_LBUTTON)) {
        const int pos = PosAt(h, Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l));
        // Several pixels can stand for one position; the parent hears only of changes.
        if (pos != b->track) {
          b->track = pos;
          Tell(h, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      const Part p = static_cast<Part>(Slot(h, 1));
      if (p == kNone) return 0;
      // Cleared before the capture is released and the parent is told, since both can run other
      // handlers that send messages back to this control.
      SetSlot(h, 1, kNone);
      if (GetCapture() == h) ReleaseCapture();
      if (p == kThumb) {
        // Computed from the release point, so the final position is right even if no move message
        // came just before.
        b->track = PosAt(h, Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l));
        Tell(h, SB_THUMBPOSITION, b->track);
      }
      Tell(h, SB_ENDSCROLL);
      return 0;
    }
    case WM_KEYDOWN: {
      // SB_LINEUP is 0, so "no scroll key" needs a negative value.
      int code = -1;
      switch (w) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
      }
      if (code >= 0) Tell(h, code);
      return 0;
    }
    case WM_KEYUP:
      if (w == VK_UP || w == VK_LEFT || w == VK_DOWN || w == VK_RIGHT || w == VK_PRIOR || w == VK_NEXT ||
          w == VK_HOME || w == VK_END)
        Tell(h, SB_ENDSCROLL);
      return 0;
    case WM_PAINT: PaintBar(h); return 0;
    // PaintBar fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

void plat::ctl::RegisterScrollBarClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ScrollBarProc;
  // One slot for the Bar pointer and one for the pressed part. Extra window bytes start as zero,
  // which reads as no Bar and kNone.
  wc.cbWndExtra = 2 * plat::ctl::kSlotBytes;
  wc.lpszClassName = u"ScrollBar";
  plat::RegisterSystemClass(wc);
}
