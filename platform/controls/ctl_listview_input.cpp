// A person's mouse and keys on a list view. The left button selects when it goes down (a plain
// click on an item already selected in a multiple-selection list keeps the others until the
// button comes up, so that they can be dragged together); moving past the drag distance with
// the button held sends LVN_BEGINDRAG, and the list lets the mouse go so the parent may take
// it; otherwise NM_CLICK follows when the button comes up. The right button selects likewise
// and sends NM_RCLICK when it comes up, then WM_CONTEXTMENU when the parent did not take the
// click. A double click sends NM_DBLCLK and, on an item, LVN_ITEMACTIVATE. Keys first go to
// the parent as LVN_KEYDOWN; arrows move the focus and the selection (Shift: a range from the
// mark, Ctrl: the focus alone), Space ticks a check box, Ctrl+Space toggles the selection.
#include <algorithm>
#include <cstdlib>

#include "ctl_listview.h"
#include "plat/unicode.h"

namespace plat::lv {
namespace {

bool Alive(HWND h, std::uint64_t gen) { return IsWindow(h) && LV(h) && LV(h)->generation == gen; }

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

UINT KeyFlags(UINT mouse_keys) {
  UINT f = 0;
  if ((mouse_keys & MK_CONTROL) || KeyDown(VK_CONTROL)) f |= LVKF_CONTROL;
  if ((mouse_keys & MK_SHIFT) || KeyDown(VK_SHIFT)) f |= LVKF_SHIFT;
  if (KeyDown(VK_MENU)) f |= LVKF_ALT;
  return f;
}

bool Selected(HWND h, int i) {
  return Valid(h, i) && (LV(h)->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED);
}

// A tick of item i's check box: state image 1 (unchecked) and 2 (checked) take turns.
void ToggleCheck(HWND h, int i) {
  const UINT image = (LV(h)->items[static_cast<std::size_t>(i)].state & LVIS_STATEIMAGEMASK) >> 12;
  SetState(h, i, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

void Press(HWND h, POINT pt, UINT keys, bool right) {
  if (GetFocus() != h) SetFocus(h);
  ListView* st = LV(h);
  if (!st) return;
  UINT flags = 0;
  int sub = 0;
  const int i = HitTest(h, pt, &flags, &sub);
  st->ldown = !right;
  st->rdown = right;
  st->dragging = false;
  st->down_item = i;
  st->down_at = pt;
  st->down_keys = keys;
  st->select_on_up = false;
  SetCapture(h);
  const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
  const std::uint64_t gen = st->generation;
  if (i < 0) {
    if (!shift && !ctrl) DeselectAll(h);
    return;
  }
  if (!right && flags == LVHT_ONITEMSTATEICON && (st->ex_style & LVS_EX_CHECKBOXES)) {
    ToggleCheck(h, i);
    return;
  }
  if (right) {
    // The right button keeps a selection it falls on, and otherwise selects the item alone.
    if (!Selected(h, i)) PersonSelects(h, i, false, false);
    else SetState(h, i, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (!shift && !ctrl && !SingleSel(h) && Selected(h, i)) {
    SetState(h, i, LVIS_FOCUSED, LVIS_FOCUSED);
    if (Alive(h, gen)) {
      LV(h)->select_on_up = true;
      LV(h)->mark = i;
    }
  } else {
    PersonSelects(h, i, shift, ctrl);
  }
}

void Move(HWND h, POINT pt) {
  ListView* st = LV(h);
  if ((!st->ldown && !st->rdown) || st->dragging || st->down_item < 0) return;
  if (std::abs(pt.x - st->down_at.x) <= GetSystemMetrics(SM_CXDRAG) &&
      std::abs(pt.y - st->down_at.y) <= GetSystemMetrics(SM_CYDRAG))
    return;
  st->dragging = true;
  st->select_on_up = false;
  ReleaseCapture();
  NotifyItem(h, st->ldown ? LVN_BEGINDRAG : LVN_BEGINRDRAG, st->down_item, 0, 0, 0, 0, st->down_at);
}

void Release(HWND h, POINT pt, bool right) {
  ListView* st = LV(h);
  if (right ? !st->rdown : !st->ldown) return;
  st->ldown = st->rdown = false;
  if (GetCapture() == h) ReleaseCapture();
  if (st->dragging) {
    st->dragging = false;
    return;
  }
  const int i = Valid(h, st->down_item) ? st->down_item : -1;
  const UINT keys = KeyFlags(st->down_keys);
  const std::uint64_t gen = st->generation;
  if (st->select_on_up && i >= 0) {
    st->select_on_up = false;
    DeselectAll(h, i);
    if (!Alive(h, gen)) return;
  }
  UINT flags = 0;
  int sub = 0;
  if (i >= 0) HitTest(h, st->down_at, &flags, &sub);
  if (!right) {
    NotifyActivate(h, NM_CLICK, i, sub, pt, keys);
    return;
  }
  if (NotifyActivate(h, NM_RCLICK, i, sub, pt, keys) || !IsWindow(h)) return;
  POINT screen = pt;
  ClientToScreen(h, &screen);
  SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(screen.x, screen.y));
}

void DoubleClick(HWND h, POINT pt, UINT keys) {
  UINT flags = 0;
  int sub = 0;
  const int i = HitTest(h, pt, &flags, &sub);
  const std::uint64_t gen = LV(h)->generation;
  NotifyActivate(h, NM_DBLCLK, i, sub, pt, KeyFlags(keys));
  if (i >= 0 && Alive(h, gen)) NotifyActivate(h, LVN_ITEMACTIVATE, i, sub, pt, KeyFlags(keys));
}

int PageStep(HWND h) { return std::max(CountPerPage(h) - 1, 1); }

void Key(HWND h, int vk) {
  NMLVKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(vk);
  const std::uint64_t gen = LV(h)->generation;
  plat::NotifyParent(h, LVN_KEYDOWN, &nm.hdr);
  if (!Alive(h, gen)) return;
  ListView* st = LV(h);
  const int n = Count(h);
  const int cur = Valid(h, st->focus) ? st->focus : -1;
  const bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
  const UINT view = ViewOf(h);
  int target = -1;
  switch (vk) {
    case VK_UP: target = cur < 0 ? 0 : Neighbour(h, cur, LVNI_ABOVE); break;
    case VK_DOWN: target = cur < 0 ? 0 : Neighbour(h, cur, LVNI_BELOW); break;
    case VK_LEFT:
    case VK_RIGHT:
      if (view == LVS_REPORT) {
        ScrollBy(h, (vk == VK_LEFT ? -1 : 1) * 2 * st->char_width, 0);
        return;
      }
      target = cur < 0 ? 0 : Neighbour(h, cur, vk == VK_LEFT ? LVNI_TOLEFT : LVNI_TORIGHT);
      break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_PRIOR: target = std::max(cur - PageStep(h), 0); break;
    case VK_NEXT: target = std::min(std::max(cur, 0) + PageStep(h), n - 1); break;
    case VK_SPACE:
      if (cur < 0) return;
      if (ctrl) PersonSelects(h, cur, false, true);
      else if (st->ex_style & LVS_EX_CHECKBOXES) ToggleCheck(h, cur);
      return;
    case VK_RETURN: {
      NMHDR hdr{};
      plat::NotifyParent(h, NM_RETURN, &hdr);
      if (cur >= 0 && Alive(h, gen)) NotifyActivate(h, LVN_ITEMACTIVATE, cur, 0, POINT{0, 0}, KeyFlags(0));
      return;
    }
    default: return;
  }
  if (!Valid(h, target)) return;
  if (ctrl && !shift) SetState(h, target, LVIS_FOCUSED, LVIS_FOCUSED);
  else PersonSelects(h, target, shift, false);
  if (Alive(h, gen)) EnsureVisible(h, target, false);
}

// A typed character goes to the next item whose label starts with it.
void Char(HWND h, WPARAM ch) {
  if (ch < 0x20) return;
  const int n = Count(h);
  const std::u16string c(1, static_cast<char16_t>(ch));
  const int from = Valid(h, LV(h)->focus) ? LV(h)->focus : -1;
  const std::uint64_t gen = LV(h)->generation;
  for (int k = 1; k <= n && Alive(h, gen); ++k) {
    const int i = (from + k + n) % n;
    const std::u16string t = ItemText(h, i, 0);
    if (!t.empty() && plat::EqualsNoCase(std::u16string_view(t).substr(0, 1), c)) {
      PersonSelects(h, i, false, false);
      if (Alive(h, gen)) EnsureVisible(h, i, false);
      return;
    }
  }
}

}  // namespace

bool Input(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* result) {
  const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  *result = 0;
  switch (m) {
    case WM_LBUTTONDOWN: Press(h, pt, static_cast<UINT>(w), false); return true;
    case WM_RBUTTONDOWN: Press(h, pt, static_cast<UINT>(w), true); return true;
    case WM_MOUSEMOVE: Move(h, pt); return true;
    case WM_LBUTTONUP: Release(h, pt, false); return true;
    case WM_RBUTTONUP: Release(h, pt, true); return true;
    case WM_LBUTTONDBLCLK: DoubleClick(h, pt, static_cast<UINT>(w)); return true;
    case WM_KEYDOWN: Key(h, static_cast<int>(w)); return true;
    case WM_CHAR: Char(h, w); return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      InvalidateRect(h, nullptr, TRUE);
      NMHDR hdr{};
      plat::NotifyParent(h, m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      return true;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(l) != h && LV(h)) LV(h)->ldown = LV(h)->rdown = false;
      return true;
    default: return false;
  }
}

}  // namespace plat::lv
