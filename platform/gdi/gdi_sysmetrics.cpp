// System colours, metrics and device capabilities.
#include <iterator>
#include <map>
#include <memory>

#include "gdi_internal.h"
#include "base/machine.h"

namespace plat::gdi {

// Answers the Win32 queries for colours, sizes and capabilities from fixed values, except for the
// screen width, height and colour depth, which are read from the machine settings at each call.
// SysColor is the one source of colours: GetSysColor returns its value directly and
// GetSysColorBrush wraps it in a cached brush. GetDeviceCaps takes its pixel sizes from
// GetSystemMetrics, so both report the same screen. The brush cache and the device context lookup
// run under Lock().
DWORD SysColor(int i) {
  static const COLORREF table[] = {RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
                                   RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
                                   RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
                                   RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
                                   RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
                                   RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
                                   RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
                                   RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};
  // The table has 31 entries, indexes 0 to 30. An index outside it gives 0, which a caller cannot
  // tell from black.
  return i >= 0 && i < static_cast<int>(std::size(table)) ? table[i] : 0;
}

}  // namespace plat::gdi

using namespace plat::gdi;

DWORD GetSysColor(int i) { return SysColor(i); }

// Builds the brush on the first request for an index and returns the same handle from then on, so
// all callers share one object per colour.
HBRUSH GetSysColorBrush(int i) {
  auto l = Lock();
  static std::map<int, HGDIOBJ> brushes;
  // Bad indexes are turned away before the cache is touched; the upper bound is the last index of
  // the SysColor table.
  if (i < 0 || i > COLOR_MENUBAR) return nullptr;
  auto it = brushes.find(i);
  if (it != brushes.end()) return static_cast<HBRUSH>(it->second);
  auto b = std::make_shared<Brush>();
  b->color = SysColor(i);
  b->stock = true;
  HGDIOBJ h = Insert(b);
  brushes[i] = h;
  return static_cast<HBRUSH>(h);
}

int GetSystemMetrics(int i) {
  const int w = static_cast<int>(plat::MachineSettingNumber("ScreenWidth", 1920));
  const int h = static_cast<int>(plat::MachineSettingNumber("ScreenHeight", 1080));
  switch (i) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return w;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return h;
    // With the default height of 1080 this gives 1017.
    case SM_CYFULLSCREEN: return h - 63;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
    case SM_CMONITORS: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 136;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 39;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 15;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;  // how far a press moves before it is a drag
    default: return 0;
  }
}

int GetDeviceCaps(HDC hdc, int index) {
  {
    // The lock covers only the handle check and is released at the end of this block, before the
    // settings are read.
    auto l = Lock();
    if (!GetDC(hdc)) return 0;
  }
  // Only 8 counts as a palette depth; another setting, such as 16 or 24, is reported as 32.
  const int bits = plat::MachineSettingNumber("ScreenBitsPerPixel", 32) == 8 ? 8 : 32;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    // Millimetres at 96 dots per inch, that is pixels * 25.4 / 96 in integers: 1920 gives 508, and
    // 1080 below gives 285 after truncation.
    case HORZSIZE: return GetSystemMetrics(SM_CXSCREEN) * 254 / 960;
    case VERTSIZE: return GetSystemMetrics(SM_CYSCREEN) * 254 / 960;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMCOLORS: return bits == 8 ? 20 : -1;
    case SIZEPALETTE: return bits == 8 ? 256 : 0;
    case COLORRES: return bits == 8 ? 18 : 24;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 36;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}
