// How a list view looks: its ground (colour, picture), each item's state icon, icon and label
// and, in report view, its cells and grid lines; selected items in the highlight colours
// while the list has the focus (button-face colours without it, with LVS_SHOWSELALWAYS), the
// focused item with a dotted frame. The parent takes part through NM_CUSTOMDRAW: asked before
// painting, before each item and, when it wants, before each cell; its colours apply to
// unselected items, and it may draw an item itself.
#include <algorithm>

#include "ctl_listview.h"

namespace plat::lv {
namespace {

constexpr int kLabelPad = 2;
constexpr int kCellPad = 6;
constexpr COLORREF kKey = RGB(255, 0, 255);  // transparent ground of pictures made here

struct Brush {
  HBRUSH b;
  explicit Brush(COLORREF c) : b(CreateSolidBrush(c)) {}
  ~Brush() { DeleteObject(b); }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
};

void Fill(HDC dc, const RECT& r, COLORREF c) {
  Brush b(c);
  FillRect(dc, &r, b.b);
}

// The parent can change cd, the items or the list itself during this call, so callers test the
// list again before they use it.
LRESULT CustomDraw(HWND h, NMLVCUSTOMDRAW* cd) { return plat::NotifyParent(h, NM_CUSTOMDRAW, &cd->nmcd.hdr); }

void Background(HWND h, HDC dc, const RECT& c) {
  const ListView* st = LV(h);
  if (st->bk != CLR_NONE) Fill(dc, c, st->bk);
  BITMAP bm{};
  // Besides a missing picture this rules out a zero size, by which the tiling below takes
  // remainders.
  if (!st->bk_image || !GetObjectW(st->bk_image, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, st->bk_image);
  if (st->bk_flags & LVBKIF_STYLE_TILE) {
    // Tiles fixed to the view, so they scroll with the items.
    const int ox = -(st->scroll_x % bm.bmWidth), oy = -(st->scroll_y % bm.bmHeight);
    // Starting at or before the edge leaves no gap: scrolled by 70 with a picture 32 wide, the
    // first tile begins at -(70 % 32) = -6.
    for (int y = oy; y < c.bottom; y += bm.bmHeight)
      for (int x = ox; x < c.right; x += bm.bmWidth) BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
  } else {
    // The position is a percentage of the free space: 0 is flush left, 100 flush right, and 50
    // puts a picture 100 wide at x = 100 in a client of 300.
    const int x = (static_cast<int>(c.right) - bm.bmWidth) * st->bk_x / 100;
    const int y = (static_cast<int>(c.bottom) - bm.bmHeight) * st->bk_y / 100;
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
  }
  // A bitmap can be selected into one DC at a time, so it is taken out before the DC goes, ready
  // for the next paint.
  SelectObject(src, old);
  DeleteDC(src);
}

void DrawLabel(HDC dc, const std::u16string& t, RECT r, UINT fmt) {
  // Padding can leave nothing of a narrow column, in which case there is no room to draw in.
  if (t.empty() || r.right <= r.left) return;
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, fmt | DT_NOPREFIX);
}

UINT AlignOf(int fmt) {
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
  }
}

// The picture of item i at `parts` (the list's own icon and state icon), for painting and for
// drag images.
void Pictures(HWND h, HDC dc, int i, const ItemParts& parts, UINT state, bool selected_look) {
  const ListView* st = LV(h);
  const UINT view = ViewOf(h);
  // The state image number is one-based and sits in bits 12 to 15; 0 means none. A state of 0x2000
  // gives 2 and draws image 1 of the list.
  const int check = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
  if (st->state && check > 0) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(st->state, &cx, &cy);
    ImageList_Draw(st->state, check - 1, dc, parts.state.left,
                   parts.state.top + (parts.state.bottom - parts.state.top - cy) / 2, ILD_TRANSPARENT);
  }
  HIMAGELIST list = view == LVS_ICON ? st->normal : st->small;
  const int image = ItemImage(h, i);
  // ItemImage may ask the parent, so the list view is tested once more before drawing.
  if (!list || image < 0 || !LV(h)) return;
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  // A cut item is drawn half blended: into the window colour normally, into the default blend
  // colour when it has the selected look.
  const UINT style = ILD_TRANSPARENT | (selected_look ? ILD_SELECTED : 0u) | (state & LVIS_OVERLAYMASK) |
                     ((state & LVIS_CUT) ? ILD_BLEND50 : 0u);
  ImageList_DrawEx(list, image, dc, parts.icon.left, parts.icon.top + (parts.icon.bottom - parts.icon.top - cy) / 2, 0,
                   0, CLR_NONE, (state & LVIS_CUT) && !selected_look ? GetSysColor(COLOR_WINDOW) : CLR_DEFAULT, style);
}

// Paints one item in layers: ground, pictures, texts, focus frame. Between them it may call the
// parent, and after such a call it gives up if the list ended or its generation changed, since i
// and parts would no longer match. The loop in Paint stops on the same test.
void DrawItem(HWND h, HDC dc, int i, const Metrics& m, bool notify_items) {
  const ItemParts parts = PartsOf(h, i, m);
  RECT c;
  GetClientRect(h, &c);
  RECT seen;
  // An item out of sight is left before the parent is asked about it.
  if (!IntersectRect(&seen, &parts.bounds, &c)) return;
  ListView* st = LV(h);
  const std::uint64_t gen = st->generation;
  const UINT state = ItemState(h, i);
  if (!LV(h) || LV(h)->generation != gen) return;
  const bool has_focus = GetFocus() == h;
  // Selection shows with the focus or with LVS_SHOWSELALWAYS; a drop target shows in either case,
  // and in the active colours.
  const bool selected = ((state & LVIS_SELECTED) && (has_focus || (plat::ctl::StyleOf(h) & LVS_SHOWSELALWAYS))) ||
                        (state & LVIS_DROPHILITED);
  const bool active = has_focus || (state & LVIS_DROPHILITED);
  COLORREF text = st->text, text_bk = st->text_bk == CLR_DEFAULT ? st->bk : st->text_bk;

  NMLVCUSTOMDRAW cd{};
  // Kept because the parent may select another font for this item; CDRF_NEWFONT puts this one back
  // below, so the next item starts with the control's font.
  HGDIOBJ font_before = GetCurrentObject(dc, OBJ_FONT);
  LRESULT answer = CDRF_DODEFAULT;
  if (notify_items) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = parts.bounds;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
    cd.nmcd.uItemState =
        ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0u) | ((state & LVIS_FOCUSED) && has_focus ? CDIS_FOCUS : 0u);
    // Indexing is valid here because the generation was compared just above.
    cd.nmcd.lItemlParam = st->items[static_cast<std::size_t>(i)].lparam;
    cd.clrText = text;
    cd.clrTextBk = text_bk;
    answer = CustomDraw(h, &cd);
    if (!LV(h) || LV(h)->generation != gen) return;
    st = LV(h);
    if (answer & CDRF_SKIPDEFAULT) return;
    // The parent may have changed both colours in cd; they replace the list's own for this item.
    text = cd.clrText;
    text_bk = cd.clrTextBk;
  }
  const COLORREF sel_bk = GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
  const COLORREF sel_text = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  const UINT view = ViewOf(h);
  const bool full_row = view == LVS_REPORT && (st->ex_style & LVS_EX_FULLROWSELECT);

  // Ground of the label (the whole row with full-row selection).
  if (selected) Fill(dc, parts.select, sel_bk);
  else if (text_bk != CLR_NONE && text_bk != st->bk)
    Fill(dc, view == LVS_REPORT ? parts.bounds : parts.select, text_bk);
  // The pictures are drawn transparently, so the ground has to be filled before them.
  Pictures(h, dc, i, parts, state, selected && active);
  if (!LV(h) || LV(h)->generation != gen) return;

  SetBkMode(dc, TRANSPARENT);
  auto cell_colour = [&](int col) {
    COLORREF t = text;
    if (notify_items && (answer & CDRF_NOTIFYSUBITEMDRAW) && view == LVS_REPORT) {
      // A copy, so that what the parent writes for one cell reaches neither the next cell nor the
      // item's own post-paint notice. Just the text colour is taken from the answer.
      NMLVCUSTOMDRAW sub = cd;
      sub.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
      sub.iSubItem = col;
      sub.clrText = text;
      sub.clrTextBk = text_bk;
      CustomDraw(h, &sub);
      t = sub.clrText;
    }
    return t;
  };
  const std::u16string label = ItemText(h, i, 0);
  if (!LV(h) || LV(h)->generation != gen) return;
  const COLORREF label_colour = cell_colour(0);
  if (!LV(h) || LV(h)->generation != gen) return;
  SetTextColor(dc, selected ? sel_text : label_colour);
  if (view == LVS_ICON) {
    RECT r{parts.label.left + kLabelPad, parts.label.top + 1, parts.label.right - kLabelPad, parts.label.bottom};
    DrawLabel(dc, label, r, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
  } else {
    RECT r{parts.label.left + kLabelPad, parts.label.top, parts.label.right - kLabelPad, parts.label.bottom};
    if (view == LVS_REPORT) r.right = parts.label.right - kLabelPad;
    DrawLabel(dc, label, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  if (view == LVS_REPORT) {
    for (int col = 1; col < static_cast<int>(LV(h)->columns.size()); ++col) {
      // Copied, because fetching the cell's text may change the columns while this one is in use.
      const Column column = LV(h)->columns[static_cast<std::size_t>(col)];
      RECT cell = ColumnRect(h, col);
      cell.top = parts.bounds.top;
      cell.bottom = parts.bounds.bottom;
      // Cells scrolled out of sight are passed over before their text is asked for.
      if (cell.right <= 0 || cell.left >= c.right) continue;
      // The text comes from the column's subitem number, which need not equal its place among the
      // columns.
      const std::u16string t = ItemText(h, i, column.subitem);
      if (!LV(h) || LV(h)->generation != gen) return;
      const COLORREF colour = cell_colour(col);
      if (!LV(h) || LV(h)->generation != gen) return;
      // Without full-row selection the highlight covers the first column alone, so the other cells
      // keep their own colour.
      SetTextColor(dc, selected && full_row ? sel_text : colour);
      RECT r{cell.left + kCellPad, cell.top, cell.right - kCellPad, cell.bottom};
      DrawLabel(dc, t, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | AlignOf(column.fmt));
    }
  }
  // DrawFocusRect inverts what is under it, so it comes after the ground and the texts.
  if ((state & LVIS_FOCUSED) && has_focus) {
    RECT f = parts.select;
    DrawFocusRect(dc, &f);
  }
  if (answer & CDRF_NEWFONT) SelectObject(dc, font_before);
  if (notify_items && (answer & CDRF_NOTIFYPOSTPAINT)) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    CustomDraw(h, &cd);
  }
}

void GridLines(HWND h, HDC dc, const Metrics& m, const RECT& c) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(dc, pen);
  int right = 0;
  const int columns = static_cast<int>(LV(h)->columns.size());
  for (int col = 0; col < columns; ++col) {
    const RECT r = ColumnRect(h, col);
    right = std::max<int>(right, r.right);
    // The last pixel of each column, from under the header to the bottom of the client.
    MoveToEx(dc, r.right - 1, m.header_height, nullptr);
    LineTo(dc, r.right - 1, c.bottom);
  }
  // The last pixel of each row: with a header of 20 and rows of 17 the lines are at 36, 53 and so
  // on. They go on below the last item and end at the furthest column.
  for (int y = m.header_height + m.row_height - 1; y < c.bottom; y += std::max(m.row_height, 1)) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, right, y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) {
    EndPaint(h, &ps);
    return;
  }
  RECT c;
  GetClientRect(h, &c);
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = c;
  // Asked before anything is drawn. The answer decides whether the list paints at all, and whether
  // each item and the end of painting are announced.
  const LRESULT answer = CustomDraw(h, &cd);
  if (LV(h) && !(answer & CDRF_SKIPDEFAULT)) {
    Background(h, dc, c);
    const Metrics m = MetricsOf(h);
    const std::uint64_t gen = LV(h)->generation;
    int first = 0, last = Count(h) - 1;
    if (ViewOf(h) == LVS_REPORT) {
      first = LV(h)->top;
      // One row more than fits whole, so that a part row at the bottom is painted; DrawItem drops
      // a row that turns out to lie outside.
      last = std::min(last, first + (static_cast<int>(c.bottom) - m.header_height) / std::max(m.row_height, 1) + 1);
    }
    // Items out of sight are not drawn (a long icon list would be drawn whole on every paint).
    for (int i = first; i <= last && LV(h) && LV(h)->generation == gen && i < Count(h); ++i)
      if (!BelowOrRightOfSight(h, i, m, c)) DrawItem(h, dc, i, m, (answer & CDRF_NOTIFYITEMDRAW) != 0);
    // Drawn after the items, whose grounds would otherwise cover the lines.
    if (LV(h) && ViewOf(h) == LVS_REPORT && (LV(h)->ex_style & LVS_EX_GRIDLINES)) GridLines(h, dc, m, c);
    if (LV(h) && (answer & CDRF_NOTIFYPOSTPAINT)) {
      cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
      CustomDraw(h, &cd);
    }
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

// Draws the icon and label into a bitmap of their own size on the key colour, which the image list
// then leaves out.
HIMAGELIST CreateDragImage(HWND h, int i, POINT* at) {
  const Metrics m = MetricsOf(h);
  const ItemParts parts = PartsOf(h, i, m);
  RECT box;
  UnionRect(&box, &parts.icon, &parts.label);
  // At least 1 by 1, so that empty parts still give a bitmap that can be created.
  const int w = std::max<int>(box.right - box.left, 1), ht = std::max<int>(box.bottom - box.top, 1);
  HBITMAP bm = CreateBitmap(w, ht, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  Fill(dc, RECT{0, 0, w, ht}, kKey);
  // The parts move so that the box's top left becomes (0, 0) of the bitmap, and the drawing code
  // used for painting fits unchanged.
  ItemParts moved = parts;
  for (RECT* r : {&moved.icon, &moved.label, &moved.state, &moved.bounds, &moved.select})
    OffsetRect(r, -box.left, -box.top);
  // A state of 0 leaves out the state icon, the overlay and the cut look, so the drag picture is
  // the plain item.
  Pictures(h, dc, i, moved, 0, false);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, LV(h) ? LV(h)->text : 0);
  const UINT fmt = ViewOf(h) == LVS_ICON ? (DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS)
                                         : (DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  RECT r{moved.label.left + kLabelPad, moved.label.top, moved.label.right - kLabelPad, moved.label.bottom};
  DrawLabel(dc, ItemText(h, i, 0), r, fmt);
  if (old_font) SelectObject(dc, old_font);
  // The bitmap has to leave this DC before it is passed on, because it cannot be selected into a
  // second one meanwhile.
  SelectObject(dc, old);
  DeleteDC(dc);
  HIMAGELIST list = plat::ctl::MaskedImageList(bm, w, ht, kKey);
  DeleteObject(bm);
  // The box's corner, in view coordinates for the icon views and in client coordinates otherwise.
  if (at && LV(h)) {
    const bool icons = ViewOf(h) == LVS_ICON || ViewOf(h) == LVS_SMALLICON;
    *at = POINT{box.left + (icons ? LV(h)->scroll_x : 0), box.top + (icons ? LV(h)->scroll_y : 0)};
  }
  return list;
}

// Image 0 is the empty box and image 1 the ticked one, which Pictures reaches as state numbers 1
// and 2.
HIMAGELIST MakeCheckBoxes() {
  constexpr int kSize = 16, kBox = 13;
  HBITMAP bm = CreateBitmap(2 * kSize, kSize, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  Fill(dc, RECT{0, 0, 2 * kSize, kSize}, kKey);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  for (int k = 0; k < 2; ++k) {
    // Each box is 13 pixels in a 16-pixel image, one pixel in from the top left: the second spans
    // x from 17 to 30.
    RECT box{k * kSize + 1, 1, k * kSize + 1 + kBox, 1 + kBox};
    Fill(dc, box, GetSysColor(COLOR_WINDOW));
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    if (k == 1) {
      // The tick: three pixels thick, from the lower left up to the right.
      HGDIOBJ p = SelectObject(dc, pen);
      // For the ticked box this is (20, 6): the stroke goes to (22, 8), then up to (27, 3), and is
      // repeated twice, one pixel lower each time.
      const int x = box.left + 3, y = box.top + 5;
      for (int t = 0; t < 3; ++t) {
        MoveToEx(dc, x, y + t, nullptr);
        LineTo(dc, x + 2, y + 2 + t);
        LineTo(dc, x + 7, y - 3 + t);
      }
      SelectObject(dc, p);
    }
  }
  DeleteObject(pen);
  // ImageList_AddMasked needs the bitmap free of a DC, so it is deselected first. The strip, 32
  // pixels wide, is then split into two images, with the key colour transparent.
  SelectObject(dc, old);
  DeleteDC(dc);
  HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, 2, 2);
  ImageList_AddMasked(list, bm, kKey);
  DeleteObject(bm);
  return list;
}

}  // namespace plat::lv
