// The header control: a row of titles, each with a width, a format (text alignment, an image
// of the header's image list or a bitmap, left or right of the text, sort arrows) and a value.
// A person clicks a title (HDS_BUTTONS: pressed while the button is down, HDN_ITEMCLICK when
// it comes up over the same title) or drags a divider (HDN_BEGINTRACK, HDN_TRACK, HDN_ENDTRACK,
// then the width changes through HDN_ITEMCHANGING/HDN_ITEMCHANGED); code changing an item
// through HDM_SETITEM sends the changing and changed notifications as well. Notifications take
// the A or W form the parent chose with WM_NOTIFYFORMAT when the header was made.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ctl_internal.h"
#include "ctl_text.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

using plat::ctl::StyleOf;

// Keeps one Header record per window and uses it to draw a row of titles, hit-test them and turn
// the mouse into parent notifications. HeaderProc makes the record at WM_NCCREATE, holds its
// pointer in slot 0 and frees it at WM_NCDESTROY. Items are addressed by index, while `order`
// decides where they appear; ItemRect turns that order into pixels for painting and hit testing
// alike. Drags and HDM_SETITEM go through Change, which asks the parent before Apply stores
// anything. A notification runs parent code that may destroy the control, so code that goes on
// afterwards looks the state up again.
struct Item {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lparam = 0;
  int image = 0;
  HBITMAP bitmap = nullptr;
};

// `order` must stay a permutation of 0..items.size()-1: painting and hit testing index `items`
// with its entries unchecked, and Apply and DeleteItem erase what std::find returns without
// testing for the end. The image list and item bitmaps are plain handles that deleting the record
// does not free.
struct Header {
  std::vector<Item> items;
  std::vector<int> order;  // display position -> item index
  HIMAGELIST images = nullptr;
  int margin = 6;       // between the edge, the image and the text (3 edges)
  bool unicode = true;  // the parent's choice of notification form
  int pressed = -1;     // title held down by the left button
  // Whether the pointer is over the pressed title now; it selects the pushed look and decides in
  // ButtonUp whether a click is sent.
  bool pressed_over = false;
  int tracking = -1;   // divider being dragged (the item left of it)
  int track_from = 0;  // the pointer's distance from the divider when the drag began
  // The width the drag stands at; without HDS_FULLDRAG the item keeps its old width until ButtonUp
  // applies this one.
  int track_width = 0;
};

constexpr int kDividerSlop = 4;  // pixels either side of a divider that grab it
constexpr int kArrowWidth = 8;   // sort arrows

// Null before WM_NCCREATE and after WM_NCDESTROY. Count and Valid dereference it, so test H(h)
// first after a notification.
Header* H(HWND h) { return reinterpret_cast<Header*>(plat::ctl::Slot(h, 0)); }
int Count(HWND h) { return static_cast<int>(H(h)->items.size()); }
bool Valid(HWND h, int i) { return i >= 0 && i < Count(h); }

// Item rectangles in display order.
RECT ItemRect(HWND h, int index) {
  RECT c;
  GetClientRect(h, &c);
  int x = 0;
  // Left edges are running sums in display order: with widths 50, 30, 20 and order {2, 0, 1}, item
  // 0 spans x 20 to 70. An index not in `order` gets the empty rectangle.
  for (int i : H(h)->order) {
    const int w = std::max(H(h)->items[static_cast<std::size_t>(i)].width, 0);
    if (i == index) return RECT{x, 0, x + w, c.bottom};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

int FontHeight(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

// Outside the client area the flags may combine (above and to the left sets both) and the item is
// -1. Whenever a divider or title flag is returned the item is a valid index, which ButtonDown
// relies on.
UINT HitTest(HWND h, POINT pt, int* item) {
  RECT c;
  GetClientRect(h, &c);
  *item = -1;
  UINT flags = 0;
  if (pt.y < 0) flags |= HHT_ABOVE;
  if (pt.y >= c.bottom) flags |= HHT_BELOW;
  if (pt.x < 0) flags |= HHT_TOLEFT;
  if (pt.x >= c.right) flags |= HHT_TORIGHT;
  if (flags) return flags;
  // Dividers first: the zone either side of an item's right edge; the last item of width
  // zero there (HHT_ONDIVOPEN) is the one taken.
  int hit_divider = -1;
  bool open = false;
  for (int i : H(h)->order) {
    const RECT r = ItemRect(h, i);
    // There is no early exit, so the later divider in display order wins. With widths 50 and 0
    // both right edges lie at 50, and x = 48 yields the second item as HHT_ONDIVOPEN, so a closed
    // column can be dragged open again.
    if (pt.x >= r.right - kDividerSlop && pt.x < r.right + kDividerSlop) {
      hit_divider = i;
      open = r.right == r.left;
    }
  }
  if (hit_divider >= 0) {
    *item = hit_divider;
    return open ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
  }
  // Divider zones have been ruled out by now, so a title no wider than 4 pixels is wholly covered
  // by its own zone and never reported here.
  for (int i : H(h)->order) {
    const RECT r = ItemRect(h, i);
    if (pt.x >= r.left && pt.x < r.right) {
      *item = i;
      return HHT_ONHEADER;
    }
  }
  return HHT_NOWHERE;
}

// --- Notifications --------------------------------------------------------------------------

// HDN_* with an item record in the parent's character form (`wide` the W code; the A code is
// 20 above it). The answer is returned; `back` (may be null) gets the record as the parent
// left it.
LRESULT Notify(HWND h, UINT wide, int item, int button, const HDITEMW* pitem, HDITEMW* back = nullptr) {
  if (H(h)->unicode) {
    // The parent is given a copy, so what it writes there reaches the caller only through `back`.
    HDITEMW copy = pitem ? *pitem : HDITEMW{};
    NMHEADERW nm{};
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem ? &copy : nullptr;
    const LRESULT r = plat::NotifyParent(h, wide, &nm.hdr);
    if (back && pitem) *back = copy;
    return r;
  }
  HDITEMA a{};
  // Declared outside the block below because a.pszText points into it until NotifyParent returns.
  std::string text;
  if (pitem) {
    a.mask = pitem->mask;
    a.cxy = pitem->cxy;
    a.hbm = pitem->hbm;
    a.fmt = pitem->fmt;
    a.lParam = pitem->lParam;
    a.iImage = pitem->iImage;
    a.iOrder = pitem->iOrder;
    if ((pitem->mask & HDI_TEXT) && pitem->pszText) {
      text = plat::ctl::ToAnsi(plat::U16View(pitem->pszText));
      a.pszText = text.data();
      a.cchTextMax = static_cast<int>(text.size()) + 1;
    }
  }
  NMHEADERA nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = pitem ? &a : nullptr;
  const LRESULT r = plat::NotifyParent(h, wide + 20, &nm.hdr);
  if (back && pitem) {
    *back = *pitem;
    back->cxy = a.cxy;
  }
  return r;
}

HDITEMW WidthRecord(int width) {
  HDITEMW it{};
  it.mask = HDI_WIDTH;
  it.cxy = width;
  return it;
}

// Applies the fields of `change` (by its mask) to item i.
void Apply(HWND h, int i, const HDITEMW& change, bool ansi_text = false) {
  Item& it = H(h)->items[static_cast<std::size_t>(i)];
  if (change.mask & HDI_WIDTH) it.width = std::max(change.cxy, 0);
  if (change.mask & HDI_TEXT) {
    // The callback marker is not a readable pointer, so it is tested before the text is read; it
    // and null both leave the title empty.
    if (change.pszText == LPSTR_TEXTCALLBACKW || !change.pszText) it.text.clear();
    else if (ansi_text) it.text = plat::ctl::FromAnsi(reinterpret_cast<const char*>(change.pszText));
    else it.text = std::u16string(plat::U16View(change.pszText));
  }
  if (change.mask & HDI_FORMAT) it.fmt = change.fmt;
  if (change.mask & HDI_LPARAM) it.lparam = change.lParam;
  if (change.mask & HDI_IMAGE) it.image = change.iImage;
  if (change.mask & HDI_BITMAP) it.bitmap = change.hbm;
  if (change.mask & HDI_ORDER) {
    auto& order = H(h)->order;
    // The item comes out first, so the position counts the list without it: in {0, 1, 2}, moving
    // item 0 to iOrder 2 gives {1, 2}, then {1, 2, 0}. Item i must already be in `order`.
    order.erase(std::find(order.begin(), order.end(), i));
    const int at = std::clamp(change.iOrder, 0, static_cast<int>(order.size()));
    order.insert(order.begin() + at, i);
  }
}

// A change by code or by a person: HDN_ITEMCHANGING may refuse it; HDN_ITEMCHANGED follows.
bool Change(HWND h, int i, const HDITEMW& change, bool ansi_text = false) {
  if (Notify(h, HDN_ITEMCHANGINGW, i, 0, &change)) return false;
  // The handler may have destroyed the window or deleted items, so both are tested before Apply
  // indexes `items`.
  if (!H(h) || !Valid(h, i)) return false;
  Apply(h, i, change, ansi_text);
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, HDN_ITEMCHANGEDW, i, 0, &change);
  return true;
}

// --- Messages -------------------------------------------------------------------------------

LRESULT InsertItem(HWND h, int at, const HDITEMW* item, bool ansi) {
  if (!item) return -1;
  Header* st = H(h);
  // A negative index inserts at the front and one past the end appends; the index really used is
  // returned.
  at = std::clamp(at, 0, Count(h));
  Item it;
  if (!(item->mask & HDI_FORMAT)) it.fmt = HDF_LEFT | HDF_STRING;
  st->items.insert(st->items.begin() + at, it);
  // Existing indices make room before the new one joins. Inserting at 1 into order {1, 0} gives
  // {2, 0}, then {2, 0, 1}; Apply then moves item 1 to its iOrder, 1 by default, for {2, 1, 0}.
  for (int& o : st->order)
    if (o >= at) ++o;
  st->order.push_back(at);
  HDITEMW fields = *item;
  if (!(fields.mask & HDI_ORDER)) fields.iOrder = at;  // shown where it was inserted
  fields.mask |= HDI_ORDER;
  // Called directly rather than through Change, so an insert sends no changing or changed
  // notification. It needs `at` to be in `order` already.
  Apply(h, at, fields, ansi);
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

LRESULT DeleteItem(HWND h, int i) {
  if (!Valid(h, i)) return FALSE;
  Header* st = H(h);
  st->items.erase(st->items.begin() + i);
  // Drops the index, then closes the gap: deleting item 1 from {2, 1, 0} leaves {2, 0}, then {1,
  // 0}.
  st->order.erase(std::find(st->order.begin(), st->order.end(), i));
  for (int& o : st->order)
    if (o > i) --o;
  if (st->pressed == i) st->pressed = -1;
  if (st->tracking == i) st->tracking = -1;
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// Serves both record forms, whose field names match. `mask` is the request, and fields outside it
// stay as the caller had them.
template <class Rec>
LRESULT GetItem(HWND h, int i, Rec* out) {
  if (!out || !Valid(h, i)) return FALSE;
  const Item& it = H(h)->items[static_cast<std::size_t>(i)];
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_TEXT) plat::ctl::CopyText(it.text, out->pszText, out->cchTextMax);
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = it.lparam;
  if (out->mask & HDI_IMAGE) out->iImage = it.image;
  if (out->mask & HDI_BITMAP) out->hbm = it.bitmap;
  if (out->mask & HDI_ORDER) {
    const auto& order = H(h)->order;
    // The position is not stored with the item but searched for: item 0 in {2, 0, 1} reports 1.
    out->iOrder = static_cast<int>(std::find(order.begin(), order.end(), i) - order.begin());
  }
  return TRUE;
}

// An ANSI record as a wide one whose text pointer still holds the ANSI text (Apply reads it so).
HDITEMW Widen(const HDITEMA& a) {
  HDITEMW w{};
  w.mask = a.mask;
  w.cxy = a.cxy;
  w.pszText = reinterpret_cast<LPWSTR>(a.pszText);
  w.hbm = a.hbm;
  w.fmt = a.fmt;
  w.lParam = a.lParam;
  w.iImage = a.iImage;
  w.iOrder = a.iOrder;
  return w;
}

// --- Painting -------------------------------------------------------------------------------

void DrawArrow(HDC dc, int x, int mid, bool up) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, pen);
  // Rows of 1, 3, 5 and 7 pixels centred on x + 3, as LineTo leaves out its end point. Pointing
  // up, the narrow row is at mid - 2 and the wide one at mid + 1; pointing down they swap.
  for (int k = 0; k < 4; ++k) {
    const int y = up ? mid - 2 + k : mid + 1 - k;
    MoveToEx(dc, x + 3 - k, y, nullptr);
    LineTo(dc, x + 4 + k, y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Draws the face and frame, measures the parts, then places picture, text and arrow as one block.
// The caller must have selected the control's font, as the text is measured with it.
void PaintItem(HWND h, HDC dc, int i, const RECT& r) {
  const Header& st = *H(h);
  const Item& it = st.items[static_cast<std::size_t>(i)];
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  const bool pushed = st.pressed == i && st.pressed_over;
  RECT edge = r;
  if (pushed) FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
  else DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  const int shift = pushed ? 1 : 0;
  RECT content{r.left + st.margin + shift, r.top + shift, r.right - st.margin + shift, r.bottom + shift};
  if (content.right <= content.left) return;

  // What the title shows: an image of the list, a bitmap, the text, a sort arrow.
  int img_w = 0, img_h = 0;
  const bool image = (it.fmt & HDF_IMAGE) && st.images && ImageList_GetIconSize(st.images, &img_w, &img_h);
  BITMAP bm{};
  // An image wins over a bitmap, and a handle GetObjectW cannot describe counts as no bitmap.
  const bool bitmap = !image && (it.fmt & HDF_BITMAP) && it.bitmap && GetObjectW(it.bitmap, sizeof bm, &bm);
  if (bitmap) {
    img_w = bm.bmWidth;
    img_h = bm.bmHeight;
  }
  if (!image && !bitmap) img_w = 0;
  const bool text = (it.fmt & HDF_STRING) && !it.text.empty();
  SIZE ts{};
  if (text) GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &ts);
  const bool arrow = (it.fmt & (HDF_SORTUP | HDF_SORTDOWN)) != 0;
  const int arrow_w = arrow ? kArrowWidth + st.margin : 0;
  const int gap = img_w && text ? st.margin : 0;
  const int room = content.right - content.left;
  // The text gives way when space is short. In a 100-pixel item with margin 6 the room is 88; a
  // 16-pixel image, a gap of 6 and an arrow of 8 + 6 leave 52, so an 80-pixel text is cut to 52
  // and ends in an ellipsis.
  const int text_w = std::max(std::min<int>(ts.cx, room - img_w - gap - arrow_w), 0);
  const int total = img_w + gap + text_w + arrow_w;
  int x = content.left;
  // A block wider than the room starts at the left edge, whatever the alignment, instead of
  // running out past it.
  if ((it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) x += std::max((room - total) / 2, 0);
  else if ((it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) x = std::max(content.right - total, content.left);
  // Swaps picture and text within the block; the arrow stays last either way, since its place is
  // the sum of the other widths.
  const bool on_right = (it.fmt & HDF_BITMAP_ON_RIGHT) != 0;
  const int text_x = on_right ? x : x + img_w + gap;
  const int img_x = on_right ? x + text_w + gap : x;
  const int mid = (r.top + r.bottom) / 2 + shift;

  // Clips one pixel inside the item, so a large picture cannot cover the frame or a neighbour. The
  // DC takes a copy of the region, so `clip` is still deleted here.
  HRGN clip = CreateRectRgn(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  SelectClipRgn(dc, clip);
  if (image) {
    ImageList_Draw(st.images, it.image, dc, img_x, mid - img_h / 2, ILD_TRANSPARENT);
  } else if (bitmap) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, it.bitmap);
    BitBlt(dc, img_x, mid - img_h / 2, img_w, img_h, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
  }
  if (text) {
    RECT tr{text_x, content.top, text_x + text_w, content.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (arrow) DrawArrow(dc, x + img_w + gap + text_w + st.margin, mid, (it.fmt & HDF_SORTUP) != 0);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT c;
    GetClientRect(h, &c);
    HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
    int right = 0;
    for (int i : std::vector<int>(H(h)->order)) {
      const RECT r = ItemRect(h, i);
      if (r.right > r.left) PaintItem(h, dc, i, r);
      right = std::max<int>(right, r.right);
    }
    // Past the last title: an empty raised face to the edge.
    RECT rest{right, 0, c.right, c.bottom};
    if (rest.right > rest.left) {
      FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    if (old_font) SelectObject(dc, old_font);
  }
  EndPaint(h, &ps);
}

// --- The person's mouse ---------------------------------------------------------------------

void ButtonDown(HWND h, POINT pt) {
  int i;
  const UINT ht = HitTest(h, pt, &i);
  Header* st = H(h);
  // `i` is used as an index only behind the divider flags, since a miss leaves it -1. When sizing
  // is barred, a press on a divider does nothing, as it is not HHT_ONHEADER either.
  if ((ht & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) && !(StyleOf(h) & HDS_NOSIZING) &&
      !(st->items[static_cast<std::size_t>(i)].fmt & HDF_FIXEDWIDTH)) {
    const HDITEMW rec = WidthRecord(st->items[static_cast<std::size_t>(i)].width);
    // A nonzero answer refuses the drag; the other tests cover a handler that destroyed the
    // control or deleted the item.
    if (Notify(h, HDN_BEGINTRACKW, i, 0, &rec) || !H(h) || !Valid(h, i)) return;
    st = H(h);
    st->tracking = i;
    st->track_width = st->items[static_cast<std::size_t>(i)].width;
    // Keeping the grab offset stops the divider from jumping to the pointer. An item from 100 to
    // 150 pressed at 152 stores 2, and a move to 172 then gives 172 - 2 - 100 = 70 in Move.
    st->track_from = pt.x - ItemRect(h, i).right;
    // Capture keeps moves and the button-up coming when the pointer leaves the control.
    SetCapture(h);
    return;
  }
  if ((ht & HHT_ONHEADER) && (StyleOf(h) & HDS_BUTTONS)) {
    st->pressed = i;
    st->pressed_over = true;
    SetCapture(h);
    InvalidateRect(h, nullptr, TRUE);
  }
}

void Move(HWND h, POINT pt) {
  Header* st = H(h);
  if (st->tracking >= 0) {
    const int i = st->tracking;
    const int width = std::max(pt.x - st->track_from - static_cast<int>(ItemRect(h, i).left), 0);
    st->track_width = width;
    if (StyleOf(h) & HDS_FULLDRAG) {
      // Equal widths are skipped, so a vertical move, or one already held at 0, sends nothing.
      if (width != st->items[static_cast<std::size_t>(i)].width) Change(h, i, WidthRecord(width));
    } else {
      const HDITEMW rec = WidthRecord(width);
      // The item is not resized here: only the proposed width goes out, and a nonzero answer stops
      // the drag with the old width kept.
      if (Notify(h, HDN_TRACKW, i, 0, &rec) && H(h)) {
        H(h)->tracking = -1;  // the parent ended the drag
        ReleaseCapture();
      }
    }
    return;
  }
  if (st->pressed >= 0) {
    int i;
    // Divider zones count as outside the title, and a repaint follows only when the pointer
    // crosses in or out.
    const bool over = (HitTest(h, pt, &i) & HHT_ONHEADER) && i == st->pressed;
    if (over != st->pressed_over) {
      st->pressed_over = over;
      InvalidateRect(h, nullptr, TRUE);
    }
  }
}

void ButtonUp(HWND h, POINT pt) {
  Header* st = H(h);
  if (st->tracking >= 0) {
    // Counts the release point as a last move. That may end the drag or destroy the control, hence
    // the test before going on.
    Move(h, pt);
    st = H(h);
    if (!st || st->tracking < 0) return;
    // Copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into HeaderProc
    // and resets the same state.
    const int i = st->tracking, width = st->track_width;
    st->tracking = -1;
    ReleaseCapture();
    const HDITEMW rec = WidthRecord(width);
    Notify(h, HDN_ENDTRACKW, i, 0, &rec);
    // With HDS_FULLDRAG the width is usually in place already, and then no further change is sent.
    if (H(h) && Valid(h, i) && H(h)->items[static_cast<std::size_t>(i)].width != width) Change(h, i, rec);
    return;
  }
  if (st->pressed >= 0) {
    const int i = st->pressed;
    const bool over = st->pressed_over;
    st->pressed = -1;
    ReleaseCapture();
    InvalidateRect(h, nullptr, TRUE);
    // Sent last, with the record not touched afterwards, so the handler may destroy the control.
    if (over) Notify(h, HDN_ITEMCLICKW, i, 0, nullptr);
  }
}

LRESULT CALLBACK HeaderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Header));
    return DefWindowProcW(h, m, w, l);
  }
  if (!H(h)) return DefWindowProcW(h, m, w, l);
  const int iw = static_cast<int>(static_cast<INT_PTR>(w));
  const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  switch (m) {
    case WM_CREATE: H(h)->unicode = plat::ctl::ParentTakesUnicode(h); return 0;
    case WM_NCDESTROY:
      delete H(h);
      // Makes H(h) null for whatever arrives later. The font property goes here too, because this
      // case returns before FontMessage is reached.
      plat::ctl::SetSlot(h, 0, 0);
      RemovePropW(h, u"plat.font");
      return 0;
    case WM_NOTIFYFORMAT:
      if (l == NF_REQUERY) H(h)->unicode = plat::ctl::ParentTakesUnicode(h);
      return H(h)->unicode ? NFR_UNICODE : NFR_ANSI;
    case HDM_GETITEMCOUNT: return Count(h);
    case HDM_INSERTITEMW: return InsertItem(h, iw, reinterpret_cast<const HDITEMW*>(l), false);
    case HDM_INSERTITEMA: {
      if (!l) return -1;
      const HDITEMW wide = Widen(*reinterpret_cast<const HDITEMA*>(l));
      return InsertItem(h, iw, &wide, true);
    }
    case HDM_DELETEITEM: return DeleteItem(h, iw);
    case HDM_GETITEMW: return GetItem(h, iw, reinterpret_cast<HDITEMW*>(l));
    case HDM_GETITEMA: return GetItem(h, iw, reinterpret_cast<HDITEMA*>(l));
    case HDM_SETITEMW:
      if (!l || !Valid(h, iw)) return FALSE;
      return Change(h, iw, *reinterpret_cast<const HDITEMW*>(l));
    case HDM_SETITEMA: {
      if (!l || !Valid(h, iw)) return FALSE;
      return Change(h, iw, Widen(*reinterpret_cast<const HDITEMA*>(l)), true);
    }
    case HDM_LAYOUT: {
      auto* lay = reinterpret_cast<HDLAYOUT*>(l);
      if (!lay || !lay->prc || !lay->pwpos) return FALSE;
      // With a font height of 13 the bar is 19 high: a rectangle from 0 to 200 puts the header at
      // 0 and leaves 19 to 200 for the content. A hidden header takes no height, and the rectangle
      // stays as it was.
      const int height = (StyleOf(h) & HDS_HIDDEN) ? 0 : FontHeight(h) + 6;
      RECT& r = *lay->prc;
      *lay->pwpos = WINDOWPOS{h, nullptr, r.left, r.top, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE};
      r.top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* ht = reinterpret_cast<HDHITTESTINFO*>(l);
      if (!ht) return -1;
      ht->flags = HitTest(h, ht->pt, &ht->iItem);
      return ht->iItem;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || !Valid(h, iw)) return FALSE;
      *r = ItemRect(h, iw);
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      if (iw != HDSIL_NORMAL) return 0;
      HIMAGELIST old = H(h)->images;
      H(h)->images = reinterpret_cast<HIMAGELIST>(l);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return iw == HDSIL_NORMAL ? reinterpret_cast<LRESULT>(H(h)->images) : 0;
    case HDM_ORDERTOINDEX: return iw >= 0 && iw < Count(h) ? H(h)->order[static_cast<std::size_t>(iw)] : iw;
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int*>(l);
      // The array's length is known only from wParam, so it must equal the item count exactly.
      if (!out || iw != Count(h)) return FALSE;
      std::copy(H(h)->order.begin(), H(h)->order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      const auto* in = reinterpret_cast<const int*>(l);
      if (!in || iw != Count(h)) return FALSE;
      // {2, 0, 1} sorts to 0, 1, 2 and is accepted; {0, 0, 2} fails at k = 1. The check is
      // complete before `order` changes, so a refused array leaves the old order intact.
      std::vector<int> order(in, in + iw), sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (int k = 0; k < iw; ++k)
        if (sorted[static_cast<std::size_t>(k)] != k) return FALSE;  // each item once
      H(h)->order = std::move(order);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_SETBITMAPMARGIN: {
      const int old = H(h)->margin;
      H(h)->margin = std::max(iw, 0);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case HDM_GETBITMAPMARGIN: return H(h)->margin;
    case HDM_SETUNICODEFORMAT: {
      const bool old = H(h)->unicode;
      H(h)->unicode = w != 0;
      return old;
    }
    case HDM_GETUNICODEFORMAT: return H(h)->unicode;
    case WM_LBUTTONDOWN: ButtonDown(h, pt); return 0;
    case WM_MOUSEMOVE: Move(h, pt); return 0;
    case WM_LBUTTONUP: ButtonUp(h, pt); return 0;
    // The second press of a double click comes here instead of ButtonDown, so nothing is pressed
    // and its button-up sends no HDN_ITEMCLICK.
    case WM_LBUTTONDBLCLK: {
      int i;
      const UINT ht = HitTest(h, pt, &i);
      if (ht & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) Notify(h, HDN_DIVIDERDBLCLICKW, i, 0, nullptr);
      else if ((ht & HHT_ONHEADER) && (StyleOf(h) & HDS_BUTTONS)) Notify(h, HDN_ITEMDBLCLICKW, i, 0, nullptr);
      return 0;
    }
    case WM_RBUTTONUP: {
      NMHDR nm{};
      plat::NotifyParent(h, NM_RCLICK, &nm);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Also reached through the control's own ReleaseCapture. When another window takes the
      // mouse, the drag or press is dropped without HDN_ENDTRACK or HDN_ITEMCLICK.
      if (reinterpret_cast<HWND>(l) != h) {
        H(h)->tracking = -1;
        if (H(h)->pressed >= 0) InvalidateRect(h, nullptr, TRUE);
        H(h)->pressed = -1;
      }
      return 0;
    case WM_PAINT: Paint(h); return 0;
    // Paint fills the whole client area, titles and remainder, so erasing first would only
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: {
      LRESULT r;
      plat::ctl::FontMessage(h, m, w, &r);
      if (LOWORD(l)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterHeaderClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS, WM_LBUTTONDBLCLK would not arrive. The one extra slot below holds the
  // Header pointer.
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = HeaderProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = WC_HEADERW;
  plat::RegisterSystemClass(wc);
}
