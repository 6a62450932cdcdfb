// The automation layer's list views and headers: clicks a person gives on items, titles and
// check boxes, at the places the control itself reports (LVM_GETITEMRECT, LVM_HITTEST,
// HDM_GETITEMRECT), and the readers of what a list shows.
#include <algorithm>
#include <string>

#include "automation_internal.h"
#include "winsys/automation_hooks.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/commctrl.h"

namespace plat::automation {
namespace internal {
namespace {

// Sets or releases Shift and Control as held keys for the MK_ bits in `keys` and ignores other
// bits. Press calls it around its two messages, so a handler that asks for the key state finds the
// same modifiers as in the message's wparam.
void Hold(UINT keys, bool down) {
  if (keys & MK_SHIFT) SetKeyState(VK_SHIFT, down);
  if (keys & MK_CONTROL) SetKeyState(VK_CONTROL, down);
}

// Valid indexes run from 0 to the item count less one: a list of 3 accepts 0 to 2, while -1 and 3
// report a failure.
bool Exists(HWND list, int index) {
  if (index >= 0 && index < SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) return true;
  ReportFailure("no item " + std::to_string(index) + " in list view " + std::to_string(GetDlgCtrlID(list)));
  return false;
}

// LVM_GETITEMRECT reads the wanted part from the rectangle's `left` field and then overwrites it,
// hence the code in the initializer. Callers check the index with Exists first.
RECT Part(HWND list, int index, int code) {
  RECT r{code, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  return r;
}

// Where a person clicks an item: the middle of its icon, else just inside its label; the list
// is scrolled to show it first.
bool ItemPoint(HWND list, int index, POINT* at) {
  if (!Exists(list, index)) return false;
  // Scrolling comes before the rectangles are read, since they are client coordinates and move
  // with the list. FALSE asks for the whole item, not just a part of it.
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  const RECT icon = Part(list, index, LVIR_ICON);
  if (icon.right > icon.left) {
    *at = POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    return true;
  }
  // An empty icon rectangle leads here. The point is 4 pixels inside the label, or its middle when
  // it is narrower than 8: a label from 100 to 200 gives 104, one from 100 to 104 gives 102.
  const RECT label = Part(list, index, LVIR_LABEL);
  *at = POINT{std::min<LONG>(label.left + 4, (label.left + label.right) / 2), (label.top + label.bottom) / 2};
  return true;
}

// The item's check box, found by asking the list what lies at the points of the item's row.
bool CheckPoint(HWND list, int index, POINT* at) {
  if (!Exists(list, index)) return false;
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  const RECT b = Part(list, index, LVIR_BOUNDS), icon = Part(list, index, LVIR_ICON);
  // The box may stand beside the text or beside the icon, so three heights are tried: the middle
  // of the row, just above the icon's bottom, and the icon's middle.
  for (LONG y : {(b.top + b.bottom) / 2, icon.bottom - 3, (icon.top + icon.bottom) / 2}) {
    // The scan begins at the row's left edge or 32 pixels left of the icon, whichever is further
    // left, and moves one pixel at a time. The first hit is therefore the leftmost one at that
    // height.
    for (LONG x = std::min(b.left, icon.left - 32); x < b.right; ++x) {
      LVHITTESTINFO ht{};
      ht.pt = POINT{x, y};
      // Both tests are needed: the hit must be on this item, not a neighbour, and on its state
      // image alone. Exists has ruled out index -1, so a miss cannot pass for the item.
      if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)) == index &&
          ht.flags == LVHT_ONITEMSTATEICON) {
        *at = ht.pt;
        return true;
      }
    }
  }
  ReportFailure("item " + std::to_string(index) + " of list view " + std::to_string(GetDlgCtrlID(list)) +
                " has no check box");
  return false;
}

// Sends the press and the release at one client point. The release no longer carries the button
// bit: with Shift and the left button, wparam is 5 (1 | 4) going down and 4 going up.
void Press(HWND w, POINT p, UINT down, UINT up, UINT button, UINT keys) {
  const LPARAM at = MAKELPARAM(p.x, p.y);
  Hold(keys, true);
  SendMouse(w, down, button | keys, at);
  // The handler of the press may have destroyed the window. The keys are released below in either
  // case, so they do not stay held for later input.
  if (IsWindow(w)) SendMouse(w, up, keys, at);
  Hold(keys, false);
}

}  // namespace

LRESULT SendMouse(HWND target, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!GetCapture()) SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
  // The window is tested again because its WM_SETCURSOR handler has just run and could have
  // destroyed it; the answer is then 0.
  return IsWindow(target) ? SendMessageW(target, msg, wparam, lparam) : 0;
}

// The class name must match exactly, so a control registered under another name does not count,
// even if it behaves as a list view.
bool IsListView(HWND h) { return WindowClassName(h) == WC_LISTVIEWW; }

void ClickListItem(HWND list, int index, UINT keys, bool twice) {
  POINT p;
  if (!ItemPoint(list, index, &p)) return;
  Press(list, p, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, keys);
  // A double click arrives as down, up, double-click, up, so the plain click goes first. That
  // click may close the window holding the list, in which case the second half is dropped.
  if (twice && IsWindow(list)) Press(list, p, WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON, keys);
}

int FindListItem(HWND list, std::u16string_view text) {
  // The message wants a zero-terminated string, which a string_view does not promise, so the text
  // is copied. Starting at -1 searches from the first item.
  const std::u16string t(text);
  LVFINDINFOW f{};
  f.flags = LVFI_STRING;
  f.psz = t.c_str();
  return static_cast<int>(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&f)));
}

std::vector<std::u16string> ListLabels(HWND list) {
  std::vector<std::u16string> out;
  const auto n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) out.push_back(ItemText(list, i, 0));
  return out;
}

// Each index found is the start of the next search, which excludes it, so the result is ascending
// without repeats. The search ends when the list answers -1.
std::vector<int> ListSelection(HWND list) {
  std::vector<int> out;
  for (int i = -1;
       (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
    out.push_back(i);
  return out;
}

// The structure starts zeroed, so the result is 0 when the list fills nothing in.
ULONG_PTR ListItemData(HWND list, int index) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = index;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return static_cast<ULONG_PTR>(it.lParam);
}

}  // namespace internal

void RightClickItem(HWND list, int index) {
  if (!IsWindow(list) || !IsWindowEnabled(list)) return;
  POINT p;
  if (internal::ItemPoint(list, index, &p)) internal::Press(list, p, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0);
}

// Takes a list view or a header control itself: any window that is not a list view is used as the
// header. A missing or hidden header, or an unknown column, is a failure.
void ClickColumn(HWND list, int column) {
  if (!IsWindow(list) || !IsWindowEnabled(list)) return;
  HWND header = internal::IsListView(list) ? reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)) : list;
  RECT r{};
  if (!header || !IsWindowVisible(header) ||
      !SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r))) {
    ReportFailure("no column " + std::to_string(column) + " to click in " + std::to_string(GetDlgCtrlID(list)));
    return;
  }
  // The rectangle is in the header's client coordinates, so the press goes to the header and not
  // to the list. A title from 100 to 180 is clicked at 140.
  internal::Press(header, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, WM_LBUTTONDOWN, WM_LBUTTONUP,
                  MK_LBUTTON, 0);
}

void CheckItem(HWND list, int index, bool checked) {
  if (!IsWindow(list) || !IsWindowEnabled(list)) return;
  POINT p;
  // A click toggles the box, so an item already in the wanted state gets none, and the state is
  // read again before a second one. The limit of two keeps a list that refuses the change from
  // holding the loop forever.
  for (int k = 0; k < 2 && IsChecked(list, index) != checked; ++k) {
    if (!internal::CheckPoint(list, index, &p)) return;
    internal::Press(list, p, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0);
  }
}

// The start is found in the list's client coordinates, but `to` is a screen point, as DragAt
// expects.
void DragItem(HWND list, int index, POINT to) {
  if (!IsWindow(list) || !IsWindowEnabled(list)) return;
  POINT p;
  if (!internal::ItemPoint(list, index, &p)) return;
  DragAt(list, p, to);
}

void DragAt(HWND window, POINT client, POINT to) {
  if (!IsWindow(window) || !IsWindowEnabled(window)) return;
  internal::SendMouse(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  // Past the drag distance, then to the target: each move goes where the mouse is captured,
  // else to the window under the point.
  POINT start = client;
  ClientToScreen(window, &start);
  // The first move must exceed the distance at which a press becomes a drag: a metric of 4 gives a
  // step of 9 pixels, used on both axes.
  const int step = GetSystemMetrics(SM_CXDRAG) * 2 + 1;
  // The receiver is looked up for each message, because the press or the first move may have set
  // the capture. The screen point is then converted to that window's own client coordinates; with
  // no window there, the message is dropped.
  auto deliver = [](POINT screen, UINT msg, WPARAM keys) {
    HWND target = GetCapture();
    if (!target) target = WindowFromPoint(screen);
    if (!target) return;
    POINT c = screen;
    ScreenToClient(target, &c);
    internal::SendMouse(target, msg, keys, MAKELPARAM(c.x, c.y));
  };
  for (POINT screen : {POINT{start.x + step, start.y + step}, to}) deliver(screen, WM_MOUSEMOVE, MK_LBUTTON);
  deliver(to, WM_LBUTTONUP, 0);
}

void ClickAt(HWND window, POINT client, UINT keys) {
  if (!IsWindow(window) || !IsWindowEnabled(window)) return;
  // Only Shift and Control are taken from `keys`; Press adds the button bit itself.
  internal::Press(window, client, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, keys & (MK_SHIFT | MK_CONTROL));
}

void RightClickAt(HWND window, POINT client) {
  if (!IsWindow(window) || !IsWindowEnabled(window)) return;
  internal::Press(window, client, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0);
}

void DoubleClickAt(HWND window, POINT client) {
  if (!IsWindow(window) || !IsWindowEnabled(window)) return;
  internal::Press(window, client, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0);
  if (IsWindow(window)) internal::Press(window, client, WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON, 0);
}

std::u16string ItemText(HWND list, int index, int column) {
  // Grows the buffer until the text fits.
  for (int cap = 256;; cap *= 4) {
    std::u16string buf(static_cast<std::size_t>(cap), u'\0');
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buf.data();
    it.cchTextMax = cap;
    const auto n = static_cast<int>(
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
    // A result that fills the buffer may have been cut, so it is read again into one four times
    // larger: 254 characters are accepted at size 256, while 255 cause a retry at 1024. Growth
    // ends at 1 << 20, where the text is taken as it is. A negative length becomes an empty
    // string.
    if (n < cap - 1 || cap >= 1 << 20) {
      buf.resize(static_cast<std::size_t>(std::max(n, 0)));
      return buf;
    }
  }
}

std::vector<std::vector<std::u16string>> Rows(HWND list) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // At least one column is read, so a list whose header has no columns still gives its labels.
  const int columns = std::max(static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)), 1);
  std::vector<std::vector<std::u16string>> out;
  const auto n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::vector<std::u16string> row;
    for (int c = 0; c < columns; ++c) row.push_back(ItemText(list, i, c));
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<std::u16string> Columns(HWND list) {
  std::vector<std::u16string> out;
  for (int c = 0;; ++c) {
    WCHAR buf[260] = {};
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = 260;
    // The control's refusal of an index ends the loop. The buffer is zeroed on each pass, so a
    // column without text adds an empty string; titles are cut at 259 characters.
    if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col))) break;
    out.emplace_back(buf);
  }
  return out;
}

int FocusedItem(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

bool IsChecked(HWND list, int index) {
  // The state image index occupies bits 12 to 15, where 1 is an empty box and 2 a checked one:
  // 0x2000 >> 12 is 2. An item without a box has 0 and counts as unchecked.
  return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void DialogDriver::RightClickItem(int id, int index) {
  // The `automation::` qualifier is needed in these wrappers, since the plain name would find the
  // member itself. A null control makes them do nothing or return an empty value.
  if (HWND c = Control(id)) automation::RightClickItem(c, index);
}
void DialogDriver::ClickColumn(int id, int column) {
  if (HWND c = Control(id)) automation::ClickColumn(c, column);
}
void DialogDriver::CheckItem(int id, int index, bool checked) {
  if (HWND c = Control(id)) automation::CheckItem(c, index, checked);
}
std::u16string DialogDriver::ItemText(int id, int index, int column) const {
  HWND c = Control(id);
  return c ? automation::ItemText(c, index, column) : std::u16string();
}
std::vector<std::vector<std::u16string>> DialogDriver::Rows(int id) const {
  HWND c = Control(id);
  return c ? automation::Rows(c) : std::vector<std::vector<std::u16string>>();
}

}  // namespace plat::automation
