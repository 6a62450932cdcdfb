// The combo box: simple, drop-down and drop-down list kinds, sorted or not, owner-drawn fixed
// and variable, items with their data. Code that sets the selection (CB_SETCURSEL) sends no
// notification; a person choosing an item sends CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP and,
// when the selection changed, one CBN_SELCHANGE. The list is a window of its own ("ComboLBox",
// a child of the combo below its field, id 1000), shown while the combo is dropped (always for
// CBS_SIMPLE); it asks the combo for its colours with WM_CTLCOLORLISTBOX, which the combo passes
// to its parent (so a subclassed combo sees its list being painted). Owner-drawn
// combos draw their items and a drop-down list's selection field through WM_DRAWITEM to the
// parent.
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "plat/unicode.h"
#include "ctl_internal.h"
#include "controls/classes.h"
#include "win/errhandlingapi.h"

namespace {

// One entry of the list. Insert fills the text if the combo keeps strings and the data otherwise;
// height is read only for CBS_OWNERDRAWVARIABLE.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  UINT height = 0;
};

// The state of one combo, kept in a map by window handle: WM_NCCREATE resets it and WM_NCDESTROY
// erases it.
struct ComboState {
  std::vector<Item> items;
  // Index into items, or -1 for none. Inserting and deleting shift it so that it stays on the same
  // item.
  int sel = -1;
  // Stays false for CBS_SIMPLE, whose list is not opened or closed.
  bool dropped = false;
  UINT item_height = 16;
  UINT edit_height = 20;
  HWND list = nullptr;
};

constexpr int kListId = 1000;

// Guards the map and every state in it. It is not recursive, so a With inside another With, or a
// message handled by ComboProc while it is held, would deadlock.
std::mutex g_mu;
std::unordered_map<HWND, ComboState>& States() {
  // Never freed, so the map can still be used while static objects are being destroyed at exit.
  static auto* m = new std::unordered_map<HWND, ComboState>;
  return *m;
}

// Runs `fn` on the state under the lock; the result is returned. Never calls out while locked.
template <class F>
auto With(HWND h, F fn) {
  // Looking up a window that has no state creates one, so this must not be used to test whether a
  // window is a combo; IsCombo does that. The result is returned by value, so it can be used after
  // the lock is gone.
  std::lock_guard<std::mutex> l(g_mu);
  return fn(States()[h]);
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool OwnerDraw(DWORD s) { return (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// Plain combos always keep strings; owner-drawn ones only with CBS_HASSTRINGS.
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & CBS_HASSTRINGS); }
// Owner-drawn combos that keep no strings own their items' data: the parent hears of each
// item that goes.
bool SendsDeleteItem(DWORD s) { return OwnerDraw(s) && !(s & CBS_HASSTRINGS); }

UINT ListMessage() { return plat::ComboUserSelectMessage(); }

// The text shown in a drop-down list combo is the selected item's.
void ShowSelection(HWND h) {
  const DWORD s = Style(h);
  if (!HasStrings(s)) return;
  // The text is copied out, because the calls below must run without the lock. With no valid
  // selection it is empty.
  const std::u16string t = With(h, [](ComboState& st) {
    return st.sel >= 0 && st.sel < static_cast<int>(st.items.size()) ? st.items[static_cast<std::size_t>(st.sel)].text
                                                                     : std::u16string();
  });
  // Goes straight to the default procedure, which stores the window text that WM_PAINT later reads
  // for the field.
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  InvalidateRect(h, nullptr, FALSE);
}

// The height goes both ways: the caller's value is the proposal, and it stands if the parent
// leaves itemHeight alone. WM_CREATE passes index -1 to ask for the one height of a fixed combo.
void Measure(HWND h, int index, ULONG_PTR data, UINT* height) {
  MEASUREITEMSTRUCT mi{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(index), 0, *height, data};
  SendMessageW(GetParent(h), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  *height = mi.itemHeight;
}

// Callers send this after the item has left the state, so the index is the one it used to have.
void Deleted(HWND h, int index, ULONG_PTR data) {
  DELETEITEMSTRUCT di{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(index), h, data};
  SendMessageW(GetParent(h), WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// Where a new item goes in a sorted combo: after the items that compare lower or equal.
int SortedPosition(HWND h, const Item& item) {
  const DWORD s = Style(h);
  // Works on a copy, since the parent answers WM_COMPAREITEM and may send the combo messages while
  // doing so.
  const auto items = With(h, [](ComboState& st) { return st.items; });
  for (std::size_t i = 0; i < items.size(); ++i) {
    int c;
    if (HasStrings(s)) {
      c = plat::CompareNoCase(item.text, items[i].text);
    } else {
      // The new item has no index yet, so it is passed as -1 with its data; the existing item
      // comes second. A negative answer therefore means that the new item sorts first.
      COMPAREITEMSTRUCT ci{ODT_COMBOBOX,
                           static_cast<UINT>(GetDlgCtrlID(h)),
                           h,
                           static_cast<UINT>(-1),
                           item.data,
                           static_cast<UINT>(i),
                           items[i].data,
                           0};
      c = static_cast<int>(SendMessageW(GetParent(h), WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)));
    }
    // Only a strictly lower item stops the search, so equal items keep the order they were added
    // in: adding "b" to "a", "b", "c" gives 2, after the first "b".
    if (c < 0) return static_cast<int>(i);
  }
  return static_cast<int>(items.size());
}

// CB_ADDSTRING passes -1 and sorts if the combo has CBS_SORT; CB_INSERTSTRING never sorts, so its
// position holds even in a sorted combo.
LRESULT Insert(HWND h, int at, LPARAM l, bool sorted) {
  const DWORD s = Style(h);
  Item item;
  if (HasStrings(s)) {
    const auto* p = reinterpret_cast<LPCWSTR>(l);
    item.text = p ? std::u16string(plat::U16View(p)) : std::u16string();
  } else {
    item.data = static_cast<ULONG_PTR>(l);
  }
  const int count = With(h, [](ComboState& st) { return static_cast<int>(st.items.size()); });
  if (sorted) at = SortedPosition(h, item);
  else if (at < 0 || at > count) {
    // Only -1 means the end. With three items, -1 and 3 both append, while 4 and -2 fail and
    // nothing is added.
    if (at != -1) return CB_ERR;
    at = count;
  }
  // The shared height is the start value. For a variable combo the parent is then asked for this
  // item's own, before the item is in the list and outside the lock.
  item.height = With(h, [](ComboState& st) { return st.item_height; });
  if (s & CBS_OWNERDRAWVARIABLE) Measure(h, at, item.data, &item.height);
  With(h, [&](ComboState& st) {
    st.items.insert(st.items.begin() + at, item);
    // Keeps the same item selected: with item 2 selected, an insert at 2 moves the selection to 3
    // and an insert at 3 leaves it. No selection (-1) is never moved.
    if (st.sel >= at) ++st.sel;
    return 0;
  });
  return at;
}

int Find(HWND h, int after, LPCWSTR what, bool exact) {
  if (!what) return CB_ERR;
  const std::u16string w(plat::U16View(what));
  const DWORD s = Style(h);
  const auto items = With(h, [](ComboState& st) { return st.items; });
  const int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; ++k) {
    // Starts after the given item, wraps round and tries that item last. With four items and after
    // = 2 the order is 3, 0, 1, 2; with after = -1 it is 0 to 3. An empty list never gets here, so
    // n is not zero.
    const int i = ((after < 0 ? -1 : after) + k) % n;
    const Item& it = items[static_cast<std::size_t>(i)];
    if (!HasStrings(s)) {
      if (it.data == reinterpret_cast<ULONG_PTR>(what)) return i;
      continue;
    }
    // The inexact search matches the start of an item's text; an item shorter than the wanted text
    // cannot match.
    if (exact ? plat::EqualsNoCase(it.text, w)
              : (it.text.size() >= w.size() && plat::EqualsNoCase(it.text.substr(0, w.size()), w)))
      return i;
  }
  return CB_ERR;
}

// A choice made by a person, reached from a click in the list and from the user-select message.
// Both go through here, so the parent gets the same notifications in the same order.
void UserSelect(HWND h, int index) {
  const int n = With(h, [](ComboState& st) { return static_cast<int>(st.items.size()); });
  if (index < 0 || index >= n || !IsWindowEnabled(h)) return;
  if (GetFocus() != h) SetFocus(h);
  // Sends CBN_DROPDOWN only if the list was closed; after a click in the open list it does
  // nothing. A simple combo gets neither this nor the close.
  SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
  // Stored before any of the notifications below, so a parent that asks for CB_GETCURSEL in them
  // gets the new item. Choosing the current item again still sends CBN_SELENDOK but no
  // CBN_SELCHANGE.
  const bool changed = With(h, [&](ComboState& st) {
    const bool c = st.sel != index;
    st.sel = index;
    return c;
  });
  ShowSelection(h);
  plat::NotifyParentCommand(h, CBN_SELENDOK);
  SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
  if (changed) plat::NotifyParentCommand(h, CBN_SELCHANGE);
}

// The selection field's rectangle and its inner item rectangle, as PaintCombo lays them out.
void FieldRects(HWND h, RECT* field, RECT* item) {
  RECT c{};
  GetClientRect(h, &c);
  // The default edit height of 20 gives a field from 0 to 24 and an item rectangle from 3 to 21,
  // unless the window is lower than that.
  const int fh = static_cast<int>(With(h, [](ComboState& st) { return st.edit_height; }));
  *field = RECT{0, 0, c.right, std::min<int>(fh + 4, c.bottom)};
  // The low two bits are a number (simple 1, drop-down 2, drop-down list 3), so they are compared
  // as a whole. A simple combo has no button, and its item takes that width as well.
  const bool simple = (Style(h) & 3) == CBS_SIMPLE;
  *item = RECT{field->left + 3, field->top + 3, field->right - 2 - (simple ? 0 : plat::kScrollBarSize) - 1,
               field->bottom - 3};
}

// Serves the field and the list alike: the control id and window are the combo's even for a row of
// the list, so the parent sees one control.
DRAWITEMSTRUCT DrawItemFor(HWND h, int index, UINT state, HDC dc, const RECT& r, ULONG_PTR data) {
  return DRAWITEMSTRUCT{ODT_COMBOBOX,
                        static_cast<UINT>(GetDlgCtrlID(h)),
                        static_cast<UINT>(index),
                        ODA_DRAWENTIRE,
                        state | (IsWindowEnabled(h) ? 0u : ODS_DISABLED),
                        h,
                        dc,
                        r,
                        data};
}

// An owner-drawn drop-down list's field: the frame and button, then the selected item (or
// none, itemID -1) drawn by the parent, with ODS_COMBOBOXEDIT, selected and focused while the
// combo has the focus and its list is closed.
void PaintOwnerDrawnField(HWND h) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT field{}, item{};
  FieldRects(h, &field, &item);
  FillRect(dc, &field, plat::ctl::ControlBrush(h, dc, IsWindowEnabled(h) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC));
  // BF_ADJUST shrinks the rectangle to the inside of the border, and the button is placed in what
  // is left.
  RECT edge = field;
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  plat::ctl::PaintDropButton(dc, RECT{edge.right - plat::kScrollBarSize, edge.top, edge.right, edge.bottom},
                             IsWindowEnabled(h) != FALSE);
  int sel = -1;
  ULONG_PTR data = 0;
  bool dropped = false;
  // Selection, data and dropped flag are read under one lock, so they belong together. Without a
  // selection the data stays 0.
  With(h, [&](ComboState& st) {
    sel = st.sel;
    dropped = st.dropped;
    if (sel >= 0 && sel < static_cast<int>(st.items.size())) data = st.items[static_cast<std::size_t>(sel)].data;
    return 0;
  });
  UINT state = ODS_COMBOBOXEDIT;
  if (GetFocus() == h && !dropped) state |= ODS_SELECTED | ODS_FOCUS;
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  DRAWITEMSTRUCT di = DrawItemFor(h, sel, state, dc, item, data);
  SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  if (old_font) SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

// Where the list goes: below the field. A simple combo's list fills the rest of the combo; a
// dropped list is as high as its items inside its border, at most down to the combo's bottom.
// Both show whole items unless CBS_NOINTEGRALHEIGHT.
void PlaceList(HWND h) {
  HWND list = With(h, [](ComboState& st) { return st.list; });
  // There is no list until WM_CREATE has made it, and a size message may come earlier.
  if (!list) return;
  RECT c{}, field{}, item{};
  GetClientRect(h, &c);
  FieldRects(h, &field, &item);
  const DWORD style = Style(h);
  const bool variable = (style & CBS_OWNERDRAWVARIABLE) != 0;
  int fixed = 16, sum = 0;
  With(h, [&](ComboState& st) {
    fixed = static_cast<int>(st.item_height);
    for (const Item& it : st.items) sum += static_cast<int>(variable ? it.height : st.item_height);
    return 0;
  });
  const int border = 2;
  const int room = c.bottom - field.bottom;
  // With a client height of 120 and a field of 24 there is room for 96. Three items of 16 need 48
  // + 2 = 50 and get it; ten need 162 and are cut to 96. An empty list is still one row high.
  int height = (style & 3) == CBS_SIMPLE ? room : std::min(room, std::max(sum, fixed) + border);
  // A combo no higher than its field leaves no room, so the list takes the height of its items
  // instead.
  if (height <= 0) height = std::max(sum, fixed) + border;
  // Rounds down to whole rows: 96 becomes 94 / 16 * 16 + 2 = 82, five rows. A list of one row or
  // less is left alone, as rounding could bring it to nothing, and the test of fixed also prevents
  // a division by zero. Rows of varying height are not rounded.
  if (!variable && !(style & CBS_NOINTEGRALHEIGHT) && fixed > 0 && height - border > fixed)
    height = (height - border) / fixed * fixed + border;
  MoveWindow(list, 0, field.bottom, c.right, height, FALSE);
}

// The list: the ground its colours give, then every item from the top, the selected one
// highlighted; owner-drawn items by the combo's parent.
void PaintList(HWND list) {
  HWND h = GetParent(list);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(list, &ps);
  if (!dc) return;
  RECT c{};
  GetClientRect(list, &c);
  HWND owner = GetParent(h);
  HBRUSH ground = reinterpret_cast<HBRUSH>(
      SendMessageW(h, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(list)));
  if (!ground) ground = plat::ctl::DefaultControlBrush(dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &c, ground);
  const DWORD style = Style(h);
  const bool variable = (style & CBS_OWNERDRAWVARIABLE) != 0;
  int sel = -1;
  UINT fixed = 16;
  // Paints from a copy, because WM_DRAWITEM runs the parent's code, which may send the combo
  // messages.
  const auto items = With(h, [&](ComboState& st) {
    sel = st.sel;
    fixed = st.item_height;
    return st.items;
  });
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  // Read after the colour message, whose handler may have set it on the DC, and kept because a
  // selected row changes the colour for the rows after it.
  const COLORREF text = GetTextColor(dc);
  int y = 0;
  for (std::size_t i = 0; i < items.size() && y < c.bottom; ++i) {
    const int ih = static_cast<int>(variable ? items[i].height : fixed);
    RECT r{0, y, c.right, y + ih};
    const bool selected = static_cast<int>(i) == sel;
    // The parent draws the whole row, highlight included; the list only tells it which row is
    // selected.
    if (OwnerDraw(style)) {
      DRAWITEMSTRUCT di =
          DrawItemFor(h, static_cast<int>(i), selected ? ODS_SELECTED | ODS_FOCUS : 0u, dc, r, items[i].data);
      SendMessageW(owner, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    } else {
      if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
      RECT tr{r.left + 2, r.top, r.right, r.bottom};
      DrawTextW(dc, items[i].text.c_str(), static_cast<int>(items[i].text.size()), &tr,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    y += ih;
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(list, &ps);
}

// The item under a point of the list, or -1.
int ItemAt(HWND h, int py) {
  // Adds up the heights just as PaintList does, so a click hits the row drawn there; the two must
  // change together. With rows of 16, a y of 35 falls in 32 to 47, row 2. A point below the last
  // row gives -1.
  const bool variable = (Style(h) & CBS_OWNERDRAWVARIABLE) != 0;
  return With(h, [&](ComboState& st) {
    int y = 0;
    for (std::size_t i = 0; i < st.items.size(); ++i) {
      const int ih = static_cast<int>(variable ? st.items[i].height : st.item_height);
      if (py >= y && py < y + ih) return static_cast<int>(i);
      y += ih;
    }
    return -1;
  });
}

// Uses count, since a lookup through With would add a state for the window asked about and make
// the answer true from then on.
bool IsCombo(HWND h) {
  std::lock_guard<std::mutex> l(g_mu);
  return States().count(h) != 0;
}

LRESULT CALLBACK ListProc(HWND l, UINT m, WPARAM w, LPARAM lp) {
  // A list outside a combo (made by hand) is only a window.
  if (!IsCombo(GetParent(l))) return DefWindowProcW(l, m, w, lp);
  switch (m) {
    case WM_PAINT: PaintList(l); return 0;
    // PaintList fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONUP: {
      // A person taking an item of the open list.
      const int i = ItemAt(GetParent(l), static_cast<short>(HIWORD(lp)));
      if (i >= 0) UserSelect(GetParent(l), i);
      return 0;
    }
    default: return DefWindowProcW(l, m, w, lp);
  }
}

LRESULT CALLBACK ComboProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The number is only known at run time, so it cannot be a case label. Zero is excluded so that
  // WM_NULL is not taken for a selection.
  if (m == ListMessage() && m != 0) {
    UserSelect(h, static_cast<int>(w));
    return 0;
  }
  switch (m) {
    case WM_NCCREATE: {
      // Window handles can be reused, so the state starts afresh. The entry also has to exist
      // before WM_CREATE makes the list, as ListProc checks its parent with IsCombo.
      With(h, [](ComboState& st) {
        st = ComboState{};
        return 0;
      });
      // Scroll-bar styles are for the list: the combo's own window has no bars.
      const LONG style = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, style & ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL));
      return DefWindowProcW(h, m, w, l);
    }
    case WM_CREATE: {
      // A fixed combo asks its parent once, here, for the height of all items; a variable one asks
      // for each item in Insert.
      if (Style(h) & CBS_OWNERDRAWFIXED) {
        UINT height = 16;
        Measure(h, -1, 0, &height);
        With(h, [&](ComboState& st) {
          st.item_height = height;
          return 0;
        });
      }
      const bool simple = (Style(h) & 3) == CBS_SIMPLE;
      HWND list = CreateWindowExW(0, u"ComboLBox", u"", WS_CHILD | WS_BORDER | (simple ? WS_VISIBLE : 0u), 0, 0, 0, 0,
                                  h, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)),
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(h, GWLP_HINSTANCE)), nullptr);
      // Must be stored before PlaceList, which looks the list up in the state.
      With(h, [&](ComboState& st) { return st.list = list; });
      PlaceList(h);
      return 0;
    }
    case WM_SIZE: PlaceList(h); return 0;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(l);
      // The caller has to set cbSize first; with any other size nothing is written.
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      RECT field{}, item{};
      FieldRects(h, &field, &item);
      info->rcItem = item;
      // Starts one pixel right of the item rectangle, which makes it exactly plat::kScrollBarSize
      // wide, the same place where PaintOwnerDrawnField puts the button.
      info->rcButton = (Style(h) & 3) == CBS_SIMPLE
                           ? RECT{}
                           : RECT{item.right + 1, field.top + 2, field.right - 2, field.bottom - 2};
      info->stateButton = (Style(h) & 3) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE : 0;
      info->hwndCombo = h;
      info->hwndItem = h;  // the field is the combo's own (no edit child)
      info->hwndList = With(h, [](ComboState& st) { return st.list; });
      return TRUE;
    }
    case WM_NCDESTROY: {
      // Comes before the erase, so the parent still hears of each item it owns. The lock is taken
      // only afterwards, because handling the message needs it.
      SendMessageW(h, CB_RESETCONTENT, 0, 0);
      std::lock_guard<std::mutex> lk(g_mu);
      States().erase(h);
      return 0;
    }
    // Without this a dialog would use the arrow keys to move the focus, and WM_KEYDOWN would not
    // see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_ADDSTRING: return Insert(h, -1, l, (Style(h) & CBS_SORT) != 0);
    case CB_INSERTSTRING: return Insert(h, static_cast<int>(static_cast<INT_PTR>(w)), l, false);
    case CB_DELETESTRING: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      Item gone;
      // Gives the number of items left, or -1 for a bad index; 0 is a valid result when the last
      // item goes.
      const int left = With(h, [&](ComboState& st) {
        if (i < 0 || i >= static_cast<int>(st.items.size())) return -1;
        gone = st.items[static_cast<std::size_t>(i)];
        st.items.erase(st.items.begin() + i);
        // Deleting the selected item leaves none selected; deleting one before it moves the index
        // down, so 3 becomes 2 and stays on the same item.
        if (st.sel == i) st.sel = -1;
        else if (st.sel > i) --st.sel;
        return static_cast<int>(st.items.size());
      });
      if (left < 0) return CB_ERR;
      if (SendsDeleteItem(Style(h))) Deleted(h, i, gone.data);
      ShowSelection(h);
      return left;
    }
    case CB_RESETCONTENT: {
      // The items are moved out under the lock, so the parent finds an empty combo while it
      // handles the WM_DELETEITEM messages, which run from the last item to the first.
      auto items = With(h, [](ComboState& st) {
        auto v = std::move(st.items);
        st.items.clear();
        st.sel = -1;
        return v;
      });
      if (SendsDeleteItem(Style(h)))
        for (std::size_t i = items.size(); i-- > 0;) Deleted(h, static_cast<int>(i), items[i].data);
      DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
      return CB_OKAY;
    }
    case CB_GETCOUNT: return With(h, [](ComboState& st) { return static_cast<LRESULT>(st.items.size()); });
    case CB_GETCURSEL: return With(h, [](ComboState& st) { return static_cast<LRESULT>(st.sel); });
    case CB_SETCURSEL: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      const LRESULT r = With(h, [&](ComboState& st) -> LRESULT {
        // Any index out of range, -1 included, clears the selection and returns CB_ERR, so that
        // result is also the normal answer to a wanted clearing.
        if (i < 0 || i >= static_cast<int>(st.items.size())) {
          st.sel = -1;
          return CB_ERR;
        }
        st.sel = i;
        return i;
      });
      ShowSelection(h);
      return r;
    }
    case CB_GETLBTEXTLEN:
    case CB_GETLBTEXT: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      Item it;
      const bool ok = With(h, [&](ComboState& st) {
        if (i < 0 || i >= static_cast<int>(st.items.size())) return false;
        it = st.items[static_cast<std::size_t>(i)];
        return true;
      });
      if (!ok) return CB_ERR;
      // Without strings the "text" is the item's data, and the length is the size of that value in
      // bytes.
      if (!HasStrings(Style(h))) {
        if (m == CB_GETLBTEXT && l) *reinterpret_cast<ULONG_PTR*>(l) = it.data;
        return sizeof(ULONG_PTR);
      }
      if (m == CB_GETLBTEXTLEN) return static_cast<LRESULT>(it.text.size());
      if (!l) return CB_ERR;
      auto* out = reinterpret_cast<WCHAR*>(l);
      // The caller's buffer must hold the text and its terminator: "abc" writes four units and
      // returns 3, and CB_GETLBTEXTLEN also leaves the terminator out.
      std::copy(it.text.begin(), it.text.end(), out);
      out[it.text.size()] = 0;
      return static_cast<LRESULT>(it.text.size());
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      return With(h, [&](ComboState& st) -> LRESULT {
        if (i < 0 || i >= static_cast<int>(st.items.size())) return CB_ERR;
        Item& it = st.items[static_cast<std::size_t>(i)];
        if (m == CB_GETITEMDATA) return static_cast<LRESULT>(it.data);
        it.data = static_cast<ULONG_PTR>(l);
        return TRUE;
      });
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(h, static_cast<int>(static_cast<INT_PTR>(w)), reinterpret_cast<LPCWSTR>(l), m == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      const int i = Find(h, static_cast<int>(static_cast<INT_PTR>(w)), reinterpret_cast<LPCWSTR>(l), false);
      if (i == CB_ERR) return CB_ERR;
      // Only the start of the text has to match. The selection goes through CB_SETCURSEL, so the
      // parent is not notified.
      return SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    case CB_SETITEMHEIGHT: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      if (l <= 0 || l > 255) return CB_ERR;
      return With(h, [&](ComboState& st) -> LRESULT {
        // Index -1 stands for the selection field. A valid index in a variable combo sets that
        // item alone; otherwise the height shared by the items is set.
        if (i == -1) st.edit_height = static_cast<UINT>(l);
        else if (i >= 0 && (Style(h) & CBS_OWNERDRAWVARIABLE) && i < static_cast<int>(st.items.size()))
          st.items[static_cast<std::size_t>(i)].height = static_cast<UINT>(l);
        else st.item_height = static_cast<UINT>(l);
        return 0;
      });
    }
    case CB_GETITEMHEIGHT: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      return With(h, [&](ComboState& st) -> LRESULT {
        if (i == -1) return st.edit_height;
        if ((Style(h) & CBS_OWNERDRAWVARIABLE) && i >= 0 && i < static_cast<int>(st.items.size()))
          return st.items[static_cast<std::size_t>(i)].height;
        return st.item_height;
      });
    }
    case CB_SHOWDROPDOWN: {
      if ((Style(h) & 3) == CBS_SIMPLE) return TRUE;
      const bool open = w != 0;
      // The flag changes before any notification, so the parent sees the new state in them. Asking
      // for the state it already has ends here, which lets WM_KILLFOCUS and UserSelect close the
      // list without checking.
      const bool changed = With(h, [&](ComboState& st) {
        const bool c = st.dropped != open;
        st.dropped = open;
        return c;
      });
      if (!changed) return TRUE;
      HWND list = With(h, [](ComboState& st) { return st.list; });
      // The parent hears of the drop before the list shows and of the close after it went.
      if (open) {
        plat::NotifyParentCommand(h, CBN_DROPDOWN);
        // Placed after CBN_DROPDOWN, so items the parent adds while handling it count towards the
        // height.
        PlaceList(h);
        // Shown without being activated; if the combo lost the focus, WM_KILLFOCUS would close the
        // list at once.
        if (list && IsWindow(list)) ShowWindow(list, SW_SHOWNA);
      } else {
        if (list && IsWindow(list)) ShowWindow(list, SW_HIDE);
        plat::NotifyParentCommand(h, CBN_CLOSEUP);
      }
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case CB_GETDROPPEDSTATE: return With(h, [](ComboState& st) { return st.dropped ? TRUE : FALSE; });
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r) return CB_ERR;
      GetWindowRect(h, r);
      return TRUE;
    }
    case WM_KEYDOWN: {
      // Arrows move the selection as a person would, with the notifications.
      const int n = With(h, [](ComboState& st) { return static_cast<int>(st.items.size()); });
      const int cur = With(h, [](ComboState& st) { return st.sel; });
      int next = cur;
      // With three items, down goes from -1 to 0 and stops at 2; up from -1 also gives 0. Other
      // keys leave next equal to cur, and nothing is sent.
      if (w == VK_DOWN || w == VK_RIGHT) next = std::min(cur + 1, n - 1);
      else if (w == VK_UP || w == VK_LEFT) next = std::max(cur - 1, 0);
      else if (w == VK_HOME) next = 0;
      else if (w == VK_END) next = n - 1;
      if (n > 0 && next != cur && next >= 0) {
        With(h, [&](ComboState& st) { return st.sel = next; });
        ShowSelection(h);
        plat::NotifyParentCommand(h, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);  // the field shows the focus
      plat::NotifyParentCommand(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      // Closes first, so a parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
      SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
      plat::NotifyParentCommand(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != h) SetFocus(h);
      // Toggles the list. The flag is read before the message is sent, and the lock is free again
      // by then.
      SendMessageW(h, CB_SHOWDROPDOWN, With(h, [](ComboState& st) { return st.dropped; }) ? FALSE : TRUE, 0);
      return 0;
    case WM_SETFONT: SetPropW(h, u"plat.font", reinterpret_cast<HANDLE>(w)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"plat.font"));
    case WM_CTLCOLORLISTBOX: {
      HWND owner = GetParent(h);
      // With no parent the answer is 0, and PaintList falls back to the default brush.
      return owner ? SendMessageW(owner, m, w, l) : 0;
    }
    case WM_PAINT:
      // Only the drop-down list kind has its field drawn by the parent; other owner-drawn combos
      // show the window text there and leave just the rows to it.
      if (OwnerDraw(Style(h)) && (Style(h) & 3) == CBS_DROPDOWNLIST) {
        PaintOwnerDrawnField(h);
        return 0;
      }
      plat::ctl::PaintCombo(h, static_cast<int>(With(h, [](ComboState& st) { return st.edit_height; })),
                            plat::WindowText(h), With(h, [](ComboState& st) { return st.dropped; }));
      return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

void plat::ctl::RegisterComboBoxClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ComboProc;
  wc.lpszClassName = u"ComboBox";
  plat::RegisterSystemClass(wc);
}

void plat::ctl::RegisterComboListClass() {
  WNDCLASSEXW lc{};
  lc.cbSize = sizeof lc;
  lc.style = CS_DBLCLKS | CS_SAVEBITS;
  lc.lpfnWndProc = ListProc;
  // WM_CREATE of the combo makes its list by this name, so this class has to be registered before
  // the first combo is created.
  lc.lpszClassName = u"ComboLBox";
  plat::RegisterSystemClass(lc);
}

BOOL GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi) {
  // Checked here to set the error code; the message handler checks again, since CB_GETCOMBOBOXINFO
  // can also be sent directly.
  if (!pcbi || pcbi->cbSize != sizeof(COMBOBOXINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hwndCombo)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)) ? TRUE : FALSE;
}
