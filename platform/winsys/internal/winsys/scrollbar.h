// One scroll bar's range, page and position, and the rule that keeps them in range: shared
// by a window's own bars (WS_HSCROLL / WS_VSCROLL, win_scroll.cpp) and the "ScrollBar" control.
#pragma once

#include "win/winuser.h"

namespace plat::scroll {

struct Bar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  UINT disabled_arrows = 0;  // ESB_* bits
  bool set = false;          // a program set something on the window's bar
};

// The highest position the thumb can reach.
int TopPos(const Bar& b);
// Applies a SCROLLINFO's masked fields, keeping the page and position in range.
void Apply(Bar* b, const SCROLLINFO& si);
// Fills the fields `si->fMask` asks for.
void Fill(const Bar& b, SCROLLINFO* si);
// Whether a SCROLLINFO has one of the sizes the platform accepts.
bool SizeOk(const SCROLLINFO* si);
// A scroll arrow's box in `r`: raised, with a triangle pointing `vertical` up or down (`forward`:
// down or right), grey when disabled. Drawn alike on a window's own bars and on the control.
void PaintArrow(HDC dc, const RECT& r, bool vertical, bool forward, bool enabled);

}  // namespace plat::scroll
