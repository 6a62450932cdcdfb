// Where a list view's items are. Report: rows under the header, one cell per column, the
// header moved sideways with the rows. List: columns of equal width filled top to bottom,
// scrolled by columns. Icons: a grid of the icon spacing filled row by row (by column with
// LVS_ALIGNLEFT), inside the first work area when there is one; an item put somewhere by
// LVM_SETITEMPOSITION stays there until LVM_ARRANGE. Small icons: a grid of equal cells.
// Everything here is in client coordinates unless it says view coordinates (client plus the
// scroll origin of the icon views).
#include <algorithm>

#include "ctl_listview.h"

namespace plat::lv {
namespace {

constexpr int kIconMargin = 2;     // above an icon in its grid cell, and between icon and label
constexpr int kLabelPad = 2;       // either side of a label's text
constexpr int kCellPad = 6;        // either side of a report cell's text
constexpr int kWheelLines = 3;     // rows one wheel step scrolls
constexpr int kMaxLabelLines = 2;  // lines of an icon's label unless it is selected and focused

bool IconViews(UINT v) { return v == LVS_ICON || v == LVS_SMALLICON; }

// A missing list or a failed query gives 0 by 0, and the layout below reads a zero width as "no
// such picture".
SIZE SizeOf(HIMAGELIST l) {
  SIZE s{0, 0};
  int cx = 0, cy = 0;
  if (l && ImageList_GetIconSize(l, &cx, &cy)) s = SIZE{cx, cy};
  return s;
}

// A DC with the control's font for measuring.
struct FontDC {
  HWND h;
  HDC dc;
  HGDIOBJ old;
  // The members are initialised in the order they are declared, so dc must stay before old: the
  // font is selected into the DC just obtained.
  explicit FontDC(HWND hwnd) : h(hwnd), dc(GetDC(hwnd)), old(plat::ctl::SelectControlFont(hwnd, dc)) {}
  ~FontDC() {
    // The previous font goes back before the DC is released.
    if (old) SelectObject(dc, old);
    ReleaseDC(h, dc);
  }
  FontDC(const FontDC&) = delete;
  FontDC& operator=(const FontDC&) = delete;
  int Width(const std::u16string& t) const {
    SIZE sz{};
    if (!t.empty()) GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    return sz.cx;
  }
};

RECT Client(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return c;
}

// Whole rows that fit the client height, a part row not counted: 100 pixels with rows of 17 give
// 5. The result is at least 1, because callers divide by it and take remainders of it.
int Rows(HWND h, const Metrics& m) {
  return std::max((static_cast<int>(Client(h).bottom)) / std::max(m.row_height, 1), 1);
}

// The same count with the header's height taken off first. A client smaller than its header still
// gives 1, so paging and clamping keep a usable page size.
int ReportRows(HWND h, const Metrics& m) {
  return std::max((static_cast<int>(Client(h).bottom) - m.header_height) / std::max(m.row_height, 1), 1);
}

int HeaderCount(HWND h) { return static_cast<int>(SendMessageW(LV(h)->header, HDM_GETITEMCOUNT, 0, 0)); }

// ColumnRect gives edges already moved by scroll_x, so it is added back here and the width does
// not depend on scrolling. Taking the furthest right edge instead of a sum makes the order of the
// columns irrelevant.
int ReportWidth(HWND h) {
  int w = 0;
  for (int k = 0; k < HeaderCount(h); ++k) w = std::max(w, static_cast<int>(ColumnRect(h, k).right) + LV(h)->scroll_x);
  return w;
}

// The grid place of item i in the icon views (view coordinates).
POINT GridPosition(HWND h, int i, const Metrics& m) {
  const ListView* st = LV(h);
  RECT area = Client(h);
  if (!st->work_areas.empty()) area = st->work_areas.front();
  const bool small = ViewOf(h) == LVS_SMALLICON;
  const int cw = small ? m.cell_width : m.spacing.cx, ch = small ? m.row_height : m.spacing.cy;
  if (plat::ctl::StyleOf(h) & LVS_ALIGNLEFT) {
    const int per_col = std::max((static_cast<int>(area.bottom - area.top)) / std::max(ch, 1), 1);
    return POINT{area.left + (i / per_col) * cw, area.top + (i % per_col) * ch};
  }
  const int per_row = std::max((static_cast<int>(area.right - area.left)) / std::max(cw, 1), 1);
  return POINT{area.left + (i % per_row) * cw, area.top + (i / per_row) * ch};
}

int LabelWidth(HWND h, int i, const FontDC& dc) { return dc.Width(ItemText(h, i, 0)); }

}  // namespace

// For icons, a list lower than 32 pixels, or none, counts as 32 high. With a 32-pixel icon, text
// 16 high and a system spacing of 75, the cell is max(75, 42) = 75 wide and 32 + 2 * 16 + 17 = 81
// high. The small-icon width is the one the last layout stored.
SIZE DefaultSpacing(HWND h, bool small_icons) {
  const ListView* st = LV(h);
  if (small_icons)
    return SIZE{st->cell_width, std::max({st->text_height, SizeOf(st->small).cy, SizeOf(st->state).cy}) + 1};
  const SIZE icon = SizeOf(st->normal);
  const SIZE with_icon{std::max(GetSystemMetrics(SM_CXICONSPACING), static_cast<int>(icon.cx) + 10),
                       std::max<int>(icon.cy, 32) + kMaxLabelLines * st->text_height + 17};
  return with_icon;
}

// A snapshot of the sizes at this moment. LayoutOnce changes header_height and cell_width, so it
// must take the snapshot after placing the header and then correct the cell width in it.
Metrics MetricsOf(HWND h) {
  const ListView* st = LV(h);
  Metrics m;
  m.icon = SizeOf(st->normal);
  m.small = SizeOf(st->small);
  m.state = SizeOf(st->state);
  // The extra pixel is the last line of each row, where the report view's grid lines are drawn.
  m.row_height = std::max({st->text_height, static_cast<int>(m.small.cy), static_cast<int>(m.state.cy)}) + 1;
  m.header_height = ViewOf(h) == LVS_REPORT ? st->header_height : 0;
  const SIZE def = DefaultSpacing(h, false);
  // Each direction falls back to the default by itself, so a caller may set just the width or just
  // the height.
  m.spacing = SIZE{st->spacing.cx > 0 ? st->spacing.cx : def.cx, st->spacing.cy > 0 ? st->spacing.cy : def.cy};
  // LayoutOnce stores 0 in views without equal cells; the floor of 1 keeps the divisions by
  // cell_width valid.
  m.cell_width = std::max(st->cell_width, 1);
  return m;
}

void MeasureFont(HWND h) {
  FontDC dc(h);
  TEXTMETRICW tm{};
  // When the query fails the earlier measurements stay. The floor of 1 matters because PartsOf
  // divides by text_height to count label lines.
  if (GetTextMetricsW(dc.dc, &tm)) {
    LV(h)->text_height = std::max<int>(tm.tmHeight, 1);
    LV(h)->char_width = std::max<int>(tm.tmAveCharWidth, 1);
  }
}

// The header answers in its own coordinates and its window sits at -scroll_x, so the shift turns
// them into client coordinates. The rectangle spans the whole client height, header included;
// callers that want one cell put the row's top and bottom in.
RECT ColumnRect(HWND h, int col) {
  RECT r{};
  SendMessageW(LV(h)->header, HDM_GETITEMRECT, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&r));
  OffsetRect(&r, -LV(h)->scroll_x, 0);
  r.top = 0;
  r.bottom = Client(h).bottom;
  return r;
}

// Lets painting skip an item without fetching its text. Items above or to the left are not ruled
// out here, since finding their far edges needs the measured label; DrawItem drops those by their
// bounds. The index must be valid.
bool BelowOrRightOfSight(HWND h, int i, const Metrics& m, const RECT& client) {
  if (ViewOf(h) != LVS_ICON) return false;
  const ListView* st = LV(h);
  const Item& it = st->items[static_cast<std::size_t>(i)];
  const POINT at = it.placed ? it.pos : GridPosition(h, i, m);
  // Every part lies at or below the cell's top, and right of its left less the state icon.
  return at.y - st->scroll_y >= client.bottom || at.x - st->scroll_x - m.state.cx >= client.right;
}

// View coordinates in the icon views, so the answer does not change with scrolling; in report and
// list view the top left of the item's bounds in client coordinates, which does.
POINT ItemPosition(HWND h, int i) {
  const Metrics m = MetricsOf(h);
  if (IconViews(ViewOf(h))) {
    const Item& it = LV(h)->items[static_cast<std::size_t>(i)];
    return it.placed ? it.pos : GridPosition(h, i, m);
  }
  const ItemParts p = PartsOf(h, i, m);
  return POINT{p.bounds.left, p.bounds.top};
}

ItemParts PartsOf(HWND h, int i) { return PartsOf(h, i, MetricsOf(h)); }

// The index must be valid on entry, and m must belong to the present layout. The item is copied,
// not referenced, because the vector holding it may change while the text is fetched.
ItemParts PartsOf(HWND h, int i, const Metrics& m) {
  // The label first: asking the parent for it may change the list (or end it).
  const Item item = LV(h)->items[static_cast<std::size_t>(i)];
  const std::u16string text = ItemText(h, i, 0);
  ItemParts p;
  const ListView* st = LV(h);
  // If the list ended during the fetch, the parts come back as constructed. Callers that go on to
  // use the list must test it again themselves.
  if (!IsWindow(h) || !st) return p;
  FontDC dc(h);
  const UINT view = ViewOf(h);
  if (view == LVS_ICON) {
    const POINT at = item.placed ? item.pos : GridPosition(h, i, m);
    const int x = at.x - st->scroll_x, y = at.y - st->scroll_y;
    const int icon_w = std::max<int>(m.icon.cx, 0);
    // Centred in the cell: with a spacing of 75 and an icon of 32 the icon starts 21 pixels from
    // the cell's left.
    const int icon_left = x + (m.spacing.cx - icon_w) / 2;
    p.icon = RECT{icon_left, y + kIconMargin, icon_left + icon_w, y + kIconMargin + static_cast<int>(m.icon.cy)};
    // Left of the icon with the bottoms in line. It can reach outside the cell, and the bounds
    // below do not include it, so hit testing checks this rectangle by itself.
    if (m.state.cx) p.state = RECT{p.icon.left - m.state.cx, p.icon.bottom - m.state.cy, p.icon.left, p.icon.bottom};
    // The label below, wrapped to the cell's width; two lines unless the item is selected and
    // has the focus, when it shows whole.
    const int room = std::max(static_cast<int>(m.spacing.cx) - 2 * kLabelPad - 2, 1);
    // DT_CALCRECT draws nothing: it grows calc.bottom to the wrapped height and can widen
    // calc.right for a word longer than the room, which is why the width is cut back to the room
    // below.
    RECT calc{0, 0, room, 0};
    if (!text.empty())
      DrawTextW(dc.dc, text.c_str(), static_cast<int>(text.size()), &calc,
                DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    const bool whole = (item.state & LVIS_FOCUSED) && (item.state & LVIS_SELECTED) && GetFocus() == h;
    // Rounded up to whole lines: a measured height of 33 with text 16 high gives 3. An empty label
    // still counts as one line, so it keeps a small rectangle under the icon.
    const int lines = std::max((static_cast<int>(calc.bottom) + st->text_height - 1) / st->text_height, 1);
    const int shown = whole ? lines : std::min(lines, kMaxLabelLines);
    const int tw = std::min<int>(calc.right, room) + 2 * kLabelPad;
    const int cx = x + m.spacing.cx / 2;
    // The left edge is derived from the middle and the right edge from the left, so an odd width
    // loses no pixel to the halving.
    p.label = RECT{cx - tw / 2, p.icon.bottom + kIconMargin, cx - tw / 2 + tw,
                   p.icon.bottom + kIconMargin + shown * st->text_height + 2};
    UnionRect(&p.bounds, &p.icon, &p.label);
    p.select = p.label;
    return p;
  }
  // One line: state icon, small icon, label.
  int x = 0, y = 0, cell_right = 0;
  if (view == LVS_REPORT) {
    const RECT c0 = ColumnRect(h, 0);
    x = c0.left;
    cell_right = c0.right;
    // Items before top get a y above the header's lower edge, possibly negative; their rectangles
    // are still consistent, just out of sight.
    y = m.header_height + (i - st->top) * m.row_height;
  } else if (view == LVS_LIST) {
    // Items run down each column: with 5 rows, item 12 is in column 2, row 2. Subtracting
    // first_column puts the columns scrolled past at a negative x.
    const int rows = Rows(h, m);
    x = (i / rows - st->first_column) * m.cell_width;
    y = (i % rows) * m.row_height;
    cell_right = x + m.cell_width;
  } else {
    const POINT at = item.placed ? item.pos : GridPosition(h, i, m);
    x = at.x - st->scroll_x;
    y = at.y - st->scroll_y;
    cell_right = x + m.cell_width;
  }
  const int bottom = y + m.row_height;
  // Indentation is counted in small-icon widths, or in single pixels when there is no small image
  // list, and applies in report view alone.
  int left = x + (view == LVS_REPORT ? item.indent * std::max<int>(m.small.cx, 1) : 0);
  if (m.state.cx) {
    p.state = RECT{left, y + (m.row_height - m.state.cy) / 2, left + m.state.cx,
                   y + (m.row_height - m.state.cy) / 2 + m.state.cy};
    left += m.state.cx;
  }
  // The margin keeps a small icon off the column's edge; when a state icon comes first, the icon
  // follows it directly.
  const int icon_left = left + (m.small.cx && view == LVS_REPORT && !m.state.cx ? kIconMargin : 0);
  // Without a small image list the rectangle has no width, so a point can never hit it and the
  // label starts at the same place.
  p.icon = RECT{icon_left, y, icon_left + m.small.cx, bottom};
  const int label_left = p.icon.right;
  const int text_w = dc.Width(text) + 2 * kLabelPad;
  // In report view the label part is the rest of the first column, while select covers the text or
  // the row. In the other one-line views label and select are both the text's width, cut at the
  // cell's edge.
  if (view == LVS_REPORT) {
    p.label = RECT{label_left, y, std::max(label_left, cell_right), bottom};
    // The end of the last column in client coordinates, but not less than the label's right, which
    // indentation can push past a narrow column.
    const int row_right = std::max(ReportWidth(h) - st->scroll_x, static_cast<int>(p.label.right));
    p.bounds = RECT{x, y, row_right, bottom};
    if (st->ex_style & LVS_EX_FULLROWSELECT) p.select = RECT{label_left, y, row_right, bottom};
    else p.select = RECT{label_left, y, std::min(label_left + text_w, std::max(label_left, cell_right)), bottom};
  } else {
    p.label = RECT{label_left, y, std::min(label_left + text_w, std::max(label_left, cell_right)), bottom};
    p.bounds = RECT{x, y, p.label.right, bottom};
    p.select = p.label;
  }
  return p;
}

RECT SubItemRect(HWND h, int i, int col, int code) {
  const Metrics m = MetricsOf(h);
  const ItemParts p = PartsOf(h, i, m);
  if (col == 0) {
    // The first column: the whole row for LVIR_BOUNDS, as the platform gives it.
    if (code == LVIR_ICON) return p.icon;
    if (code == LVIR_LABEL) return p.label;
    return p.bounds;
  }
  // Other columns take their sides from the header and their height from the row. They have no
  // icon, so LVIR_ICON gives a rectangle of no width at the cell's left edge.
  RECT r = ColumnRect(h, col);
  r.top = p.bounds.top;
  r.bottom = p.bounds.bottom;
  if (code == LVIR_ICON) r.right = r.left;
  return r;
}

int HitTest(HWND h, POINT pt, UINT* flags, int* sub) {
  const RECT c = Client(h);
  UINT f = 0;
  // The outside flags combine: a point at (-5, -3) is both LVHT_ABOVE and LVHT_TOLEFT. Inside the
  // client the answer stays LVHT_NOWHERE until a part is hit.
  if (pt.y < 0) f |= LVHT_ABOVE;
  if (pt.y >= c.bottom) f |= LVHT_BELOW;
  if (pt.x < 0) f |= LVHT_TOLEFT;
  if (pt.x >= c.right) f |= LVHT_TORIGHT;
  *sub = 0;
  *flags = f ? f : LVHT_NOWHERE;
  if (f) return -1;
  const Metrics m = MetricsOf(h);
  const UINT view = ViewOf(h);
  int first = 0, last = Count(h) - 1;
  if (view == LVS_REPORT) {
    if (pt.y < m.header_height) return -1;
    // Rows have equal height, so one division finds the only candidate: with a header of 20, rows
    // of 17 and top at 10, y = 60 gives 10 + 40 / 17 = item 12.
    const int i = LV(h)->top + (pt.y - m.header_height) / std::max(m.row_height, 1);
    first = last = i;
  }
  // The other views test the items in index order, so where two overlap the lower index wins.
  // Count is read again on each turn because PartsOf may ask the parent for a text.
  for (int i = std::max(first, 0); i <= last && i < Count(h); ++i) {
    const ItemParts p = PartsOf(h, i, m);
    // In report view the select rectangle stands for the label, so the space right of the text
    // hits the item just when full-row selection is on.
    UINT on = 0;
    if (PtInRect(&p.state, pt)) on = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, pt)) on = LVHT_ONITEMICON;
    else if (PtInRect(view == LVS_REPORT ? &p.select : &p.label, pt)) on = LVHT_ONITEMLABEL;
    if (!on) continue;
    *flags = on;
    // The row is known; now the header's item under x becomes the subitem. It stays 0 if no column
    // contains the point.
    if (view == LVS_REPORT)
      for (int k = 0; k < HeaderCount(h); ++k) {
        const RECT r = ColumnRect(h, k);
        if (pt.x >= r.left && pt.x < r.right) *sub = k;
      }
    return i;
  }
  return -1;
}

RECT ViewBounds(HWND h) {
  RECT all{0, 0, 0, 0};
  const Metrics m = MetricsOf(h);
  for (int i = 0; i < Count(h); ++i) {
    RECT b = PartsOf(h, i, m).bounds;
    // Adding the origin back turns client into view coordinates. UnionRect ignores an empty
    // rectangle, so the zero start does not pull the point (0, 0) into the result.
    OffsetRect(&b, LV(h)->scroll_x, LV(h)->scroll_y);
    UnionRect(&all, &all, &b);
  }
  return all;
}

namespace {

// The widest label with its icons, for the list and small-icon cells.
int CellWidth(HWND h, const Metrics& m) {
  const ListView* st = LV(h);
  // A column width set by the caller wins and saves measuring every label.
  if (ViewOf(h) == LVS_LIST && st->list_column_width > 0) return st->list_column_width;
  FontDC dc(h);
  int widest = 0;
  for (int i = 0; LV(h) && i < Count(h); ++i) widest = std::max(widest, LabelWidth(h, i, dc));
  // Fetching a text may have ended the list, and then st must not be touched. The 1 is a mere
  // placeholder: LayoutOnce tests the list before storing it.
  if (!LV(h)) return 1;
  const int w = m.state.cx + m.small.cx + widest + 2 * kLabelPad + 2 * kIconMargin;
  // At least eight average characters and at most the client width: with char_width 6 the floor is
  // 48. The upper bound is raised to the floor in a narrow client, because std::clamp needs its
  // bounds in order.
  return std::clamp(w, 16 * st->char_width / 2, std::max(static_cast<int>(Client(h).right), 16 * st->char_width / 2));
}

void SetBar(HWND h, int bar, bool wanted, int max, int page, int pos) {
  const DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (plat::ctl::StyleOf(h) & LVS_NOSCROLL) wanted = false;
  // Called just when the bar's state differs from the wish. Showing or hiding it can change the
  // client size, which Relayout notices between passes.
  if (wanted != ((plat::ctl::StyleOf(h) & flag) != 0)) ShowScrollBar(h, bar, wanted);
  if (!wanted) return;
  // The range ends at the last unit, not at the count. With 100 rows and a page of 10 it is 0 to
  // 99, and the bar's furthest position is 90, the same limit the layout clamps top to.
  SCROLLINFO si{
      sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(max, 0), static_cast<UINT>(std::max(page, 1)), pos, 0};
  SetScrollInfo(h, bar, &si, TRUE);
}

// One pass: the header's place, the origin kept in range, the bars.
void LayoutOnce(HWND h) {
  ListView* st = LV(h);
  const RECT c = Client(h);
  const UINT view = ViewOf(h);
  const DWORD style = plat::ctl::StyleOf(h);
  const bool header = view == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
  if (header) {
    // The header is moved left by scroll_x, so it is made that much wider to reach the right edge:
    // scrolled by 50 in a client of 300, it is 350 wide and spans -50 to 300.
    RECT space{0, 0, c.right + st->scroll_x, c.bottom};
    WINDOWPOS wp{};
    HDLAYOUT lay{&space, &wp};
    SendMessageW(st->header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&lay));
    SetWindowPos(st->header, nullptr, -st->scroll_x, 0, wp.cx, wp.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!IsWindowVisible(st->header)) ShowWindow(st->header, SW_SHOWNA);
    st->header_height = wp.cy;
  } else {
    // Reads the header's own style bit, since IsWindowVisible also says no while the list itself
    // is hidden.
    if (GetWindowLongW(st->header, GWL_STYLE) & WS_VISIBLE) ShowWindow(st->header, SW_HIDE);
    st->header_height = 0;
  }
  Metrics m = MetricsOf(h);
  const int cell = (view == LVS_LIST || view == LVS_SMALLICON) ? CellWidth(h, m) : 0;
  // Measuring the labels may have asked the parent for texts, so the list is looked up again
  // before anything is stored.
  st = LV(h);
  if (!st) return;
  st->cell_width = cell;
  m.cell_width = std::max(st->cell_width, 1);
  const int n = Count(h);
  switch (view) {
    case LVS_REPORT: {
      const int rows = ReportRows(h, m);
      // The limit keeps the last page full; with fewer items than rows it is 0 and the list goes
      // back to its start.
      st->top = std::clamp(st->top, 0, std::max(n - rows, 0));
      const int width = ReportWidth(h);
      st->scroll_x = std::clamp(st->scroll_x, 0, std::max(width - static_cast<int>(c.right), 0));
      SetBar(h, SB_VERT, n > rows, n - 1, rows, st->top);
      SetBar(h, SB_HORZ, width > c.right, width - 1, c.right, st->scroll_x);
      // Rows are scrolled by top, so a vertical origin left over from an icon view must not
      // remain.
      st->scroll_y = 0;
      break;
    }
    case LVS_LIST: {
      // A part-filled last column counts as a column: 12 items in rows of 5 need 3.
      const int rows = Rows(h, m), cols = (n + rows - 1) / rows;
      const int visible = std::max(static_cast<int>(c.right) / m.cell_width, 1);
      st->first_column = std::clamp(st->first_column, 0, std::max(cols - visible, 0));
      SetBar(h, SB_VERT, false, 0, 1, 0);
      SetBar(h, SB_HORZ, cols > visible, cols - 1, visible, st->first_column);
      st->scroll_x = st->scroll_y = 0;
      break;
    }
    default: {
      // The extent is built from whole cells, not from label rectangles, so no text has to be
      // fetched or measured to set the scroll range.
      RECT all{0, 0, 0, 0};
      for (int i = 0; i < n; ++i) {
        const Item& it = st->items[static_cast<std::size_t>(i)];
        const POINT at = it.placed ? it.pos : GridPosition(h, i, m);
        const bool small = view == LVS_SMALLICON;
        const RECT cell{at.x, at.y, at.x + (small ? m.cell_width : m.spacing.cx),
                        at.y + (small ? m.row_height : m.spacing.cy)};
        UnionRect(&all, &all, &cell);
      }
      st->scroll_x = std::clamp(st->scroll_x, 0, std::max(static_cast<int>(all.right - c.right), 0));
      st->scroll_y = std::clamp(st->scroll_y, 0, std::max(static_cast<int>(all.bottom - c.bottom), 0));
      SetBar(h, SB_VERT, all.bottom > c.bottom, all.bottom - 1, c.bottom, st->scroll_y);
      SetBar(h, SB_HORZ, all.right > c.right, all.right - 1, c.right, st->scroll_x);
      break;
    }
  }
}

}  // namespace

void Relayout(HWND h) {
  ListView* st = LV(h);
  // Moving the header or showing a bar can send messages back to the list; the flag keeps a nested
  // call from starting a layout inside this one.
  if (!st || st->in_layout) return;
  st->in_layout = true;
  // Showing or hiding a bar changes the client size: a second pass settles it.
  for (int pass = 0; pass < 3 && LV(h); ++pass) {
    const RECT before = Client(h);
    LayoutOnce(h);
    // The client size is the sign that it has settled. The limit of three passes stops a bar that
    // appears and disappears by turns from looping forever.
    if (EqualRect(&before, &(const RECT&)Client(h))) break;
  }
  if (!LV(h)) return;  // the parent ended the list while answering
  LV(h)->in_layout = false;
  InvalidateRect(h, nullptr, TRUE);
}

int TopIndex(HWND h) {
  switch (ViewOf(h)) {
    case LVS_REPORT: return Count(h) ? LV(h)->top : 0;
    // The first column may be scrolled to where the product passes the end, so it is held to the
    // last item.
    case LVS_LIST: return Count(h) ? std::min(LV(h)->first_column * Rows(h, MetricsOf(h)), Count(h) - 1) : 0;
    default: return 0;
  }
}

int CountPerPage(HWND h) {
  const Metrics m = MetricsOf(h);
  switch (ViewOf(h)) {
    case LVS_REPORT: return ReportRows(h, m);
    case LVS_LIST: return Rows(h, m) * std::max(static_cast<int>(Client(h).right) / m.cell_width, 1);
    default: return Count(h);
  }
}

// Moves the origin by the least that shows the item, then lets Relayout clamp it, update the bars
// and repaint. The index must be valid.
void EnsureVisible(HWND h, int i, bool partial) {
  ListView* st = LV(h);
  const Metrics m = MetricsOf(h);
  const RECT c = Client(h);
  switch (ViewOf(h)) {
    case LVS_REPORT: {
      const int rows = ReportRows(h, m);
      // The row just below the full ones counts as shown when partial is allowed and pixels remain
      // for it: header 20, 5 rows of 17 and a client of 110 leave 5 pixels.
      const bool shows_part = partial && i == st->top + rows && m.header_height + rows * m.row_height < c.bottom;
      // An item above becomes the top row; one below becomes the last full row: item 12 with 5
      // rows gives top 8, showing 8 to 12.
      if (i < st->top) st->top = i;
      else if (i >= st->top + rows && !shows_part) st->top = i - rows + 1;
      break;
    }
    case LVS_LIST: {
      const int rows = Rows(h, m), col = i / rows;
      const int visible = std::max(static_cast<int>(c.right) / m.cell_width, 1);
      if (col < st->first_column) st->first_column = col;
      else if (col >= st->first_column + visible) st->first_column = col - visible + 1;
      break;
    }
    default: {
      const RECT b = PartsOf(h, i, m).bounds;  // client coordinates
      // The origin moves by the overhang: a bottom at 230 in a client 200 high adds 30. Above and
      // to the left the edge is negative, so adding it moves the origin back.
      if (b.bottom > c.bottom && !(partial && b.top < c.bottom)) st->scroll_y += b.bottom - c.bottom;
      if (b.top < 0 && !(partial && b.bottom > 0)) st->scroll_y += b.top;
      if (b.right > c.right && !(partial && b.left < c.right)) st->scroll_x += b.right - c.right;
      if (b.left < 0 && !(partial && b.right > 0)) st->scroll_x += b.left;
      break;
    }
  }
  Relayout(h);
}

void ScrollBy(HWND h, int dx, int dy) {
  ListView* st = LV(h);
  const Metrics m = MetricsOf(h);
  // Pixels to whole units, rounded away from zero so that a small request still moves: with rows
  // of 17, 20 pixels give 2 steps, -20 give -2 and 1 gives 1.
  auto steps = [](int px, int unit) { return px > 0 ? (px + unit - 1) / unit : -((-px + unit - 1) / unit); };
  switch (ViewOf(h)) {
    case LVS_REPORT:
      st->top += steps(dy, std::max(m.row_height, 1));
      st->scroll_x += dx;
      break;
    // List view moves by columns alone, so dy has no effect here.
    case LVS_LIST: st->first_column += steps(dx, m.cell_width); break;
    default:
      st->scroll_x += dx;
      st->scroll_y += dy;
      break;
  }
  Relayout(h);
}

// Picks the one origin value the bar stands for, changes it without checking the range, and relies
// on Relayout to clamp it.
void OnScroll(HWND h, bool vertical, int code, int pos) {
  ListView* st = LV(h);
  const Metrics m = MetricsOf(h);
  const RECT c = Client(h);
  const UINT view = ViewOf(h);
  // The value the bar moves and its line and page steps, in the bar's units.
  int* value;
  int line = 1, page = 1;
  if (view == LVS_REPORT && vertical) {
    value = &st->top;
    page = ReportRows(h, m);
  } else if (view == LVS_LIST) {
    if (vertical) return;
    value = &st->first_column;
    page = std::max(static_cast<int>(c.right) / m.cell_width, 1);
  } else if (vertical) {
    value = &st->scroll_y;
    line = m.row_height;
    page = c.bottom;
  } else {
    value = &st->scroll_x;
    line = std::max(st->char_width * 2, 1);
    page = c.right;
  }
  switch (code) {
    case SB_LINEUP: *value -= line; break;
    case SB_LINEDOWN: *value += line; break;
    case SB_PAGEUP: *value -= page; break;
    case SB_PAGEDOWN: *value += page; break;
    case SB_TOP: *value = 0; break;
    // Far beyond a real range; Relayout brings it back to the last valid position.
    case SB_BOTTOM: *value = 1 << 30; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: *value = pos; break;
    // Codes that move nothing, such as SB_ENDSCROLL, leave without a layout or repaint.
    default: return;
  }
  Relayout(h);
}

void OnWheel(HWND h, int delta) {
  ListView* st = LV(h);
  // Parts of a step are carried over: with WHEEL_DELTA at 120, three turns of 50 make 150, which
  // is one step with 30 left. Division truncates towards zero, so negative turns add up the same
  // way.
  st->wheel += delta;
  const int steps = st->wheel / WHEEL_DELTA;
  st->wheel -= steps * WHEEL_DELTA;
  if (!steps) return;
  const Metrics m = MetricsOf(h);
  switch (ViewOf(h)) {
    // A positive delta scrolls up, hence the minus. The step is at most a page less one row, so a
    // row stays in sight: with 3 rows showing it moves 2.
    case LVS_REPORT: st->top -= steps * std::min(kWheelLines, std::max(ReportRows(h, m) - 1, 1)); break;
    case LVS_LIST: st->first_column -= steps; break;
    default: st->scroll_y -= steps * kWheelLines * m.row_height; break;
  }
  Relayout(h);
}

int Neighbour(HWND h, int i, UINT direction) {
  const int n = Count(h);
  if (!Valid(h, i)) return -1;
  const UINT view = ViewOf(h);
  if (view == LVS_REPORT) {
    if (direction & LVNI_ABOVE) return i > 0 ? i - 1 : -1;
    if (direction & LVNI_BELOW) return i + 1 < n ? i + 1 : -1;
    return -1;
  }
  if (view == LVS_LIST) {
    const int rows = Rows(h, MetricsOf(h));
    // A remainder of 0 is the top of a column, which has nothing above it even though item i - 1
    // exists in the column before.
    if (direction & LVNI_ABOVE) return i % rows ? i - 1 : -1;
    if (direction & LVNI_BELOW) return (i + 1) % rows && i + 1 < n ? i + 1 : -1;
    if (direction & LVNI_TOLEFT) return i >= rows ? i - rows : -1;
    // A shorter last column may have no item beside this one: with 12 items in rows of 5, item 8
    // would lead to 13, so the answer is -1.
    if (direction & LVNI_TORIGHT) return i + rows < n ? i + rows : -1;
    return -1;
  }
  // The icon views: the nearest item beyond this one in the direction, the closest line first.
  const Metrics m = MetricsOf(h);
  const POINT from = ItemPosition(h, i);
  int best = -1;
  long long best_main = 0, best_cross = 0;
  for (int k = 0; k < n; ++k) {
    if (k == i) continue;
    const POINT p = ItemPosition(h, k);
    // main is the distance in the wanted direction and cross the distance sideways. With no
    // direction flag main stays 0 and no item qualifies.
    long long main = 0, cross = 0;
    if (direction & LVNI_ABOVE) main = from.y - p.y, cross = std::abs(p.x - from.x);
    else if (direction & LVNI_BELOW) main = p.y - from.y, cross = std::abs(p.x - from.x);
    else if (direction & LVNI_TOLEFT) main = from.x - p.x, cross = std::abs(p.y - from.y);
    else if (direction & LVNI_TORIGHT) main = p.x - from.x, cross = std::abs(p.y - from.y);
    if (main <= 0) continue;
    // Sideways distance decides first: going down, an item 200 below in the same column beats one
    // 50 below but 5 to the side. On a full tie the lower index stays.
    if (best < 0 || cross < best_cross || (cross == best_cross && main < best_main)) {
      best = k;
      best_main = main;
      best_cross = cross;
    }
  }
  (void)m;
  return best;
}

// The list is tested on each turn because fetching a text may end it. The first column also needs
// room for its icons. With no items and no header text asked for, the result is 0.
int AutoWidth(HWND h, int col, bool use_header) {
  const Metrics m = MetricsOf(h);
  FontDC dc(h);
  int w = 0;
  for (int i = 0; LV(h) && i < Count(h); ++i) {
    int t = dc.Width(ItemText(h, i, col)) + 2 * kCellPad;
    if (col == 0) t += m.state.cx + m.small.cx + (m.small.cx ? kIconMargin : 0);
    w = std::max(w, t);
  }
  if (use_header && LV(h) && col < static_cast<int>(LV(h)->columns.size())) {
    const Column& c = LV(h)->columns[static_cast<std::size_t>(col)];
    // The title gets twice the padding of a cell.
    w = std::max(w, dc.Width(c.text) + 4 * kCellPad);
  }
  return w;
}

}  // namespace plat::lv
