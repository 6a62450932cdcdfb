// A bitmap drawn with a transparent colour through a monochrome mask.
#include "drvbase/drawing.h"

#include <initializer_list>

namespace drvbase {

void DrawTransparentBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int source_x, int source_y,
                           COLORREF transparent) {
  if (!target || !bitmap) return;
  HDC image = CreateCompatibleDC(target);
  HDC copy = CreateCompatibleDC(target);
  HDC mask = CreateCompatibleDC(target);
  HBITMAP copy_bitmap = CreateCompatibleBitmap(target, width, height);
  HBITMAP mask_bitmap = CreateBitmap(width, height, 1, 1, nullptr);
  if (image && copy && mask && copy_bitmap && mask_bitmap) {
    HGDIOBJ old_image = SelectObject(image, bitmap);
    HGDIOBJ old_copy = SelectObject(copy, copy_bitmap);
    HGDIOBJ old_mask = SelectObject(mask, mask_bitmap);
    BitBlt(copy, 0, 0, width, height, image, source_x, source_y, SRCCOPY);
    // Pixels of the transparent colour become 1 in the mask, all others 0.
    SetBkColor(copy, transparent);
    BitBlt(mask, 0, 0, width, height, copy, 0, 0, SRCCOPY);
    // The copy's transparent pixels become black.
    SetBkColor(copy, RGB(0, 0, 0));
    SetTextColor(copy, RGB(255, 255, 255));
    BitBlt(copy, 0, 0, width, height, mask, 0, 0, SRCAND);
    // The opaque area of the target is cleared, then painted with the copy.
    SetBkColor(target, RGB(255, 255, 255));
    SetTextColor(target, RGB(0, 0, 0));
    BitBlt(target, x, y, width, height, mask, 0, 0, SRCAND);
    BitBlt(target, x, y, width, height, copy, 0, 0, SRCPAINT);
    SelectObject(image, old_image);
    SelectObject(copy, old_copy);
    SelectObject(mask, old_mask);
  }
  if (copy_bitmap) DeleteObject(copy_bitmap);
  if (mask_bitmap) DeleteObject(mask_bitmap);
  for (HDC dc : {image, copy, mask})
    if (dc) DeleteDC(dc);
}

}  // namespace drvbase
