// Helpers shared by the control kinds of ctl_*.cpp: a control's numbered state slots in its
// window extra bytes, and the colours a control paints with.
#pragma once

#include <algorithm>
#include <string>

#include "winsys/winsys.h"
#include "win/commctrl.h"
#include "win/wingdi.h"

namespace plat::ctl {

// Slot `i` of a control whose class reserved kSlotBytes * slots extra bytes.
inline constexpr int kSlotBytes = static_cast<int>(sizeof(LONG_PTR));
inline LONG_PTR Slot(HWND h, int i) { return GetWindowLongPtrW(h, i * kSlotBytes); }
inline void SetSlot(HWND h, int i, LONG_PTR v) { SetWindowLongPtrW(h, i * kSlotBytes, v); }

inline DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// The brush a control paints its ground with: it sends `ctlcolor` (a WM_CTLCOLOR* message) to
// its parent with the DC and itself, as the platform does, and takes the parent's brush; when
// the parent gives none, the system-colour brush DefWindowProc would give (DefaultControlBrush,
// winsys/winsys.h).
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlcolor);

// The font a control was given with WM_SETFONT (kept as a window property), or the dialog
// font (DEFAULT_GUI_FONT), selected into `dc`; the old font is returned for SelectObject
// afterwards (null for a null DC).
HGDIOBJ SelectControlFont(HWND control, HDC dc);
// WM_SETFONT / WM_GETFONT / WM_NCDESTROY handling of the font property; true when handled.
bool FontMessage(HWND h, UINT m, WPARAM w, LRESULT* result);
// A new one-image list (w x h, masked) of a 32-bit bitmap whose `key` pixels are transparent,
// as drag images are made; null when it cannot be made. The bitmap stays the caller's.
HIMAGELIST MaskedImageList(HBITMAP bitmap, int w, int h, COLORREF key);

// Painting of the standard controls whose behaviour lives in ctl_static.cpp, ctl_button.cpp,
// ctl_edit.cpp and ctl_combo.cpp: each sends its WM_CTLCOLOR* message to the parent and draws
// its frame and text so that a rendered dialog shows what a person would see.
void PaintStatic(HWND h);
// `check`: BST_* state; `pushed`: the button is held down.
void PaintButton(HWND h, UINT check, bool pushed);
// `password`: the character shown for each one of the text (0: the text itself); the
// selection runs from `sel_start` to `sel_end`.
void PaintEdit(HWND h, WCHAR password, DWORD sel_start, DWORD sel_end);
// `field_height`: the height of the selection field; `text`: what it shows; `dropped`: the
// list is open (a focused combo shows its field selected only while the list is closed).
void PaintCombo(HWND h, int field_height, const std::u16string& text, bool dropped);
// A combo box's drop-down button in `r`: raised, with its arrow (grey when disabled).
void PaintDropButton(HDC dc, const RECT& r, bool enabled);

// Runs `fn` with a memory DC that has the control's font selected (for measuring text).
template <class F>
auto WithFont(HWND control, F fn) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(control, dc);
  auto r = fn(dc);
  if (old) SelectObject(dc, old);
  if (dc) DeleteDC(dc);
  return r;
}

// Lays a bar along its parent's top or bottom edge at `height`, the parent's width, unless it
// has CCS_NORESIZE or CCS_NOPARENTALIGN. `state(h)` is the bar's state with a bool `aligning`
// that keeps the WM_SIZE of the bar's own move from aligning again; it is looked up afresh
// after the move.
template <class State>
void AlignBar(HWND h, State* (*state)(HWND), int height, bool at_bottom) {
  State* b = state(h);
  if (!b || b->aligning || (StyleOf(h) & (CCS_NORESIZE | CCS_NOPARENTALIGN))) return;
  HWND parent = GetParent(h);
  if (!parent) return;
  RECT pr;
  GetClientRect(parent, &pr);
  b->aligning = true;
  SetWindowPos(h, nullptr, 0, at_bottom ? pr.bottom - height : 0, pr.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if ((b = state(h))) b->aligning = false;
}

// WM_GETTEXT of a control whose text is made from its state: `text` cut to the buffer of
// `size` characters (wParam) at `buffer` (lParam), always ended; the characters copied.
inline LRESULT CopyText(const std::u16string& text, WPARAM size, LPARAM buffer) {
  auto* buf = reinterpret_cast<WCHAR*>(buffer);
  if (!buf || size == 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::copy_n(text.data(), n, buf);
  buf[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace plat::ctl
