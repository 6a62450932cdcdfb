// Drawing menus: the menu bar in a window's frame, a pop-up menu, and the pictures of both
// that the automation layer gives.
#include <algorithm>

#include "menu_internal.h"
#include "menu_render.h"
#include "winsys/automation_hooks.h"
#include "plat/testing/render.h"
#include "win/wingdi.h"

namespace plat::menu {
namespace {

// Measures and paints menu bars and pop-ups with GDI, and composes pictures of a window with a
// menu open. Painting works from copies of the items, and the bar's rectangles serve both to draw
// titles and to place a pop-up under its title. PopupSize and PaintPopup use the same row heights
// and must change together. The picture functions turn window positions into picture coordinates,
// then Compose copies the window's picture onto a larger bitmap and paints the menu over it.
constexpr int kBarItemPad = 7;  // on either side of a bar title
constexpr int kPopupRow = 19;   // a text row of a pop-up
constexpr int kSeparatorRow = 8;
constexpr int kCheckColumn = 20;  // the check mark's column at a pop-up's left
constexpr int kArrowColumn = 18;  // the sub-menu arrow's column at the right

HFONT MenuFont() {
  // Made once and shared by the later calls, so callers select the old font back and must not
  // delete this one.
  static HFONT font = [] {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"MS Shell Dlg";
    // The name is copied without a terminator; the zeroed structure supplies it.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
  }();
  return font;
}

// The text without its '&' marks ("&&" is one '&'), and the part after a tab (the keys).
void SplitText(const std::u16string& t, std::u16string* label, std::u16string* keys) {
  // "&Close\tAlt+F4" gives the label "Close" and the keys "Alt+F4"; "Save && Exit" gives "Save &
  // Exit". A '&' at the very end has nothing to mark and is kept.
  const std::size_t tab = t.find(u'\t');
  const std::u16string l = t.substr(0, tab);
  if (keys) *keys = tab == std::u16string::npos ? u"" : t.substr(tab + 1);
  label->clear();
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i] == u'&' && i + 1 < l.size()) ++i;
    label->push_back(l[i]);
  }
}

int TextWidth(HDC dc, const std::u16string& s) {
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

void DrawLabel(HDC dc, const std::u16string& s, RECT r, UINT fmt, bool grey) {
  SetBkMode(dc, TRANSPARENT);
  if (grey) {
    // Grey text with the etched highlight below it, as the platform draws disabled items.
    RECT e = r;
    // The highlight goes one pixel right and down and is drawn first, so that the grey text lies
    // on top of it.
    OffsetRect(&e, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &e, fmt);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
  }
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, fmt);
}

}  // namespace

// One rectangle per item, in item order, so an index here is also the item's position in the bar.
// Titles run left to right without wrapping, and `area.right` is not consulted.
std::vector<RECT> BarItemRects(HDC dc, HMENU bar, RECT area) {
  std::vector<RECT> out;
  HGDIOBJ old = SelectObject(dc, MenuFont());
  int x = area.left;
  for (const auto& it : Items(bar)) {
    std::u16string label;
    SplitText(it.text, &label, nullptr);
    const int w = TextWidth(dc, label) + 2 * kBarItemPad;
    out.push_back(RECT{x, area.top, x + w, area.bottom});
    x += w;
  }
  SelectObject(dc, old);
  return out;
}

void PaintBar(HDC dc, HMENU bar, RECT area, int open) {
  FillRect(dc, &area, GetSysColorBrush(COLOR_MENU));
  const auto rects = BarItemRects(dc, bar, area);
  const auto items = Items(bar);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  // The items are fetched separately from the rectangles, and the menu could change in between, so
  // the loop stops at the shorter list.
  for (std::size_t i = 0; i < items.size() && i < rects.size(); ++i) {
    std::u16string label;
    SplitText(items[i].text, &label, nullptr);
    RECT r = rects[i];
    if (static_cast<int>(i) == open) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    // SplitText has already resolved the '&' marks. Without DT_NOPREFIX a literal '&' left in the
    // label would be taken as a mark again.
    DrawLabel(dc, label, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX, (items[i].state & MFS_GRAYED) != 0);
  }
  SelectObject(dc, old);
}

SIZE PopupSize(HMENU popup) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  // The height starts at 4 for two pixels of border above and below. Two text rows and a separator
  // give 4 + 19 + 8 + 19 = 50.
  int label_w = 0, keys_w = 0, h = 4;
  for (const auto& it : Items(popup)) {
    if (it.type & MFT_SEPARATOR) {
      h += kSeparatorRow;
      continue;
    }
    std::u16string label, keys;
    SplitText(it.text, &label, &keys);
    label_w = std::max(label_w, TextWidth(dc, label));
    // Sixteen pixels keep the keys apart from the label; a pop-up in which no item has keys gets
    // no such column.
    keys_w = std::max(keys_w, keys.empty() ? 0 : TextWidth(dc, keys) + 16);
    h += kPopupRow;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  // A widest label of 50 with no keys gives 20 + 50 + 0 + 18 + 4 = 92; the width does not fall
  // below 60.
  return SIZE{std::max(60, kCheckColumn + label_w + keys_w + kArrowColumn + 4), h};
}

void PaintPopup(HDC dc, HMENU popup, POINT at, int hilite) {
  const SIZE sz = PopupSize(popup);
  RECT frame{at.x, at.y, at.x + sz.cx, at.y + sz.cy};
  FillRect(dc, &frame, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  int y = at.y + 2;
  // Separators are counted too, so `hilite` is a position in the menu, as elsewhere; -1 lights no
  // row.
  int index = 0;
  for (const auto& it : Items(popup)) {
    if (it.type & MFT_SEPARATOR) {
      RECT s{at.x + 2, y + kSeparatorRow / 2 - 1, frame.right - 2, y + kSeparatorRow / 2 + 1};
      DrawEdge(dc, &s, EDGE_ETCHED, BF_TOP);
      y += kSeparatorRow;
      ++index;
      continue;
    }
    RECT row{at.x + 2, y, frame.right - 2, y + kPopupRow};
    const bool grey = (it.state & MFS_GRAYED) != 0;
    const bool lit = index == hilite;
    if (lit) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    std::u16string label, keys;
    SplitText(it.text, &label, &keys);
    // Label and keys share this rectangle, one aligned left and the other right. They do not meet
    // because PopupSize added up both widths.
    RECT text = row;
    text.left += kCheckColumn;
    text.right -= kArrowColumn;
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // A lit row that is grey takes the other branch, so it still looks disabled on the highlight.
    if (lit && !grey) {
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, fmt | DT_LEFT);
      DrawTextW(dc, keys.c_str(), static_cast<int>(keys.size()), &text, fmt | DT_RIGHT);
    } else {
      DrawLabel(dc, label, text, fmt | DT_LEFT, grey);
      DrawLabel(dc, keys, text, fmt | DT_RIGHT, grey);
    }
    const COLORREF mark = GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    HPEN pen = CreatePen(PS_SOLID, 1, mark);
    HGDIOBJ op = SelectObject(dc, pen);
    const int cy = (row.top + row.bottom) / 2;
    if (it.state & MFS_CHECKED) {
      if (it.type & MFT_RADIOCHECK) {
        HBRUSH b = CreateSolidBrush(mark);
        HGDIOBJ ob = SelectObject(dc, b);
        Ellipse(dc, row.left + 6, cy - 3, row.left + 13, cy + 4);
        SelectObject(dc, ob);
        DeleteObject(b);
      } else {
        for (int k = 0; k < 3; ++k) {  // a tick three pixels thick
          // Each pass draws the same stroke one pixel lower: two pixels down to the right, then
          // five up.
          MoveToEx(dc, row.left + 6, cy - 1 + k, nullptr);
          LineTo(dc, row.left + 8, cy + 1 + k);
          LineTo(dc, row.left + 13, cy - 4 + k);
        }
      }
    }
    if (it.sub) {
      for (int k = 0; k < 4; ++k) {  // the arrow of a sub-menu
        // LineTo leaves out its end point, so the four columns are 7, 5, 3 and 1 pixels high and
        // form a triangle pointing right.
        MoveToEx(dc, row.right - 10 + k, cy - 3 + k, nullptr);
        LineTo(dc, row.right - 10 + k, cy + 4 - k);
      }
    }
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, op);
    DeleteObject(pen);
    y += kPopupRow;
    ++index;
  }
  SelectObject(dc, old);
}

}  // namespace plat::menu

namespace plat::automation {
namespace {

// The window's picture with `popup` drawn at `at` (picture coordinates) over it.
Image Compose(HWND window, HMENU popup, POINT at, int open_bar_item) {
  Image base = Picture(window);
  if (base.pixels.empty()) return base;
  const SIZE sz = popup ? menu::PopupSize(popup) : SIZE{0, 0};
  // The canvas grows when the pop-up reaches past the window: one at x 300 and 120 wide over a
  // 400-wide picture needs 300 + 120 + 4 = 424.
  const int w = std::max(base.width, static_cast<int>(at.x + sz.cx + 4));
  const int h = std::max(base.height, static_cast<int>(at.y + sz.cy + 4));
  HBITMAP bmp = nullptr;
  HDC dc = CreateBitmapDC(w, h, &bmp);
  if (!dc) return base;
  for (int y = 0; y < base.height; ++y)
    for (int x = 0; x < base.width; ++x) SetPixel(dc, x, y, base.at(x, y));
  HMENU bar = GetMenu(window);
  if (bar && open_bar_item >= 0) {
    RECT wr, cr;
    GetWindowRect(window, &wr);
    GetClientRect(window, &cr);
    POINT c0{0, 0};
    ClientToScreen(window, &c0);
    // Subtracting the window's origin turns screen positions into picture ones; the bar is the
    // strip just above the client area. With the window at y 100 and the client area at y 146, it
    // runs from 26 to 46.
    RECT area{c0.x - wr.left, c0.y - wr.top - menu::kMenuBarHeight, c0.x - wr.left + cr.right, c0.y - wr.top};
    menu::PaintBar(dc, bar, area, open_bar_item);
  }
  if (popup) menu::PaintPopup(dc, popup, at, -1);
  Image out;
  // The pixels are read out before the device context and bitmap are deleted.
  ReadBitmap(bmp, &out);
  DeleteDC(dc);
  DeleteObject(bmp);
  return out;
}

}  // namespace

Image MenuPicture(HWND window, int popup) {
  HMENU bar = IsWindow(window) ? GetMenu(window) : nullptr;
  if (!bar || popup < 0) return Picture(window);
  // Null both for a position past the end and for an item without a pop-up. Getting past this
  // check means `popup` is a real position, which the index into `rects` below relies on.
  HMENU sub = GetSubMenu(bar, popup);
  if (!sub) {
    ReportFailure("the menu bar has no pop-up " + std::to_string(popup));
    return Picture(window);
  }
  RECT wr;
  GetWindowRect(window, &wr);
  POINT c0{0, 0};
  ClientToScreen(window, &c0);
  // The width of 2000 is only nominal: titles are laid out from the left edge and not clipped, and
  // just the left side of one rectangle is used.
  RECT area{c0.x - wr.left, c0.y - wr.top - menu::kMenuBarHeight, c0.x - wr.left + 2000, c0.y - wr.top};
  HDC dc = CreateCompatibleDC(nullptr);
  const auto rects = menu::BarItemRects(dc, bar, area);
  DeleteDC(dc);
  const POINT at{rects[static_cast<std::size_t>(popup)].left, area.bottom};
  return Compose(window, sub, at, popup);
}

// `at` is in client coordinates. It goes through screen coordinates to picture ones, which start
// at the window's outer corner. The -1 leaves the bar as it is in the window's picture.
Image PopupMenuPicture(HWND window, HMENU menu, POINT at) {
  RECT wr;
  GetWindowRect(window, &wr);
  POINT p = at;
  ClientToScreen(window, &p);
  return Compose(window, menu, POINT{p.x - wr.left, p.y - wr.top}, -1);
}

}  // namespace plat::automation
