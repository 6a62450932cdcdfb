// How the standard controls look: static texts, frames and images, buttons of every kind,
// edit boxes and combo boxes. Each asks its parent for its colours with the platform's
// WM_CTLCOLOR* message first.
#include <algorithm>

#include "ctl_internal.h"

namespace plat::ctl {
namespace {

// Paint with the control's font and the colours its WM_CTLCOLOR* answer set; the ground
// brush is returned. The caller ends with EndPaint, which gives the DC back.
struct Painter {
  HWND h;
  PAINTSTRUCT ps{};
  HDC dc = nullptr;
  HGDIOBJ old_font = nullptr;
  RECT client{};
  explicit Painter(HWND hwnd) : h(hwnd) {
    dc = BeginPaint(h, &ps);
    GetClientRect(h, &client);
    old_font = SelectControlFont(h, dc);
  }
  ~Painter() {
    if (dc && old_font) SelectObject(dc, old_font);
    EndPaint(h, &ps);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
};

void Text(HDC dc, const std::u16string& t, RECT r, UINT fmt) {
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, fmt);
}

void Bitmap(HDC dc, HBITMAP b, const RECT& r, bool centre) {
  BITMAP bm{};
  if (!b || !GetObjectW(b, sizeof bm, &bm)) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, b);
  int x = r.left, y = r.top;
  if (centre) {
    x += (r.right - r.left - bm.bmWidth) / 2;
    y += (r.bottom - r.top - bm.bmHeight) / 2;
  }
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

}  // namespace

void PaintStatic(HWND h) {
  Painter p(h);
  if (!p.dc) return;
  const DWORD style = StyleOf(h);
  const UINT type = style & SS_TYPEMASK;
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT di{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE,
                      IsWindowEnabled(h) ? 0u : ODS_DISABLED, h, p.dc, p.client, 0};
    SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  HBRUSH ground = ControlBrush(h, p.dc, WM_CTLCOLORSTATIC);
  RECT r = p.client;
  switch (type) {
    case SS_BLACKRECT: FillRect(p.dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillRect(p.dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillRect(p.dc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: FrameRect(p.dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_ETCHEDFRAME: DrawEdge(p.dc, &r, EDGE_ETCHED, BF_RECT); return;
    default: break;
  }
  FillRect(p.dc, &r, ground);
  if (style & SS_SUNKEN) DrawEdge(p.dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (type == SS_BITMAP || type == SS_ICON) {
    Bitmap(p.dc, reinterpret_cast<HBITMAP>(SendMessageW(h, STM_GETIMAGE, IMAGE_BITMAP, 0)), r, (style & SS_CENTERIMAGE) != 0);
    return;
  }
  SetBkMode(p.dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  UINT fmt = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  if (type == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
  else if (type == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
  else if (type == SS_LEFT) fmt |= DT_WORDBREAK | DT_EXPANDTABS;
  else fmt |= DT_SINGLELINE;
  if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  Text(p.dc, WindowText(h), r, fmt);
}

void PaintButton(HWND h, UINT check, bool pushed) {
  const DWORD style = StyleOf(h);
  const UINT type = style & BS_TYPEMASK;
  const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
  Painter p(h);
  if (!p.dc) return;
  HBRUSH ground = ControlBrush(h, p.dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  RECT r = p.client;
  const std::u16string text = WindowText(h);
  SetBkMode(p.dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  if (type == BS_GROUPBOX) {
    FillRect(p.dc, &r, ground);
    SIZE sz{};
    GetTextExtentPoint32W(p.dc, u"M", 1, &sz);
    RECT frame{r.left, r.top + sz.cy / 2, r.right, r.bottom};
    DrawEdge(p.dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT tr{r.left + 8, r.top, r.right - 8, r.top + sz.cy};
      RECT calc = tr;
      Text(p.dc, text, calc, DT_SINGLELINE | DT_CALCRECT);
      calc.left -= 2;
      calc.right = std::min(calc.right + 2, tr.right);
      FillRect(p.dc, &calc, ground);
      Text(p.dc, text, tr, DT_SINGLELINE);
    }
    return;
  }
  if (push) {
    FillRect(p.dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(p.dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    const bool down = pushed || (check == BST_CHECKED && (style & BS_PUSHLIKE));
    DrawEdge(p.dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    if (down) OffsetRect(&r, 1, 1);
    Text(p.dc, text, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (GetFocus() == h) {
      InflateRect(&r, -2, -2);
      DrawFocusRect(p.dc, &r);
    }
    return;
  }
  // Check boxes and radio buttons: a 13-pixel mark, then the text beside it.
  FillRect(p.dc, &r, ground);
  const int box = 13;
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  const int top = r.top + (r.bottom - r.top - box) / 2;
  RECT mark = left_text ? RECT{r.right - box, top, r.right, top + box} : RECT{r.left, top, r.left + box, top + box};
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (radio) {
    HGDIOBJ ob = SelectObject(p.dc, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ op = SelectObject(p.dc, GetStockObject(BLACK_PEN));
    Ellipse(p.dc, mark.left, mark.top, mark.right, mark.bottom);
    if (check == BST_CHECKED) {
      SelectObject(p.dc, GetSysColorBrush(COLOR_WINDOWTEXT));
      Ellipse(p.dc, mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4);
    }
    SelectObject(p.dc, op);
    SelectObject(p.dc, ob);
  } else {
    FillRect(p.dc, &mark, GetSysColorBrush(check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW));
    RECT edge = mark;
    DrawEdge(p.dc, &edge, EDGE_SUNKEN, BF_RECT);
    if (check != BST_UNCHECKED) {
      // The tick: two strokes, three pixels thick.
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
      HGDIOBJ op = SelectObject(p.dc, pen);
      for (int d = 0; d < 3; ++d) {
        MoveToEx(p.dc, mark.left + 3, mark.top + 5 + d, nullptr);
        LineTo(p.dc, mark.left + 5, mark.top + 7 + d);
        LineTo(p.dc, mark.left + 10, mark.top + 2 + d);
      }
      SelectObject(p.dc, op);
      DeleteObject(pen);
    }
  }
  RECT tr = r;
  if (left_text) tr.right = mark.left - 4;
  else tr.left = mark.right + 4;
  Text(p.dc, text, tr, DT_SINGLELINE | DT_VCENTER | (left_text ? DT_RIGHT : 0));
  if (GetFocus() == h) {
    RECT calc = tr;
    Text(p.dc, text, calc, DT_SINGLELINE | DT_CALCRECT);
    DrawFocusRect(p.dc, &calc);
  }
}

void PaintEdit(HWND h, WCHAR password) {
  const DWORD style = StyleOf(h);
  Painter p(h);
  if (!p.dc) return;
  // A read-only or disabled edit box asks for the static colours, as on the platform.
  const bool quiet = (style & ES_READONLY) || !IsWindowEnabled(h);
  HBRUSH ground = ControlBrush(h, p.dc, quiet ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(p.dc, &p.client, ground);
  std::u16string t = WindowText(h);
  if (password) t.assign(t.size(), password);
  SetBkMode(p.dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  RECT r = p.client;
  InflateRect(&r, -1, -1);
  UINT fmt = DT_NOPREFIX | DT_EXPANDTABS;
  if (style & ES_MULTILINE) fmt |= DT_WORDBREAK | DT_EDITCONTROL;
  else fmt |= DT_SINGLELINE;
  if (style & ES_CENTER) fmt |= DT_CENTER;
  else if (style & ES_RIGHT) fmt |= DT_RIGHT;
  Text(p.dc, t, r, fmt);
}

void PaintCombo(HWND h, int field_height, const std::u16string& text) {
  Painter p(h);
  if (!p.dc) return;
  HBRUSH ground = ControlBrush(h, p.dc, WM_CTLCOLOREDIT);
  RECT field{0, 0, p.client.right, std::min<int>(field_height + 4, p.client.bottom)};
  FillRect(p.dc, &field, ground);
  RECT edge = field;
  DrawEdge(p.dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const bool simple = (StyleOf(h) & 3) == CBS_SIMPLE;
  RECT button{edge.right - (simple ? 0 : kScrollBarSize), edge.top, edge.right, edge.bottom};
  if (!simple) {
    DrawEdge(p.dc, &button, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    POINT tri[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    HGDIOBJ ob = SelectObject(p.dc, GetSysColorBrush(COLOR_BTNTEXT));
    HGDIOBJ op = SelectObject(p.dc, GetStockObject(NULL_PEN));
    Polygon(p.dc, tri, 3);
    SelectObject(p.dc, op);
    SelectObject(p.dc, ob);
  }
  SetBkMode(p.dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  RECT tr{edge.left + 2, edge.top, button.left - 1, edge.bottom};
  Text(p.dc, text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace plat::ctl
