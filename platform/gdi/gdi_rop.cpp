// Binary raster operations: SetROP2/GetROP2 and the mix of a pen's colour with a pixel.
#include <utility>

#include "gdi_internal.h"

namespace plat::gdi {

// Operation r (1 to 16) is a truth table of four bits: bit (2 * pen + dest) of r - 1 is the
// result for that pair of bits, applied to every bit of the colour.
COLORREF MixRop2(int rop2, COLORREF pen, COLORREF dest) {
  const unsigned table = static_cast<unsigned>(rop2 - 1) & 0xFu;
  const COLORREF p = pen & 0xFFFFFF, d = dest & 0xFFFFFF;
  COLORREF r = 0;
  if (table & 1u) r |= ~p & ~d;
  if (table & 2u) r |= ~p & d;
  if (table & 4u) r |= p & ~d;
  if (table & 8u) r |= p & d;
  return r & 0xFFFFFF;
}

void MixPixel(DC& dc, Bitmap& b, int x, int y, COLORREF c) {
  if (dc.s.rop2 == R2_COPYPEN) return b.Set(x, y, c);
  if (dc.s.rop2 == R2_NOP) return;
  b.Set(x, y, MixRop2(dc.s.rop2, c, b.Get(x, y)));
}

}  // namespace plat::gdi

using namespace plat::gdi;

int SetROP2(HDC hdc, int rop2) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->s.rop2, rop2);
}

int GetROP2(HDC hdc) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  return dc ? dc->s.rop2 : 0;
}
