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

// Where a single line of text drawn in `r` with `fmt` (DT_VCENTER, DT_RIGHT) stands.
RECT TextBounds(HDC dc, const std::u16string& t, const RECT& r, UINT fmt) {
  RECT calc = r;
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &calc,
            (fmt & ~(DT_VCENTER | DT_RIGHT | DT_CENTER)) | DT_CALCRECT);
  const int w = calc.right - calc.left, h = calc.bottom - calc.top;
  if (fmt & DT_RIGHT) calc.left = r.right - w;
  else if (fmt & DT_CENTER) calc.left = r.left + (r.right - r.left - w) / 2;
  if (fmt & DT_VCENTER) calc.top = r.top + (r.bottom - r.top - h) / 2;
  calc.right = std::min<LONG>(calc.left + w, r.right);
  calc.bottom = calc.top + h;
  return calc;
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
    DRAWITEMSTRUCT di{ODT_STATIC,
                      static_cast<UINT>(GetDlgCtrlID(h)),
                      0,
                      ODA_DRAWENTIRE,
                      IsWindowEnabled(h) ? 0u : ODS_DISABLED,
                      h,
                      p.dc,
                      p.client,
                      0};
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
    case SS_GRAYFRAME: FrameRect(p.dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(p.dc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_ETCHEDFRAME: DrawEdge(p.dc, &r, EDGE_ETCHED, BF_RECT); return;
    case SS_ETCHEDHORZ: DrawEdge(p.dc, &r, EDGE_ETCHED, BF_TOP); return;
    case SS_ETCHEDVERT: DrawEdge(p.dc, &r, EDGE_ETCHED, BF_LEFT); return;
    default: break;
  }
  FillRect(p.dc, &r, ground);
  if (style & SS_SUNKEN) DrawEdge(p.dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (type == SS_BITMAP || type == SS_ICON) {
    Bitmap(p.dc, reinterpret_cast<HBITMAP>(SendMessageW(h, STM_GETIMAGE, IMAGE_BITMAP, 0)), r,
           (style & SS_CENTERIMAGE) != 0);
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
    // A group box stands above the controls it frames (templates list it first): it draws
    // its frame and its text and leaves its interior to them.
    SIZE sz{};
    GetTextExtentPoint32W(p.dc, u"M", 1, &sz);
    RECT frame{r.left, r.top + sz.cy / 2, r.right, r.bottom};
    DrawEdge(p.dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      // The text breaks the frame's top line: ground behind the text and a pixel either side.
      RECT tr{r.left + 8, r.top, r.right - 8, r.top + sz.cy};
      RECT calc = TextBounds(p.dc, text, tr, DT_SINGLELINE);
      calc.left -= 2;
      calc.right = std::min<LONG>(calc.right + 2, tr.right);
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
  // Check boxes and radio buttons: a 13-pixel mark, then the text beside it. The mark's
  // inside is the face colour while the button is held down or disabled, its tick or dot grey
  // when disabled.
  FillRect(p.dc, &r, ground);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  const bool face = pushed || !enabled;
  const int box = 13;
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  const int top = r.top + (r.bottom - r.top - box) / 2;
  RECT mark = left_text ? RECT{r.right - box, top, r.right, top + box} : RECT{r.left, top, r.left + box, top + box};
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (radio) {
    HGDIOBJ ob = SelectObject(p.dc, GetSysColorBrush(face ? COLOR_BTNFACE : COLOR_WINDOW));
    HPEN grey = enabled ? nullptr : CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ op = SelectObject(p.dc, grey ? static_cast<HGDIOBJ>(grey) : GetStockObject(BLACK_PEN));
    Ellipse(p.dc, mark.left, mark.top, mark.right, mark.bottom);
    if (check == BST_CHECKED) {
      SelectObject(p.dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      Ellipse(p.dc, mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4);
    }
    SelectObject(p.dc, op);
    SelectObject(p.dc, ob);
    if (grey) DeleteObject(grey);
  } else {
    UINT state = DFCS_BUTTONCHECK;
    if (check != BST_UNCHECKED) state |= DFCS_CHECKED;
    if (check == BST_INDETERMINATE) state |= DFCS_BUTTON3STATE;
    if (!enabled) state |= DFCS_INACTIVE;
    if (pushed) state |= DFCS_PUSHED;
    DrawFrameControl(p.dc, &mark, DFC_BUTTON, state);
  }
  RECT tr = r;
  if (left_text) tr.right = mark.left - 4;
  else tr.left = mark.right + 4;
  const UINT fmt = DT_SINGLELINE | DT_VCENTER | (left_text ? DT_RIGHT : 0);
  Text(p.dc, text, tr, fmt);
  if (GetFocus() == h && !text.empty()) {
    // The focus rectangle frames the text with a pixel to spare.
    RECT focus = TextBounds(p.dc, text, tr, fmt);
    InflateRect(&focus, 1, 1);
    IntersectRect(&focus, &focus, &p.client);
    DrawFocusRect(p.dc, &focus);
  }
}

namespace {

// One line of an edit box as it is shown: where it starts in the text, and its characters.
struct EditLine {
  std::size_t start = 0;
  std::u16string text;
};

int Extent(HDC dc, std::u16string_view t) {
  SIZE sz{};
  if (!t.empty()) GetTextExtentPoint32W(dc, t.data(), static_cast<int>(t.size()), &sz);
  return sz.cx;
}

// The lines of a text: one for a single-line box; for a multi-line one each paragraph, wrapped
// at the last space that fits `width` (or at a character, for a word wider than the box) unless
// the box scrolls sideways (ES_AUTOHSCROLL). Tabs show as spaces.
std::vector<EditLine> EditLines(HDC dc, const std::u16string& t, int width, bool multi, bool wrap) {
  std::vector<EditLine> lines;
  auto add = [&](std::size_t at, std::u16string_view part) {
    EditLine l{at, std::u16string(part)};
    std::replace(l.text.begin(), l.text.end(), u'\t', u' ');
    lines.push_back(std::move(l));
  };
  if (!multi) {
    add(0, t);
    return lines;
  }
  std::size_t at = 0;
  while (true) {
    std::size_t end = t.find(u'\n', at);
    std::size_t para_end = end == std::u16string::npos ? t.size() : end;
    if (para_end > at && t[para_end - 1] == u'\r') --para_end;
    std::size_t from = at;
    while (wrap && width > 0 && Extent(dc, std::u16string_view(t).substr(from, para_end - from)) > width) {
      std::size_t fit = from + 1;
      while (fit < para_end && Extent(dc, std::u16string_view(t).substr(from, fit + 1 - from)) <= width) ++fit;
      std::size_t cut = fit;
      for (std::size_t k = fit; k > from; --k)
        if (t[k - 1] == u' ') {
          cut = k;
          break;
        }
      add(from, std::u16string_view(t).substr(from, cut - from));
      from = cut;
    }
    add(from, std::u16string_view(t).substr(from, para_end - from));
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace

void PaintEdit(HWND h, WCHAR password, DWORD sel_start, DWORD sel_end) {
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
  TEXTMETRICW tm{};
  GetTextMetricsW(p.dc, &tm);
  const int line_h = std::max<int>(tm.tmHeight, 1);
  const bool multi = (style & ES_MULTILINE) != 0;
  const std::vector<EditLine> lines = EditLines(p.dc, t, r.right - r.left, multi, multi && !(style & ES_AUTOHSCROLL));
  // The selection shows while the box has the focus (always with ES_NOHIDESEL).
  const std::size_t a = std::min(sel_start, sel_end), b = std::max(sel_start, sel_end);
  const bool show_sel = a < b && IsWindowEnabled(h) && (GetFocus() == h || (style & ES_NOHIDESEL));
  int y = r.top;
  for (const EditLine& ln : lines) {
    if (y >= r.bottom) break;
    const int w = Extent(p.dc, ln.text);
    int x = r.left;
    if (style & ES_CENTER) x = r.left + (r.right - r.left - w) / 2;
    else if (style & ES_RIGHT) x = r.right - w;
    RECT clip{r.left, y, r.right, std::min<LONG>(y + line_h, r.bottom)};
    ExtTextOutW(p.dc, x, y, ETO_CLIPPED, &clip, ln.text.c_str(), static_cast<UINT>(ln.text.size()), nullptr);
    const std::size_t from = std::max(a, ln.start), to = std::min(b, ln.start + ln.text.size());
    if (show_sel && from < to) {
      const std::u16string_view all(ln.text);
      const int x0 = x + Extent(p.dc, all.substr(0, from - ln.start));
      const int x1 = x + Extent(p.dc, all.substr(0, to - ln.start));
      RECT hl{std::max<LONG>(x0, r.left), clip.top, std::min<LONG>(x1, r.right), clip.bottom};
      FillRect(p.dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
      const COLORREF old = SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      const std::u16string part(all.substr(from - ln.start, to - from));
      ExtTextOutW(p.dc, x0, y, ETO_CLIPPED, &hl, part.c_str(), static_cast<UINT>(part.size()), nullptr);
      SetTextColor(p.dc, old);
    }
    y += line_h;
  }
}

void PaintDropButton(HDC dc, const RECT& r, bool enabled) {
  RECT button = r;
  DrawEdge(dc, &button, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const POINT tri[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  HGDIOBJ ob = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, tri, 3);
  SelectObject(dc, op);
  SelectObject(dc, ob);
}

void PaintCombo(HWND h, int field_height, const std::u16string& text, bool dropped) {
  Painter p(h);
  if (!p.dc) return;
  const bool enabled = IsWindowEnabled(h) != FALSE;
  HBRUSH ground = ControlBrush(h, p.dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  RECT field{0, 0, p.client.right, std::min<int>(field_height + 4, p.client.bottom)};
  FillRect(p.dc, &field, ground);
  RECT edge = field;
  DrawEdge(p.dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const UINT kind = StyleOf(h) & 3;
  const bool simple = kind == CBS_SIMPLE;
  RECT button{edge.right - (simple ? 0 : kScrollBarSize), edge.top, edge.right, edge.bottom};
  if (!simple) PaintDropButton(p.dc, button, enabled);
  SetBkMode(p.dc, TRANSPARENT);
  if (!enabled) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  RECT tr{edge.left + 2, edge.top, button.left - 1, edge.bottom};
  if (enabled && GetFocus() == h && !dropped && !text.empty()) {
    // The focused field shows its text selected; a drop-down list adds the focus rectangle.
    RECT sel = TextBounds(p.dc, text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (kind == CBS_DROPDOWNLIST) sel = RECT{edge.left + 1, edge.top + 1, button.left - 1, edge.bottom - 1};
    else InflateRect(&sel, 1, 0);
    FillRect(p.dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    if (kind == CBS_DROPDOWNLIST) DrawFocusRect(p.dc, &sel);
  }
  Text(p.dc, text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace plat::ctl
