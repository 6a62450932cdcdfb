// The static control: text, icon and bitmap images, frames and rectangles; SS_NOTIFY
// reports clicks to the parent.
#include "ctl_internal.h"
#include "controls/classes.h"

namespace {

constexpr int kImage = 0;  // extra bytes: the image handle

// An icon static: the ground its parent gives, then the icon at its own size from the top
// left corner (centred with SS_CENTERIMAGE).
void PaintIcon(HWND h, DWORD style) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(h, &r);
  FillRect(dc, &r, plat::ctl::ControlBrush(h, dc, WM_CTLCOLORSTATIC));
  auto icon = reinterpret_cast<HICON>(GetWindowLongPtrW(h, kImage));
  ICONINFO info{};
  if (icon && GetIconInfo(icon, &info)) {
    BITMAP bm{};
    GetObjectW(info.hbmMask, sizeof bm, &bm);
    int x = 0, y = 0;
    const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;  // a monochrome mask holds both halves
    if (style & SS_CENTERIMAGE) {
      x = (r.right - bm.bmWidth) / 2;
      y = (r.bottom - height) / 2;
    }
    DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  switch (m) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? 1 : -1;  // HTCLIENT, HTTRANSPARENT
    case STM_SETIMAGE:
    case STM_SETICON: {
      const LONG_PTR old = GetWindowLongPtrW(h, kImage);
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
    case WM_CREATE: {
      // An icon static made with the icon's name as its text shows that icon of its module.
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
      if ((style & SS_TYPEMASK) == SS_ICON && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0])
        if (HICON icon = LoadIconW(cs->hInstance, cs->lpszName))
          SetWindowLongPtrW(h, kImage, reinterpret_cast<LONG_PTR>(icon));
      return 0;
    }
    case WM_PAINT:
      if ((style & SS_TYPEMASK) == SS_ICON) PaintIcon(h, style);
      else plat::ctl::PaintStatic(h);
      return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

void plat::ctl::RegisterStaticClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = StaticProc;
  wc.cbWndExtra = 8;
  wc.lpszClassName = u"Static";
  plat::RegisterSystemClass(wc);
}
