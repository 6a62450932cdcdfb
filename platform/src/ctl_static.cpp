// The static control: text, icon and bitmap images, frames and rectangles; SS_NOTIFY
// reports clicks to the parent.
#include "ctl_internal.h"

namespace {

// The window procedure keeps one image handle in the window's extra bytes and the font handle in a
// window property. A new image or text invalidates the control, and painting is left to
// plat::ctl::PaintStatic.
constexpr int kImage = 0;  // extra bytes: the image handle

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  switch (m) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the mouse passes through to the window underneath, such as the parent.
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? 1 : -1;  // HTCLIENT, HTTRANSPARENT
    case STM_SETIMAGE:
    case STM_SETICON: {
      const LONG_PTR old = GetWindowLongPtrW(h, kImage);
      // STM_SETICON carries the handle in w, STM_SETIMAGE in l. The old handle goes back to the
      // sender, and nothing here destroys it.
      SetWindowLongPtrW(h, kImage, m == STM_SETICON ? static_cast<LONG_PTR>(w) : l);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case STM_GETIMAGE:
    case STM_GETICON: return GetWindowLongPtrW(h, kImage);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) plat::NotifyParentCommand(h, m == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(h, m, w, l);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT: SetPropW(h, u"plat.font", reinterpret_cast<HANDLE>(w)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"plat.font"));
    case WM_NCDESTROY: RemovePropW(h, u"plat.font"); return 0;
    case WM_PAINT: plat::ctl::PaintStatic(h); return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

void Register() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = StaticProc;
  // Room for one 64-bit LONG_PTR at offset kImage.
  wc.cbWndExtra = 8;
  wc.lpszClassName = u"Static";
  plat::RegisterSystemClass(wc);
}
plat::SystemClassRegistrar g_reg(&Register);

}  // namespace
