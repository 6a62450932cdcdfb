// Drawing menus (menu_render.cpp), for the frame painter and the automation's pictures.
#pragma once

#include <vector>

#include "win/winuser.h"

namespace plat::menu {

// The titles' rectangles of a menu bar laid out in `area`.
std::vector<RECT> BarItemRects(HDC dc, HMENU bar, RECT area);
// The bar in `area`; title `open` (-1: none) drawn pressed.
void PaintBar(HDC dc, HMENU bar, RECT area, int open);
SIZE PopupSize(HMENU popup);
// The pop-up with its top-left corner at `at`; item `hilite` (-1: none) highlighted.
void PaintPopup(HDC dc, HMENU popup, POINT at, int hilite);

}  // namespace plat::menu
