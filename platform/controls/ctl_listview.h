// The list view's state and the parts its files share: ctl_listview.cpp (items, columns,
// states and the messages), ctl_listview_layout.cpp (where everything is in each view,
// scrolling), ctl_listview_paint.cpp (drawing, custom draw, drag images) and
// ctl_listview_input.cpp (a person's mouse and keys).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctl_internal.h"
#include "win/commctrl.h"

namespace plat::lv {

struct Text {
  std::u16string text;
  bool callback = false;  // LPSTR_TEXTCALLBACK: asked of the parent
};

struct Item {
  std::vector<Text> texts;  // [0] the label, [k] column k's text
  int image = 0;
  LPARAM lparam = 0;
  UINT state = 0;
  int indent = 0;
  bool placed = false;  // icon views: put by LVM_SETITEMPOSITION at `pos`
  POINT pos{0, 0};      // view coordinates
};

struct Column {
  int fmt = LVCFMT_LEFT;
  int subitem = 0;
  int image = 0;
  std::u16string text;
};

struct ListView {
  std::vector<Item> items;
  std::vector<Column> columns;
  HWND header = nullptr;
  HIMAGELIST normal = nullptr, small = nullptr, state = nullptr;
  bool own_state = false;  // the check-box images the control made itself
  DWORD ex_style = 0;
  COLORREF bk = 0, text = 0, text_bk = CLR_DEFAULT;
  int focus = -1;  // the item with LVIS_FOCUSED
  int mark = -1;   // where a Shift range starts
  int hot = -1;
  UINT callback_mask = 0;
  bool unicode = true;  // the parent's notification form
  // Scrolling: report rows scrolled off the top, list columns scrolled off the left, and
  // pixels in every view sideways (report) or both ways (icon views).
  int top = 0;
  int first_column = 0;
  int scroll_x = 0, scroll_y = 0;
  SIZE spacing{0, 0};         // icon spacing set by LVM_SETICONSPACING (0: default)
  int list_column_width = 0;  // LVS_LIST column width set by LVM_SETCOLUMNWIDTH (0: default)
  std::vector<RECT> work_areas;
  int text_height = 13, char_width = 6;  // of the control's font
  int cell_width = 0;                    // list and small-icon columns, worked out by Relayout
  int header_height = 0;                 // the header's height while it shows
  bool in_layout = false;
  int wheel = 0;
  // A person's button held down over the list.
  bool ldown = false, rdown = false, dragging = false;
  int down_item = -1;
  POINT down_at{0, 0};
  UINT down_keys = 0;
  bool select_on_up = false;  // a plain click on a selected item: the others go when it comes up
  // Background picture.
  HBITMAP bk_image = nullptr;
  ULONG bk_flags = LVBKIF_SOURCE_NONE;
  std::u16string bk_url;
  int bk_x = 0, bk_y = 0;
  std::uint64_t generation = 0;  // changes with every insertion and deletion
};

inline ListView* LV(HWND h) { return reinterpret_cast<ListView*>(plat::ctl::Slot(h, 0)); }
inline UINT ViewOf(HWND h) { return plat::ctl::StyleOf(h) & LVS_TYPEMASK; }
inline int Count(HWND h) { return static_cast<int>(LV(h)->items.size()); }
inline bool Valid(HWND h, int i) { return i >= 0 && i < Count(h); }
inline bool SingleSel(HWND h) { return (plat::ctl::StyleOf(h) & LVS_SINGLESEL) != 0; }

// --- ctl_listview.cpp ------------------------------------------------------------------------

// The text of item i's column `sub`, from the parent for a callback (LVN_GETDISPINFO) with a
// buffer of `cch` characters.
std::u16string ItemText(HWND h, int i, int sub, int cch = 260);
// The image index and state, through the parent for I_IMAGECALLBACK and the callback mask.
int ItemImage(HWND h, int i);
UINT ItemState(HWND h, int i);
// Changes the bits of `mask` in item i's state to those of `state` (i -1: every item), with
// LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED; one focused item, and one
// selected in a single-selection list. False when refused or not possible.
bool SetState(HWND h, int i, UINT state, UINT mask);
// A person's selection of item i: alone, the range from the mark (shift) or toggled (ctrl),
// with the focus moving to it; the order of the notifications is the platform's: items that
// lose the selection (in index order), then the focus leaving, then the items gaining it.
void PersonSelects(HWND h, int i, bool shift, bool ctrl);
// Every item loses the selection, one by one.
void DeselectAll(HWND h, int except = -1);
// LVN_* notifications with an NMLISTVIEW.
LRESULT NotifyItem(HWND h, UINT code, int item, int sub, UINT new_state, UINT old_state, UINT changed, POINT at);
// NM_CLICK, NM_DBLCLK, NM_RCLICK, LVN_ITEMACTIVATE with an NMITEMACTIVATE.
LRESULT NotifyActivate(HWND h, UINT code, int item, int sub, POINT at, UINT key_flags);

// --- ctl_listview_layout.cpp -----------------------------------------------------------------

struct Metrics {
  int header_height = 0;  // report view with a visible header
  int row_height = 0;     // report, list and small-icon rows
  SIZE icon{0, 0}, small{0, 0}, state{0, 0};
  SIZE spacing{0, 0};  // icon view grid
  int cell_width = 0;  // list and small-icon columns
};
Metrics MetricsOf(HWND h);
SIZE DefaultSpacing(HWND h, bool small_icons);

// An item's parts in client coordinates.
struct ItemParts {
  RECT bounds{}, icon{}, label{}, state{};
  RECT select{};  // what the selection colour fills
};
ItemParts PartsOf(HWND h, int i);
ItemParts PartsOf(HWND h, int i, const Metrics& m);
// Column `col` (report) in client coordinates; the whole height of the rows.
RECT ColumnRect(HWND h, int col);
// Report: the cell of item i in column `col` (its LVIR_BOUNDS/LVIR_LABEL/LVIR_ICON rectangle).
RECT SubItemRect(HWND h, int i, int col, int code);
// Hit test of a client point: the item (or -1) and LVHT_* flags; the column in report view.
int HitTest(HWND h, POINT pt, UINT* flags, int* sub);
// Where the items lie (view coordinates), in the icon views.
RECT ViewBounds(HWND h);
// Icon view: item i starts below or right of the client rectangle `client`, so nothing of it
// shows there (false in the other views).
bool BelowOrRightOfSight(HWND h, int i, const Metrics& m, const RECT& client);
// The item's position in view coordinates (icon views: its grid or set place).
POINT ItemPosition(HWND h, int i);
// Scrolls so that item i is in sight (partly, when `partial` allows).
void EnsureVisible(HWND h, int i, bool partial);
// Scroll bars, the header's place and a repaint after any change of items or sizes.
void Relayout(HWND h);
void ScrollBy(HWND h, int dx, int dy);  // LVM_SCROLL: pixels
void OnScroll(HWND h, bool vertical, int code, int pos);
void OnWheel(HWND h, int delta);
int TopIndex(HWND h);
int CountPerPage(HWND h);
// The next item in a direction (LVNI_ABOVE...) from item i, or -1.
int Neighbour(HWND h, int i, UINT direction);
// Recomputes the font metrics after WM_SETFONT.
void MeasureFont(HWND h);
// LVSCW_AUTOSIZE / LVSCW_AUTOSIZE_USEHEADER for column `col`.
int AutoWidth(HWND h, int col, bool use_header);

// --- ctl_listview_paint.cpp ------------------------------------------------------------------

void Paint(HWND h);
// LVM_CREATEDRAGIMAGE: a new image list with the item's picture; `at` its place.
HIMAGELIST CreateDragImage(HWND h, int i, POINT* at);
// The two check-box pictures (unchecked, checked) of LVS_EX_CHECKBOXES.
HIMAGELIST MakeCheckBoxes();

// --- ctl_listview_input.cpp ------------------------------------------------------------------

// A person's mouse and keyboard; true when the message was handled.
bool Input(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* result);

}  // namespace plat::lv
