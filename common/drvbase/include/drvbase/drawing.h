// Drawing the drivers' pictures: a bitmap with one colour left transparent.
#pragma once

#include "win/wingdi.h"

namespace drvbase {

// Draws `width` x `height` of the bitmap from (source_x, source_y) at (x, y) of the target,
// leaving the target's pixels where the bitmap has `transparent` (through a mask).
void DrawTransparentBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int source_x, int source_y,
                           COLORREF transparent);

}  // namespace drvbase
