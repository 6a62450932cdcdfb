// The button control: push, default, check boxes (two and three states, automatic or not),
// radio buttons (automatic ones clear the others of their group), group boxes, owner-drawn.
#include <algorithm>

#include "ctl_internal.h"
#include "controls/classes.h"

namespace {

// Extra bytes: the check state, then the pushed state.
constexpr int kState = 0;
// Each slot holds one LONG_PTR, so the offsets 0 and 8 use up the 16 extra bytes that
// RegisterButtonClass asks for.
constexpr int kPushed = 8;

// The kind is a number in the low bits, not a set of flags: BS_AUTOCHECKBOX (3) contains the bit
// of BS_CHECKBOX (2), so callers must compare with ==.
UINT Type(HWND h) { return static_cast<UINT>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheckType(UINT t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
         t == BS_AUTORADIOBUTTON;
}

// Shared by BM_SETCHECK and Clicked. It tells the parent nothing, so setting a check from code
// stays silent.
void SetCheck(HWND h, WPARAM state) {
  const UINT t = Type(h);
  if (!IsCheckType(t)) return;
  // Kinds with two states take indeterminate as checked.
  if (state == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) state = BST_CHECKED;
  const LONG_PTR old = GetWindowLongPtrW(h, kState);
  SetWindowLongPtrW(h, kState, static_cast<LONG_PTR>(state & 3));
  // An automatic radio button that gets checked is the one tab stop of its group.
  if (t == BS_AUTORADIOBUTTON) {
    const LONG s = GetWindowLongW(h, GWL_STYLE);
    SetWindowLongW(h, GWL_STYLE,
                   state == BST_CHECKED ? (s | static_cast<LONG>(WS_TABSTOP)) : (s & ~static_cast<LONG>(WS_TABSTOP)));
  }
  // Redraws only when the stored value really changed; the tab stop above is set again even if it
  // did not.
  if (old != static_cast<LONG_PTR>(state & 3)) InvalidateRect(h, nullptr, FALSE);
}

// What a completed click does: the automatic kinds change their state first, then the parent
// hears BN_CLICKED.
void Clicked(HWND h) {
  switch (Type(h)) {
    // Toggles: checked becomes unchecked, and any other value becomes checked.
    case BS_AUTOCHECKBOX: SetCheck(h, GetWindowLongPtrW(h, kState) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Goes round 0, 1, 2, 0: unchecked, checked, indeterminate, unchecked.
    case BS_AUTO3STATE: SetCheck(h, static_cast<WPARAM>((GetWindowLongPtrW(h, kState) + 1) % 3)); break;
    case BS_AUTORADIOBUTTON: {
      HWND parent = GetParent(h);
      SetCheck(h, BST_CHECKED);
      // Every other automatic radio button of the group, also disabled or hidden ones.
      std::vector<HWND> sib = plat::ChildrenOf(parent);
      // Walks back from the clicked button to the nearest sibling with WS_GROUP, or to the first
      // child. With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, first goes from 2 to 0 and
      // the loop below visits A, B and C.
      auto it = std::find(sib.begin(), sib.end(), h);
      std::size_t first = static_cast<std::size_t>(it - sib.begin());
      while (first > 0 && !(GetWindowLongW(sib[first], GWL_STYLE) & static_cast<LONG>(WS_GROUP))) --first;
      for (std::size_t i = first; i < sib.size(); ++i) {
        // The first button usually carries WS_GROUP itself, so only a later one ends the group.
        if (i > first && (GetWindowLongW(sib[i], GWL_STYLE) & static_cast<LONG>(WS_GROUP))) break;
        if (sib[i] != h && Type(sib[i]) == BS_AUTORADIOBUTTON) SetCheck(sib[i], BST_UNCHECKED);
      }
      break;
    }
    // The kinds that are not automatic keep their state; the parent may change it when it hears
    // the click.
    default: break;
  }
  // Comes last, so a handler that asks for BM_GETCHECK gets the new state. Neither this function
  // nor its callers touch the window afterwards, which matters if the handler destroys it.
  plat::NotifyParentCommand(h, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETDLGCODE: {
      const UINT t = Type(h);
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW || t == BS_USERBUTTON || t == BS_PUSHBOX)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK: return IsCheckType(Type(h)) ? GetWindowLongPtrW(h, kState) : BST_UNCHECKED;
    case BM_SETCHECK: SetCheck(h, w); return 0;
    // The check state fills the low two bits and the flags lie above it: checked, pushed and
    // focused gives 1 | 4 | 8 = 13.
    case BM_GETSTATE:
      return GetWindowLongPtrW(h, kState) | (GetWindowLongPtrW(h, kPushed) ? BST_PUSHED : 0) |
             (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE: SetWindowLongPtrW(h, kPushed, w ? 1 : 0); return 0;
    case BM_SETSTYLE: {
      const LONG s = GetWindowLongW(h, GWL_STYLE);
      // Replaces the low 16 bits, where the button styles are, and keeps the WS_ styles above
      // them. Type reads the style afresh each time, so a new kind counts from the next message
      // on.
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((static_cast<UINT>(s) & ~0xFFFFu) | (w & 0xFFFFu)));
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(h)) return 0;
      // Sent as ordinary mouse messages, so the click takes the focus and notifies exactly as a
      // real one does.
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    // The class has CS_DBLCLKS, so a quick second press arrives as a double click; it must count
    // as a press too, or its release would do nothing.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (Type(h) == BS_GROUPBOX) return 0;
      SetWindowLongPtrW(h, kPushed, 1);
      if (GetFocus() != h) SetFocus(h);
      if (m == WM_LBUTTONDBLCLK && (GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(BS_NOTIFY)))
        plat::NotifyParentCommand(h, BN_DOUBLECLICKED);
      return 0;
    case WM_LBUTTONUP:
      if (GetWindowLongPtrW(h, kPushed)) {
        // Cleared before Clicked, so the parent finds the button released while it handles
        // BN_CLICKED.
        SetWindowLongPtrW(h, kPushed, 0);
        Clicked(h);
      }
      return 0;
    case WM_KEYDOWN:
      if (w == VK_SPACE) SetWindowLongPtrW(h, kPushed, 1);
      return 0;
    case WM_KEYUP:
      if (w == VK_SPACE && GetWindowLongPtrW(h, kPushed)) {
        SetWindowLongPtrW(h, kPushed, 0);
        Clicked(h);
      }
      return 0;
    case WM_SETFOCUS:
      if (GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(BS_NOTIFY)) plat::NotifyParentCommand(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus drops a press that is under way: the release that follows finds the flag
      // clear and makes no click.
      SetWindowLongPtrW(h, kPushed, 0);
      if (GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(BS_NOTIFY)) plat::NotifyParentCommand(h, BN_KILLFOCUS);
      return 0;
    case WM_SETFONT: SetPropW(h, u"plat.font", reinterpret_cast<HANDLE>(w)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"plat.font"));
    case WM_NCDESTROY: RemovePropW(h, u"plat.font"); return 0;
    case WM_PAINT: {
      if (Type(h) != BS_OWNERDRAW) {
        plat::ctl::PaintButton(h, static_cast<UINT>(GetWindowLongPtrW(h, kState)), GetWindowLongPtrW(h, kPushed) != 0);
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // The parent draws with the button's font selected.
      HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
      if (Type(h) == BS_OWNERDRAW) {
        // The parent draws an owner-drawn button.
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (GetWindowLongPtrW(h, kPushed) ? ODS_SELECTED : 0) | (GetFocus() == h ? ODS_FOCUS : 0) |
                       (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
        di.hwndItem = h;
        di.hDC = dc;
        GetClientRect(h, &di.rcItem);
        // SendMessageW returns only when the parent has drawn, so the structure on the stack and
        // the DC stay valid for the whole call.
        SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      }
      if (old_font) SelectObject(dc, old_font);
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

void plat::ctl::RegisterButtonClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ButtonProc;
  wc.cbWndExtra = 16;
  wc.lpszClassName = u"Button";
  plat::RegisterSystemClass(wc);
}
