// The list box: single, multiple (LBS_MULTIPLESEL) and extended (LBS_EXTENDEDSEL) selection,
// sorted (LBS_SORT), owner-drawn fixed and variable with measuring, drawing, comparing and
// deleting through the parent, tab stops (LBS_USETABSTOPS), items with their data. Code that
// changes the selection sends no notification; a person's click or key sends LBN_SELCHANGE
// (LBS_NOTIFY) when the selection changed, and a double click LBN_DBLCLK. A multi-column list
// (LBS_MULTICOLUMN) lays its items out top to bottom in columns of LB_SETCOLUMNWIDTH pixels
// and scrolls sideways by columns; the mouse wheel scrolls either kind.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "ctl_internal.h"
#include "plat/unicode.h"
#include "controls/classes.h"

namespace {

using plat::ctl::StyleOf;

// One entry of the list. A list with strings fills the text on insertion and leaves data at 0
// until LB_SETITEMDATA; an owner-drawn list without strings keeps the caller's value in data and
// the text empty.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  // Read in multiple and extended selection lists; a single selection list keeps its choice in
  // ListState::sel instead.
  bool selected = false;
  // Filled on every insertion, but HeightOf reads it just for LBS_OWNERDRAWVARIABLE; other lists
  // take the common item_height.
  UINT height = 0;
};

constexpr int kDefaultColumnWidth = 96;  // LBS_MULTICOLUMN before LB_SETCOLUMNWIDTH
constexpr int kWheelLines = 3;           // lines one wheel step scrolls

struct ListState {
  std::vector<Item> items;
  // Holds -1 when nothing is selected, and stays -1 in multiple and extended lists, which use the
  // flag in each item.
  int sel = -1;    // single selection
  int caret = 0;   // the item with the focus rectangle
  int anchor = 0;  // where an extended range starts
  // Index of the first item in sight. In a multi-column list SetTop keeps it a multiple of Rows,
  // so that dividing it by Rows gives the first visible column.
  int top = 0;
  UINT item_height = 16;
  std::vector<int> tabs_px;                // tab stops in pixels; empty: every kDefaultTabDlu
  // Remembered from creation because the live style bit changes as UpdateScrollBar shows and hides
  // the bar. In a multi-column list it stands for WS_HSCROLL instead.
  bool has_bar = false;                    // made with WS_VSCROLL
  int column_width = kDefaultColumnWidth;  // LBS_MULTICOLUMN
  int wheel = 0;                           // wheel distance not yet scrolled (WHEEL_DELTA per step)
  int horizontal_extent = 0;
};

constexpr int kDefaultTabDlu = 32;  // dialog units between default tab stops

// The state lives behind slot 0, made at WM_NCCREATE and freed at WM_NCDESTROY.
ListState* St(HWND h) { return reinterpret_cast<ListState*>(plat::ctl::Slot(h, 0)); }

bool OwnerDraw(DWORD s) { return (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Decides what the LPARAM of an added or searched item means: a string pointer when this is true,
// a plain data value when it is false.
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & LBS_HASSTRINGS); }
bool Multi(DWORD s) { return (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// Reads through the state without a check, so after any message to the parent a caller must first
// test that St(h) is still there.
int Count(HWND h) { return static_cast<int>(St(h)->items.size()); }
bool Valid(HWND h, int i) { return i >= 0 && i < Count(h); }
UINT CtlId(HWND h) { return static_cast<UINT>(GetDlgCtrlID(h)); }

// A horizontal dialog unit is a quarter of the base width, so 8 units come to twice kDialogBaseX.
int DluToPx(int dlu) { return dlu * plat::kDialogBaseX / 4; }

// --- Multi-column layout: `Rows` items per column, the top index starts a column ---------------

bool MultiColumn(HWND h) { return (StyleOf(h) & LBS_MULTICOLUMN) != 0; }

// A row cut off by the bottom edge does not count: a client height of 90 with items of 16 gives 5.
// The result is at least 1 because the column arithmetic divides by it.
int Rows(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return std::max(static_cast<int>(c.bottom) / static_cast<int>(std::max(St(h)->item_height, 1u)), 1);
}

int ColumnWidth(HWND h) { return std::max(St(h)->column_width, 1); }

// Whole columns in sight (at least one).
int VisibleColumns(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return std::max(static_cast<int>(c.right) / ColumnWidth(h), 1);
}

// Rounds up so that a partly filled last column counts: 11 items in rows of 5 give (11 + 4) / 5 =
// 3, and an empty list gives 0.
int ColumnCount(HWND h) { return (Count(h) + Rows(h) - 1) / Rows(h); }

// Columns are counted from the one that holds the top index. With 5 rows, top 5, height 16 and
// width 96, item 12 lies in column 2 - 1 = 1, row 2, which is left 96, top 32. An item before the
// top column gets a negative left edge.
RECT ColumnItemRect(HWND h, int i) {
  const int rows = Rows(h), ih = static_cast<int>(St(h)->item_height), cw = ColumnWidth(h);
  const int col = i / rows - St(h)->top / rows, row = i % rows;
  return RECT{col * cw, row * ih, col * cw + cw, row * ih + ih};
}

int ColumnItemFromPoint(HWND h, int x, int y) {
  if (x < 0 || y < 0) return -1;
  const int rows = Rows(h), row = y / static_cast<int>(std::max(St(h)->item_height, 1u));
  // The strip below the last whole row belongs to no item. Without this test a click there would
  // give row == rows and hit the first item of the next column.
  if (row >= rows) return -1;
  // The reverse of ColumnItemRect: with 5 rows, top 5, height 16 and width 96, the point (100, 33)
  // is column 1, row 2, so item 5 + 5 + 2 = 12.
  const int i = St(h)->top + (x / ColumnWidth(h)) * rows + row;
  return i < Count(h) ? i : -1;
}

UINT HeightOf(HWND h, int i) {
  ListState* st = St(h);
  // An index outside the list falls through to the common height, which lets LB_GETITEMRECT answer
  // for index 0 of an empty list.
  if ((StyleOf(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < static_cast<int>(st->items.size()))
    return st->items[static_cast<std::size_t>(i)].height;
  return st->item_height;
}

// The item's rectangle in client coordinates (also for items scrolled out of sight).
RECT ItemRect(HWND h, int i) {
  if (MultiColumn(h)) return ColumnItemRect(h, i);
  RECT c;
  GetClientRect(h, &c);
  const int top = St(h)->top;
  int y = 0;
  // Heights may differ, so the distance from the top item is summed item by item. With heights of
  // 16 and top 3, item 5 starts at y = 32 and item 1 at y = -32.
  if (i >= top)
    for (int k = top; k < i; ++k) y += static_cast<int>(HeightOf(h, k));
  else
    for (int k = i; k < top; ++k) y -= static_cast<int>(HeightOf(h, k));
  return RECT{0, y, c.right, y + static_cast<int>(HeightOf(h, i))};
}

int ItemFromPoint(HWND h, int x, int y) {
  if (MultiColumn(h)) return ColumnItemFromPoint(h, x, y);
  // A point above the client area hits nothing; without this test it would be below the first
  // running total and count as the top item.
  if (y < 0) return -1;
  int at = 0;
  for (int k = St(h)->top; k < Count(h); ++k) {
    at += static_cast<int>(HeightOf(h, k));
    if (y < at) return k;
  }
  return -1;
}

// How many whole items fit from the top index down.
int VisibleCount(HWND h) {
  if (MultiColumn(h)) return Rows(h) * VisibleColumns(h);
  RECT c;
  GetClientRect(h, &c);
  int n = 0, used = 0;
  // Counting stops at the end of the list as well as at the bottom edge, so near the end the
  // result can be smaller than what the window could hold: 20 items with top 18 give 2. A single
  // item too tall for the window still counts as 1.
  for (int k = St(h)->top; k < Count(h); ++k) {
    used += static_cast<int>(HeightOf(h, k));
    if (used > c.bottom) break;
    ++n;
  }
  return std::max(n, 1);
}

// The window's own vertical bar follows the items and the top index.
void UpdateScrollBar(HWND h) {
  ListState* st = St(h);
  if (!st || !st->has_bar) return;  // gone while its parent answered, or made without a bar
  const DWORD style = StyleOf(h);
  // The bar shows only while some items are out of sight, unless LBS_DISABLENOSCROLL keeps it.
  st->top = std::clamp(st->top, 0, std::max(Count(h) - 1, 0));
  // A resize or a new item height changes Rows, so the top is first moved back to the start of a
  // column: top 10 with 4 rows becomes 8, which is column 2. Otherwise the scroll position would
  // not name a whole column.
  if (MultiColumn(h)) {
    // Sideways, in columns.
    st->top -= st->top % Rows(h);
    // A top past 0 also keeps the bar, since the items before it are out of sight and the user
    // needs a way back to them.
    const bool wanted = (style & LBS_DISABLENOSCROLL) || ColumnCount(h) > VisibleColumns(h) || st->top > 0;
    // The bar is shown or hidden only when its style bit disagrees, because changing it alters the
    // client area.
    if (wanted != ((style & WS_HSCROLL) != 0)) ShowScrollBar(h, SB_HORZ, wanted);
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(ColumnCount(h) - 1, 0),
                  static_cast<UINT>(VisibleColumns(h)),
                  st->top / Rows(h),
                  0};
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
    return;
  }
  const bool needed = (style & LBS_DISABLENOSCROLL) || st->top > 0 || st->top + VisibleCount(h) < Count(h);
  if (needed != ((style & WS_VSCROLL) != 0)) ShowScrollBar(h, SB_VERT, needed);
  // The range runs to the last index and the page is the number of items in sight, so the thumb
  // stops at range - page + 1. For 20 items and 5 in sight that is 19 - 5 + 1 = 15, the top index
  // that shows the last page.
  SCROLLINFO si{sizeof si,
                SIF_RANGE | SIF_PAGE | SIF_POS,
                0,
                std::max(Count(h) - 1, 0),
                static_cast<UINT>(VisibleCount(h)),
                St(h)->top,
                0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Without LBS_NOINTEGRALHEIGHT a list shows whole rows only: a window height `cy` is cut to
// the nearest whole number of items below it (a list lower than one item is left alone).
// Items of their own heights (LBS_OWNERDRAWVARIABLE) have no such number.
int IntegralHeight(HWND h, int cy) {
  const DWORD s = StyleOf(h);
  if (s & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) return cy;
  RECT w, c;
  GetWindowRect(h, &w);
  GetClientRect(h, &c);
  const int frame = (w.bottom - w.top) - c.bottom;  // borders and a horizontal bar
  const int item = static_cast<int>(St(h)->item_height);
  // Only the client part is cut; the frame is kept whole. For cy 105, a frame of 4 and items of 16
  // the client is 101, the remainder 5, and the result 100, which is six items plus the frame.
  const int client = cy - frame;
  if (item <= 0 || client <= item) return cy;
  return cy - client % item;
}

// Resizing comes back through WM_WINDOWPOSCHANGING, which applies IntegralHeight again. That
// leaves the height as it is, because a height already fitted has no remainder.
void FitWholeRows(HWND h) {
  RECT w;
  GetWindowRect(h, &w);
  const int cy = w.bottom - w.top, fitted = IntegralHeight(h, cy);
  if (fitted != cy)
    SetWindowPos(h, nullptr, 0, 0, w.right - w.left, fitted, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Every scroll goes through here: the index is held inside the list, rounded down to a column
// start and, when it changed, shown in the bar and on screen. The last item may become the top
// one, so scroll handlers that want a full last page must limit the index themselves.
void SetTop(HWND h, int top) {
  const int n = Count(h);
  top = std::clamp(top, 0, std::max(n - 1, 0));
  if (MultiColumn(h)) top -= top % Rows(h);
  if (St(h)->top == top) return;
  St(h)->top = top;
  UpdateScrollBar(h);
  InvalidateRect(h, nullptr, TRUE);
}

void MakeVisible(HWND h, int i) {
  if (!Valid(h, i)) return;
  if (MultiColumn(h)) {
    // Scrolls just far enough. With 4 rows, 3 visible columns and column 1 first, item 22 is in
    // column 5, past the last visible column 3, so the top becomes (5 - 3 + 1) * 4 = 12 and
    // columns 3 to 5 show.
    const int rows = Rows(h), col = i / rows, first = St(h)->top / rows;
    if (col < first) SetTop(h, col * rows);
    else if (col >= first + VisibleColumns(h)) SetTop(h, (col - VisibleColumns(h) + 1) * rows);
    return;
  }
  // An item above the top becomes the top. For one below, the top moves down one item at a time,
  // because with differing heights the number that fits must be counted again after each step.
  if (i < St(h)->top) SetTop(h, i);
  else
    while (i >= St(h)->top + VisibleCount(h) && St(h)->top < i) SetTop(h, St(h)->top + 1);
}

// The height goes in as a default and comes back as the parent left it, so a parent that does not
// set it keeps the default. The parent may change or destroy the list while it answers, so callers
// must fetch the state again.
void Measure(HWND h, int index, ULONG_PTR data, UINT* height) {
  MEASUREITEMSTRUCT mi{ODT_LISTBOX, CtlId(h), static_cast<UINT>(index), 0, *height, data};
  SendMessageW(GetParent(h), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  *height = mi.itemHeight;
}

void Deleted(HWND h, int index, ULONG_PTR data) {
  DELETEITEMSTRUCT di{ODT_LISTBOX, CtlId(h), static_cast<UINT>(index), h, data};
  SendMessageW(GetParent(h), WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// Where a new item goes in a sorted list: after the items that compare lower or equal. The
// parent compares items without strings (WM_COMPAREITEM); the items are copied first, since
// the parent may change the list while it answers.
int SortedPosition(HWND h, const Item& item) {
  const DWORD s = StyleOf(h);
  const std::vector<Item> items = St(h)->items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    int c;
    if (HasStrings(s)) {
      c = plat::CompareNoCase(item.text, items[i].text);
    } else {
      // The new item has no place in the list yet, so it is passed with index -1 and is told apart
      // by its data.
      COMPAREITEMSTRUCT ci{ODT_LISTBOX,          CtlId(h),      h, static_cast<UINT>(-1), item.data,
                           static_cast<UINT>(i), items[i].data, 0};
      c = static_cast<int>(SendMessageW(GetParent(h), WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)));
    }
    // Stops at the first item that is greater, so equal items keep the order in which they were
    // added: "b" put into a, b, b, c goes to index 3.
    if (c < 0) return static_cast<int>(i);
  }
  return static_cast<int>(items.size());
}

// Works out the position, has the parent measure the item where needed, and only then changes the
// list. Position -1 means the end; other positions outside 0 to Count fail with LB_ERR. A sorted
// insertion ignores the position given.
LRESULT Insert(HWND h, int at, LPARAM l, bool sorted) {
  const DWORD s = StyleOf(h);
  Item item;
  if (HasStrings(s)) item.text = std::u16string(plat::U16View(reinterpret_cast<LPCWSTR>(l)));
  else item.data = static_cast<ULONG_PTR>(l);
  if (sorted) {
    at = SortedPosition(h, item);
  } else if (at < 0 || at > Count(h)) {
    if (at != -1) return LB_ERR;
    at = Count(h);
  }
  if (!St(h)) return LB_ERR;  // the parent destroyed the list while comparing
  item.height = St(h)->item_height;
  if (s & LBS_OWNERDRAWVARIABLE) Measure(h, at, item.data, &item.height);
  // The parent may have destroyed the list or removed items while measuring, so the state is read
  // again and the position cut to the present size.
  ListState* st = St(h);
  if (!st) return LB_ERR;
  at = std::min(at, static_cast<int>(st->items.size()));
  try {
    st->items.insert(st->items.begin() + at, item);
  } catch (const std::bad_alloc&) {
    if (StyleOf(h) & LBS_NOTIFY) plat::NotifyParentCommand(h, static_cast<WORD>(LBN_ERRSPACE));
    return LB_ERRSPACE;
  }
  // Indexes at or after the new item move up with the items they name: selection 3 becomes 4 after
  // an insertion at 2. The caret and anchor start at 0 even in an empty list, so the first item
  // ever added must not push them to 1.
  if (st->sel >= at) ++st->sel;
  if (st->caret >= at && st->items.size() > 1) ++st->caret;
  if (st->anchor >= at && st->items.size() > 1) ++st->anchor;
  UpdateScrollBar(h);
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

LRESULT Delete(HWND h, int i) {
  if (!Valid(h, i)) return LB_ERR;
  ListState* st = St(h);
  // Copied before the erase, because the parent still has to be given the data of the removed
  // item.
  const Item gone = st->items[static_cast<std::size_t>(i)];
  st->items.erase(st->items.begin() + i);
  const int n = static_cast<int>(st->items.size());
  // Removing the selected item leaves no selection; it does not pass to a neighbour.
  if (st->sel == i) st->sel = -1;
  else if (st->sel > i) --st->sel;
  // A caret on the removed item stays at the same index, now the item that followed, unless it was
  // the last: with 5 items and caret 4, deleting item 4 moves it to 3. The anchor follows the same
  // rule.
  if (st->caret > i || st->caret >= n) st->caret = std::max(st->caret - 1, 0);
  if (st->anchor > i || st->anchor >= n) st->anchor = std::max(st->anchor - 1, 0);
  if (st->top >= n) st->top = std::max(n - 1, 0);
  // The parent is told after the indexes are in order, so any message it sends to the list while
  // answering meets a list without the item.
  if (OwnerDraw(StyleOf(h))) Deleted(h, i, gone.data);
  UpdateScrollBar(h);
  InvalidateRect(h, nullptr, TRUE);
  return Count(h);
}

void Reset(HWND h) {
  ListState* st = St(h);
  // The items are taken out before the parent is told of them, so a parent that queries the list
  // during WM_DELETEITEM finds it empty. The indexes it receives are the old positions.
  std::vector<Item> items = std::move(st->items);
  st->items.clear();
  st->sel = -1;
  st->caret = st->anchor = st->top = 0;
  if (OwnerDraw(StyleOf(h)))
    for (std::size_t i = 0; i < items.size(); ++i) Deleted(h, static_cast<int>(i), items[i].data);
  UpdateScrollBar(h);
  InvalidateRect(h, nullptr, TRUE);
}

// Searches from the item after the given one, round the end and back to that item last: with 5
// items and a start of 3 the order is 4, 0, 1, 2, 3. A negative start, or one past the end, begins
// at 0. Items without strings are matched by their data, exact or not.
int Find(HWND h, int after, LPARAM what, bool exact) {
  const DWORD s = StyleOf(h);
  if (HasStrings(s) && !what) return LB_ERR;
  const std::u16string w = HasStrings(s) ? std::u16string(plat::U16View(reinterpret_cast<LPCWSTR>(what))) : u"";
  const std::vector<Item>& items = St(h)->items;
  const int n = static_cast<int>(items.size());
  if (after >= n) after = -1;
  for (int k = 1; k <= n; ++k) {
    const int i = ((after < 0 ? -1 : after) + k) % n;
    const Item& it = items[static_cast<std::size_t>(i)];
    if (!HasStrings(s)) {
      if (it.data == static_cast<ULONG_PTR>(what)) return i;
      continue;
    }
    if (exact ? plat::EqualsNoCase(it.text, w)
              : (it.text.size() >= w.size() && plat::EqualsNoCase(std::u16string_view(it.text).substr(0, w.size()), w)))
      return i;
  }
  return LB_ERR;
}

// The selected items, for telling whether a person's action changed the selection.
std::vector<int> Snapshot(HWND h) {
  const ListState* st = St(h);
  // One element even when nothing is selected (-1), so going from no selection to an item still
  // shows as a difference.
  if (!Multi(StyleOf(h))) return {st->sel};
  std::vector<int> v;
  for (std::size_t i = 0; i < st->items.size(); ++i)
    if (st->items[i].selected) v.push_back(static_cast<int>(i));
  return v;
}

void SelectRange(HWND h, int a, int b, bool on) {
  ListState* st = St(h);
  // The ends may come in either order and may lie outside the list: 7 to 3 sets items 3 to 7. For
  // an empty list the call with 0 and -1 becomes -1 to 0 and touches nothing.
  if (a > b) std::swap(a, b);
  for (int i = std::max(a, 0); i <= b && i < static_cast<int>(st->items.size()); ++i)
    st->items[static_cast<std::size_t>(i)].selected = on;
}

// A person acting on item `i`: a click (toggle in a multiple-selection list; in an extended
// one, shift extends from the anchor and control toggles) or a caret move by a key
// (`by_key`: in a multiple-selection list a key only moves the caret).
void PersonSelects(HWND h, int i, bool shift, bool control, bool by_key) {
  if (!Valid(h, i)) return;
  const DWORD s = StyleOf(h);
  if (s & LBS_NOSEL) return;
  // Taken before anything changes, for the comparison at the end: clicking the item that is
  // already the sole selection must not notify.
  const std::vector<int> before = Snapshot(h);
  ListState* st = St(h);
  if (s & LBS_EXTENDEDSEL) {
    // The anchor stays where it is, so later shift clicks extend from the same item: with anchor
    // 3, a click on 6 selects 3 to 6 and a next one on 1 selects 1 to 3. With control held too,
    // the range is added to the existing selection.
    if (shift) {
      if (!control) SelectRange(h, 0, Count(h) - 1, false);
      SelectRange(h, st->anchor, i, true);
    } else if (control && !by_key) {
      st->items[static_cast<std::size_t>(i)].selected = !st->items[static_cast<std::size_t>(i)].selected;
      st->anchor = i;
    } else if (!control) {
      SelectRange(h, 0, Count(h) - 1, false);
      st->items[static_cast<std::size_t>(i)].selected = true;
      st->anchor = i;
    }
  } else if (s & LBS_MULTIPLESEL) {
    if (!by_key) st->items[static_cast<std::size_t>(i)].selected = !st->items[static_cast<std::size_t>(i)].selected;
  } else {
    st->sel = i;
  }
  st->caret = i;
  MakeVisible(h, i);
  InvalidateRect(h, nullptr, TRUE);
  // The notification comes last, since the parent may destroy the list in answer to it and nothing
  // here may touch the state afterwards.
  if (Snapshot(h) != before && (s & LBS_NOTIFY)) plat::NotifyParentCommand(h, LBN_SELCHANGE);
}

bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool ControlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

void OnKey(HWND h, WPARAM vk) {
  const DWORD s = StyleOf(h);
  if (s & LBS_WANTKEYBOARDINPUT) {
    // The parent may act on the key itself (-2), name the item to go to (>= 0), or leave
    // the default action (-1).
    const int caret = St(h)->caret;
    const auto r =
        static_cast<int>(SendMessageW(GetParent(h), WM_VKEYTOITEM, MAKEWPARAM(vk, caret), reinterpret_cast<LPARAM>(h)));
    if (!St(h) || r == -2) return;
    if (r >= 0) {
      // A parent's index past the end is cut to the last item. In an empty list this gives -1,
      // which PersonSelects turns away.
      PersonSelects(h, std::min(r, Count(h) - 1), false, false, true);
      return;
    }
  }
  const int n = Count(h);
  if (n == 0) return;
  // Movement starts from the caret in multiple and extended lists and from the selection in a
  // single one, where no selection counts as item 0.
  const int cur = Multi(s) ? St(h)->caret : std::max(St(h)->sel, 0);
  const int page = VisibleCount(h);
  int next = cur;
  switch (vk) {
    case VK_UP: next = cur - 1; break;
    // With nothing selected in a single list the first press chooses item 0 rather than stepping
    // on to item 1.
    case VK_DOWN: next = St(h)->sel < 0 && !Multi(s) ? 0 : cur + 1; break;
    case VK_LEFT: next = cur - (MultiColumn(h) ? Rows(h) : 1); break;
    case VK_RIGHT: next = St(h)->sel < 0 && !Multi(s) ? 0 : cur + (MultiColumn(h) ? Rows(h) : 1); break;
    // A page move keeps one item in common with the previous page: with 5 items in sight, from
    // item 7 it goes up to 3 or down to 11.
    case VK_PRIOR: next = cur - page + 1; break;
    case VK_NEXT: next = cur + page - 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    // Passed on as a click rather than a key, because for a key PersonSelects would only move the
    // caret of a multiple-selection list.
    case VK_SPACE:
      // Space toggles the caret item of a multiple-selection list.
      if (s & LBS_MULTIPLESEL) PersonSelects(h, cur, false, false, false);
      else if (s & LBS_EXTENDEDSEL) PersonSelects(h, cur, ShiftDown(), ControlDown(), false);
      return;
    default: return;
  }
  next = std::clamp(next, 0, n - 1);
  // A key that leads nowhere does nothing, except in a single list without a selection: there Up
  // gives item 0, equal to the current one, and must still select it.
  if (next == cur && !(St(h)->sel < 0 && !Multi(s))) return;
  PersonSelects(h, next, ShiftDown(), ControlDown(), true);
}

// Draws a text with tab stops: each tab moves to the next stop past the text so far.
void DrawTabbed(HWND h, HDC dc, const std::u16string& text, const RECT& r) {
  const bool tabs = (StyleOf(h) & LBS_USETABSTOPS) != 0;
  const std::vector<int>& stops = St(h)->tabs_px;
  // The text starts 2 pixels in, while tab stops are measured from the item's edge without this
  // margin.
  int x = r.left + 2;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = tabs ? text.find(u'\t', start) : std::u16string::npos;
    if (end == std::u16string::npos) end = text.size();
    const std::u16string part = text.substr(start, end - start);
    if (!part.empty()) {
      RECT pr{x, r.top, r.right, r.bottom};
      DrawTextW(dc, part.c_str(), static_cast<int>(part.size()), &pr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      // The width of the drawn part decides where the next tab starts from, so it is measured in
      // the font already selected into the device context.
      SIZE sz{};
      GetTextExtentPoint32W(dc, part.c_str(), static_cast<int>(part.size()), &sz);
      x += sz.cx;
    }
    if (end >= text.size()) break;
    // The next stop to the right of x (stops count from the item's left edge).
    const int rel = x - r.left;
    int stop = -1;
    // The first stop greater than the position is also the nearest, because LB_SETTABSTOPS accepts
    // only stops in ascending order.
    for (int t : stops)
      if (t > rel) {
        stop = t;
        break;
      }
    if (stop < 0) {
      // A single stop repeats at its multiples, and with no stops the default width does. For a
      // stop of 50 and text ending at 120 the next is (120 / 50 + 1) * 50 = 150; text ending
      // exactly at 100 also goes to 150.
      const int every = stops.size() == 1 ? stops[0] : stops.empty() ? DluToPx(kDefaultTabDlu) : 0;
      if (every > 0) stop = (rel / every + 1) * every;
      else stop = rel + DluToPx(kDefaultTabDlu) / 4;  // past the last of several stops: a small gap
    }
    x = r.left + stop;
    start = end + 1;
  }
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT c;
    GetClientRect(h, &c);
    HBRUSH ground = plat::ctl::ControlBrush(h, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &c, ground);
    // Read once before the loop, because drawing selected or disabled items overwrites the text
    // colour in the device context.
    const COLORREF text_colour = GetTextColor(dc);
    HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
    SetBkMode(dc, TRANSPARENT);
    const DWORD s = StyleOf(h);
    const bool focused = GetFocus() == h;
    // The state is tested again on each turn, since the parent may destroy the list while it draws
    // an item.
    for (int i = St(h)->top; St(h) && i < Count(h); ++i) {
      const RECT r = ItemRect(h, i);
      // Tests the edge where an item begins, so one that is partly in sight is still drawn. In a
      // multi-column list the first column starting past the right edge ends the loop.
      if (r.top >= c.bottom || r.left >= c.right) break;
      // A copy, so that a parent changing the list during WM_DRAWITEM cannot pull the item away
      // while it is in use.
      const Item it = St(h)->items[static_cast<std::size_t>(i)];
      const bool selected = Multi(s) ? it.selected : St(h)->sel == i;
      const bool caret = focused && St(h)->caret == i;
      if (OwnerDraw(s)) {
        DRAWITEMSTRUCT di{
            ODT_LISTBOX,
            CtlId(h),
            static_cast<UINT>(i),
            ODA_DRAWENTIRE,
            (selected ? ODS_SELECTED : 0u) | (caret ? ODS_FOCUS : 0u) | (IsWindowEnabled(h) ? 0u : ODS_DISABLED),
            h,
            dc,
            r,
            it.data};
        SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        // The parent draws the whole item, highlight and focus rectangle included, so none of the
        // drawing below applies.
        continue;
      }
      if (selected) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, IsWindowEnabled(h) ? text_colour : GetSysColor(COLOR_GRAYTEXT));
      }
      DrawTabbed(h, dc, it.text, r);
      if (caret) DrawFocusRect(dc, &r);
    }
    if (old_font) SelectObject(dc, old_font);
  }
  EndPaint(h, &ps);
}

LRESULT GetText(HWND h, int i, LPARAM l, bool length_only) {
  if (!Valid(h, i)) return LB_ERR;
  const Item& it = St(h)->items[static_cast<std::size_t>(i)];
  // Without strings the "text" is the item's data value: it is written to the buffer, and the
  // length is the size of that value.
  if (!HasStrings(StyleOf(h))) {
    if (!length_only && l) *reinterpret_cast<ULONG_PTR*>(l) = it.data;
    return sizeof(ULONG_PTR);
  }
  if (length_only) return static_cast<LRESULT>(it.text.size());
  if (!l) return LB_ERR;
  // No buffer size comes with the message, so the caller must provide room for the length
  // LB_GETTEXTLEN reports plus one terminating zero.
  auto* out = reinterpret_cast<WCHAR*>(l);
  std::copy(it.text.begin(), it.text.end(), out);
  out[it.text.size()] = 0;
  return static_cast<LRESULT>(it.text.size());
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new ListState));
    return DefWindowProcW(h, m, w, l);
  }
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state and take the
  // default path; the cases below can rely on it at their start.
  if (!St(h)) return DefWindowProcW(h, m, w, l);
  const DWORD s = StyleOf(h);
  // An index of -1 arrives as a very large unsigned value; going through the signed type restores
  // it.
  const int iw = static_cast<int>(static_cast<INT_PTR>(w));
  switch (m) {
    case WM_CREATE:
      St(h)->has_bar = (s & (MultiColumn(h) ? WS_HSCROLL : WS_VSCROLL)) != 0;
      // A list of fixed items is measured once, here, before it has any; variable ones are
      // measured one by one in Insert. This must come before the height is fitted and the bar set,
      // since both depend on the item height.
      if (s & LBS_OWNERDRAWFIXED) {
        UINT height = St(h)->item_height;
        Measure(h, 0, 0, &height);
        St(h)->item_height = height;
      }
      FitWholeRows(h);
      UpdateScrollBar(h);
      return 0;
    case WM_NCDESTROY: {
      St(h)->has_bar = false;  // a window going away keeps its style
      // Gives an owner-drawing parent WM_DELETEITEM for each remaining item, so that it can free
      // its data, before the state is deleted.
      Reset(h);
      delete St(h);
      plat::ctl::SetSlot(h, 0, 0);
      RemovePropW(h, u"plat.font");
      return 0;
    }
    // Keeps a dialog from using arrow keys and typed characters for its own navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING: return Insert(h, -1, l, (s & LBS_SORT) != 0);
    case LB_INSERTSTRING: return Insert(h, iw, l, false);
    case LB_DELETESTRING: return Delete(h, iw);
    case LB_RESETCONTENT: Reset(h); return LB_OKAY;
    case LB_GETCOUNT: return Count(h);
    case LB_GETTEXT: return GetText(h, iw, l, false);
    case LB_GETTEXTLEN: return GetText(h, iw, l, true);
    case LB_SETCURSEL:
      if (Multi(s)) return LB_ERR;
      // An index outside the list, -1 included, clears the selection and returns LB_ERR, so that
      // result is also what a caller sees after clearing on purpose.
      St(h)->sel = Valid(h, iw) ? iw : -1;
      if (Valid(h, iw)) {
        St(h)->caret = iw;
        MakeVisible(h, iw);
      }
      InvalidateRect(h, nullptr, TRUE);
      return Valid(h, iw) ? iw : LB_ERR;
    case LB_GETCURSEL:
      // Lists with several selections have no single current item, so the caret stands in for it.
      if (Multi(s)) return Count(h) ? St(h)->caret : LB_ERR;
      return St(h)->sel;
    case LB_SETSEL: {
      if (!Multi(s)) return LB_ERR;
      const int i = static_cast<int>(l);
      // Index -1 sets or clears every item and leaves the caret and anchor alone; a single item
      // takes both along.
      if (i == -1) SelectRange(h, 0, Count(h) - 1, w != 0);
      else if (!Valid(h, i)) return LB_ERR;
      else {
        St(h)->items[static_cast<std::size_t>(i)].selected = w != 0;
        St(h)->caret = St(h)->anchor = i;
      }
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!Multi(s)) return LB_ERR;
      int a = LOWORD(l), b = HIWORD(l);
      bool on = w != 0;
      // The plain message packs both ends into 16 bits each; this one takes them from the two
      // parameters, and their order decides the action: 2 and 5 select items 2 to 5, 5 and 2
      // deselect the same items.
      if (m == LB_SELITEMRANGEEX) {
        a = iw;
        b = static_cast<int>(l);
        on = a <= b;
      }
      SelectRange(h, a, b, on);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!Valid(h, iw)) return LB_ERR;
      return Multi(s) ? (St(h)->items[static_cast<std::size_t>(iw)].selected ? 1 : 0) : (St(h)->sel == iw ? 1 : 0);
    case LB_GETSELCOUNT:
      if (!Multi(s)) return LB_ERR;
      return std::count_if(St(h)->items.begin(), St(h)->items.end(), [](const Item& it) { return it.selected; });
    case LB_GETSELITEMS: {
      if (!Multi(s)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(l);
      int n = 0;
      // The WPARAM is the room in the caller's array, so the search stops once that many indexes
      // have been written.
      for (int i = 0; i < Count(h) && n < iw; ++i)
        if (St(h)->items[static_cast<std::size_t>(i)].selected) {
          if (out) out[n] = i;
          ++n;
        }
      return n;
    }
    case LB_SETITEMDATA:
      if (!Valid(h, iw)) return LB_ERR;
      St(h)->items[static_cast<std::size_t>(iw)].data = static_cast<ULONG_PTR>(l);
      return TRUE;
    case LB_GETITEMDATA:
      if (!Valid(h, iw)) return LB_ERR;
      return static_cast<LRESULT>(St(h)->items[static_cast<std::size_t>(iw)].data);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: return Find(h, iw, l, m == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int i = Find(h, iw, l, false);
      if (i == LB_ERR) return LB_ERR;
      // In a multiple or extended list the item found joins the existing selection; in a single
      // list it replaces it.
      if (Multi(s)) {
        St(h)->items[static_cast<std::size_t>(i)].selected = true;
        St(h)->caret = St(h)->anchor = i;
      } else {
        St(h)->sel = St(h)->caret = i;
      }
      MakeVisible(h, i);
      InvalidateRect(h, nullptr, TRUE);
      return i;
    }
    case LB_SETTOPINDEX:
      // Index 0 is accepted for an empty list, where it is already the top index.
      if (!Valid(h, iw) && !(iw == 0 && Count(h) == 0)) return LB_ERR;
      SetTop(h, iw);
      return LB_OKAY;
    case LB_GETTOPINDEX: return St(h)->top;
    case LB_SETCARETINDEX:
      if (!Valid(h, iw)) return LB_ERR;
      St(h)->caret = iw;
      MakeVisible(h, iw);
      return LB_OKAY;
    case LB_GETCARETINDEX: return St(h)->caret;
    case LB_SETANCHORINDEX:
      if (!Valid(h, iw)) return LB_ERR;
      St(h)->anchor = iw;
      return LB_OKAY;
    case LB_GETANCHORINDEX: return St(h)->anchor;
    case LB_SETITEMHEIGHT:
      if (l <= 0 || l > 255) return LB_ERR;
      if (s & LBS_OWNERDRAWVARIABLE) {
        if (!Valid(h, iw)) return LB_ERR;
        St(h)->items[static_cast<std::size_t>(iw)].height = static_cast<UINT>(l);
      } else {
        St(h)->item_height = static_cast<UINT>(l);
      }
      UpdateScrollBar(h);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      if ((s & LBS_OWNERDRAWVARIABLE) && !Valid(h, iw)) return LB_ERR;
      return HeightOf(h, iw);
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || (!Valid(h, iw) && !(iw == 0 && Count(h) == 0))) return LB_ERR;
      *r = ItemRect(h, iw);
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      const int i = ItemFromPoint(h, GET_X_LPARAM(l), GET_Y_LPARAM(l));
      // The high word is 1 when the point hits no item, and the low word then names the last item,
      // or 0 in an empty list.
      return i < 0 ? MAKELRESULT(std::max(Count(h) - 1, 0), 1) : MAKELRESULT(i, 0);
    }
    case LB_SETTABSTOPS: {
      if (!(s & LBS_USETABSTOPS)) return FALSE;
      const auto* dlus = reinterpret_cast<const INT*>(l);
      if (iw < 0 || (iw > 0 && !dlus)) return FALSE;
      // Converted and checked in a separate vector, so a refused set leaves the old stops in
      // force. A count of 0 clears them and brings back the default spacing.
      std::vector<int> px;
      for (int k = 0; k < iw; ++k) px.push_back(DluToPx(dlus[k]));
      if (!std::is_sorted(px.begin(), px.end())) return FALSE;
      St(h)->tabs_px = std::move(px);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LB_SETCOLUMNWIDTH:
      St(h)->column_width = std::max(iw, 1);
      UpdateScrollBar(h);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    case LB_SETHORIZONTALEXTENT: St(h)->horizontal_extent = std::max(iw, 0); return 0;
    case LB_GETHORIZONTALEXTENT: return St(h)->horizontal_extent;
    case LB_INITSTORAGE:
      St(h)->items.reserve(St(h)->items.size() + w);
      return static_cast<LRESULT>(St(h)->items.capacity());
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      // Taking the focus sends notifications to the parent, which may destroy the list before the
      // click is handled.
      if (!St(h)) return 0;
      const int i = ItemFromPoint(h, GET_X_LPARAM(l), GET_Y_LPARAM(l));
      if (i >= 0) PersonSelects(h, i, (w & MK_SHIFT) != 0, (w & MK_CONTROL) != 0, false);
      return 0;
    }
    // The first click of the pair has already acted on the item, so this one only reports and does
    // not toggle it back.
    case WM_LBUTTONDBLCLK:
      if (ItemFromPoint(h, GET_X_LPARAM(l), GET_Y_LPARAM(l)) >= 0 && (s & LBS_NOTIFY))
        plat::NotifyParentCommand(h, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: OnKey(h, w); return 0;
    case WM_CHAR: {
      // A typed character moves to the next item that starts with it.
      if (w < 0x20) return 0;
      if (!HasStrings(s)) {
        // A list without strings cannot match a character: a parent that asked for the
        // keyboard (LBS_WANTKEYBOARDINPUT) names the item (>= 0) or handles it (-2).
        if (!(s & LBS_WANTKEYBOARDINPUT)) return 0;
        const auto r = static_cast<int>(
            SendMessageW(GetParent(h), WM_CHARTOITEM, MAKEWPARAM(w, St(h)->caret), reinterpret_cast<LPARAM>(h)));
        if (St(h) && r >= 0) PersonSelects(h, std::min(r, Count(h) - 1), false, false, true);
        return 0;
      }
      const char16_t ch[2] = {static_cast<char16_t>(w), 0};
      // Find starts one past this item, so typing the same letter again walks through its matches:
      // in "ab", "ac", "b" with item 0 selected, the letter a goes to item 1 and then back round
      // to 0.
      const int from = Multi(s) ? St(h)->caret : St(h)->sel;
      const int i = Find(h, from, reinterpret_cast<LPARAM>(ch), false);
      if (i >= 0) PersonSelects(h, i, false, false, true);
      return 0;
    }
    case WM_VSCROLL: {
      const int top = St(h)->top, page = VisibleCount(h);
      switch (LOWORD(w)) {
        case SB_LINEUP: SetTop(h, top - 1); break;
        // Downward moves stop where the last page is full: 20 items with 5 in sight stop at top
        // 15. Upward moves need no limit here, because SetTop raises a negative index to 0.
        case SB_LINEDOWN: SetTop(h, std::min(top + 1, std::max(Count(h) - page, 0))); break;
        case SB_PAGEUP: SetTop(h, top - page); break;
        case SB_PAGEDOWN: SetTop(h, std::min(top + page, std::max(Count(h) - page, 0))); break;
        case SB_TOP: SetTop(h, 0); break;
        case SB_BOTTOM: SetTop(h, std::max(Count(h) - page, 0)); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTop(h, HIWORD(w)); break;
        default: break;
      }
      return 0;
    }
    case WM_HSCROLL: {
      if (!MultiColumn(h)) return 0;
      const int rows = Rows(h), col = St(h)->top / rows, page = VisibleColumns(h);
      // The first column of the last full page: 23 items in 5 rows make 5 columns, and with 3 in
      // sight the furthest is column 2, top index 10.
      const int last = std::max(ColumnCount(h) - page, 0);
      switch (LOWORD(w)) {
        case SB_LINELEFT: SetTop(h, (col - 1) * rows); break;
        case SB_LINERIGHT: SetTop(h, std::min(col + 1, last) * rows); break;
        case SB_PAGELEFT: SetTop(h, (col - page) * rows); break;
        case SB_PAGERIGHT: SetTop(h, std::min(col + page, last) * rows); break;
        case SB_LEFT: SetTop(h, 0); break;
        case SB_RIGHT: SetTop(h, last * rows); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTop(h, std::min<int>(HIWORD(w), last) * rows); break;
        default: break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Each WHEEL_DELTA turned scrolls three lines (a column in a multi-column list), no more
      // than a page; turning away from the user goes up.
      ListState* st = St(h);
      // Fine wheels send less than a full step, so the rest is carried over: three turns of 50 add
      // up to 150, which scrolls one step of 120 and keeps 30. Turning back works the same way
      // with negative values.
      st->wheel += GET_WHEEL_DELTA_WPARAM(w);
      const int steps = st->wheel / WHEEL_DELTA;
      st->wheel -= steps * WHEEL_DELTA;
      if (!steps) return 0;
      if (MultiColumn(h)) {
        const int last = std::max(ColumnCount(h) - VisibleColumns(h), 0);
        SetTop(h, std::clamp(St(h)->top / Rows(h) - steps, 0, last) * Rows(h));
      } else {
        // At most three lines a step, and fewer in a low window so that one item stays in sight:
        // with 3 items visible a step moves 2 lines. At least one line moves however low the
        // window is.
        const int lines = std::min(kWheelLines, std::max(VisibleCount(h) - 1, 1)) * steps;
        SetTop(h, std::clamp(St(h)->top - lines, 0, std::max(Count(h) - VisibleCount(h), 0)));
      }
      return 0;
    }
    // The focus rectangle appears or goes with the focus, hence the repaint. Focus notifications
    // go out whether or not LBS_NOTIFY is set.
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      plat::NotifyParentCommand(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      plat::NotifyParentCommand(h, LBN_KILLFOCUS);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(l);
      // Applied to every size change before it takes effect, so the window does not first appear
      // at a height that cuts a row.
      if (wp && !(wp->flags & SWP_NOSIZE)) wp->cy = IntegralHeight(h, wp->cy);
      return 0;
    }
    // A new size changes how many rows and columns fit, and with them the page size, whether a bar
    // is needed and, with several columns, where they start.
    case WM_SIZE: UpdateScrollBar(h); return 0;
    case WM_PAINT: Paint(h); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills the ground
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterListBoxClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // CS_DBLCLKS is what makes Windows deliver WM_LBUTTONDBLCLK; without it LBN_DBLCLK would not be
  // sent.
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = ListBoxProc;
  // Extra window bytes for the slots; slot 0 holds the pointer to the ListState.
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = u"ListBox";
  plat::RegisterSystemClass(wc);
}
