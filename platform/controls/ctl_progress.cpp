// The progress bar: a range, a position inside it and a step; the bar fills the part of the
// control that the position has reached (from the left, or from the bottom with PBS_VERTICAL).
#include <algorithm>

#include "ctl_internal.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

using plat::ctl::SetSlot;
using plat::ctl::Slot;

// Each name is an index into the window's extra storage. kSlots stays last: it is the slot count
// that sizes cbWndExtra in RegisterProgressClass, so a new slot goes before it.
enum : int { kLow, kHigh, kPos, kStep, kBar, kGround, kState, kSlots };

int Low(HWND h) { return static_cast<int>(Slot(h, kLow)); }
int High(HWND h) { return static_cast<int>(Slot(h, kHigh)); }
int Pos(HWND h) { return static_cast<int>(Slot(h, kPos)); }

// Moves to `pos` kept inside the range; returns the old position.
LRESULT MoveTo(HWND h, long long pos) {
  const int old = Pos(h);
  const long long lo = Low(h), hi = High(h);
  // SetRange stores its limits as given, so low may exceed high; std::clamp needs ordered bounds.
  // With a range of 100 to 0, position 30 is clamped between 0 and 100.
  pos = std::clamp(pos, std::min(lo, hi), std::max(lo, hi));
  if (pos != old) {
    SetSlot(h, kPos, static_cast<LONG_PTR>(pos));
    InvalidateRect(h, nullptr, FALSE);
  }
  return old;
}

// A new range; the position is kept inside it. Returns the old range packed in 16 bits each.
LRESULT SetRange(HWND h, int lo, int hi) {
  // The old limits must be read before the slots are overwritten. A limit of 100000 comes back as
  // 34464, its low 16 bits.
  const LRESULT old = MAKELRESULT(Low(h), High(h));
  SetSlot(h, kLow, lo);
  SetSlot(h, kHigh, hi);
  // MoveTo reads the limits from the slots, so both must be stored first.
  MoveTo(h, Pos(h));
  // MoveTo repaints only when the position changes, but the filled share also depends on the
  // range: position 50 drops from half to a quarter when 0..100 becomes 0..200.
  InvalidateRect(h, nullptr, FALSE);
  return old;
}

// CLR_DEFAULT stays in the slot and is turned into a system colour only here, at paint time.
COLORREF ColourOf(HWND h, int slot, int sys) {
  const auto c = static_cast<COLORREF>(Slot(h, slot));
  return c == CLR_DEFAULT ? GetSysColor(sys) : c;
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT r;
    GetClientRect(h, &r);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    HBRUSH ground = CreateSolidBrush(ColourOf(h, kGround, COLOR_BTNFACE));
    FillRect(dc, &r, ground);
    DeleteObject(ground);
    // The difference of two ints may not fit an int, hence 64 bits. An empty or reversed range
    // gives a span of zero or less; then only the ground is drawn and nothing is divided by zero.
    const long long span = static_cast<long long>(High(h)) - Low(h);
    if (span > 0) {
      const long long done = static_cast<long long>(Pos(h)) - Low(h);
      RECT bar = r;
      // The bar is cut to the reached share of the inner rectangle. With left 1, a width of 200
      // and position 25 in 0..100, right becomes 1 + 200 * 25 / 100 = 51.
      if (plat::ctl::StyleOf(h) & PBS_VERTICAL)
        bar.top = static_cast<LONG>(r.bottom - (r.bottom - r.top) * done / span);
      else bar.right = static_cast<LONG>(r.left + (r.right - r.left) * done / span);
      HBRUSH fill = CreateSolidBrush(ColourOf(h, kBar, COLOR_HIGHLIGHT));
      FillRect(dc, &bar, fill);
      DeleteObject(fill);
    }
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_NCCREATE:
      SetSlot(h, kLow, 0);
      SetSlot(h, kHigh, 100);
      SetSlot(h, kPos, 0);
      SetSlot(h, kStep, 10);
      SetSlot(h, kBar, static_cast<LONG_PTR>(CLR_DEFAULT));
      SetSlot(h, kGround, static_cast<LONG_PTR>(CLR_DEFAULT));
      SetSlot(h, kState, PBST_NORMAL);
      return DefWindowProcW(h, m, w, l);
    case PBM_SETRANGE: return SetRange(h, LOWORD(l), HIWORD(l));
    case PBM_SETRANGE32: return SetRange(h, static_cast<int>(w), static_cast<int>(l));
    case PBM_GETRANGE: {
      if (auto* r = reinterpret_cast<PBRANGE*>(l)) *r = {Low(h), High(h)};
      return w ? Low(h) : High(h);
    }
    case PBM_SETPOS: return MoveTo(h, static_cast<int>(w));
    case PBM_GETPOS: return Pos(h);
    // Adding in 64 bits keeps a large delta from wrapping before MoveTo clamps the sum.
    case PBM_DELTAPOS: return MoveTo(h, static_cast<long long>(Pos(h)) + static_cast<int>(w));
    case PBM_SETSTEP: {
      const LRESULT old = Slot(h, kStep);
      SetSlot(h, kStep, static_cast<int>(w));
      return old;
    }
    case PBM_GETSTEP: return Slot(h, kStep);
    case PBM_STEPIT: {
      // Past the top the bar starts again from the bottom (and past the bottom for a
      // negative step, from the top).
      const long long lo = Low(h), hi = High(h), span = hi - lo;
      long long next = static_cast<long long>(Pos(h)) + static_cast<int>(Slot(h, kStep));
      // In 0..100 with step 10, 95 leads to 105 and wraps to 5; with step -10, 5 leads to -5, and
      // the second addition of span makes that 95. Landing exactly on a limit does not wrap, so a
      // full bar can be shown.
      if (span > 0 && (next > hi || next < lo)) next = lo + (((next - lo) % span) + span) % span;
      return MoveTo(h, next);
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
      const int slot = m == PBM_SETBARCOLOR ? kBar : kGround;
      // The old value is returned as stored, so it is CLR_DEFAULT when no colour was set.
      const LRESULT old = static_cast<LRESULT>(static_cast<COLORREF>(Slot(h, slot)));
      SetSlot(h, slot, static_cast<LONG_PTR>(static_cast<COLORREF>(l)));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETBARCOLOR: return static_cast<LRESULT>(static_cast<COLORREF>(Slot(h, kBar)));
    case PBM_GETBKCOLOR: return static_cast<LRESULT>(static_cast<COLORREF>(Slot(h, kGround)));
    case PBM_SETSTATE: {
      if (w < PBST_NORMAL || w > PBST_PAUSED) return 0;
      const LRESULT old = Slot(h, kState);
      SetSlot(h, kState, static_cast<LONG_PTR>(w));
      return old;
    }
    case PBM_GETSTATE: return Slot(h, kState);
    case PBM_SETMARQUEE: return TRUE;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST: return -1;  // HTTRANSPARENT: clicks go to what lies beneath
    case WM_PAINT: Paint(h); return 0;
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterProgressClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The fill is proportional to the size, so a resize must repaint the whole control.
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ProgressProc;
  wc.cbWndExtra = kSlots * plat::ctl::kSlotBytes;
  wc.lpszClassName = PROGRESS_CLASSW;
  plat::RegisterSystemClass(wc);
}
