// The up-down control (spin button): a position inside a range, usually shown in a buddy
// window (UDS_SETBUDDYINT writes the number into it and reads a typed one back). A person's
// click on an arrow, or an arrow key in the buddy (UDS_ARROWKEYS), first asks the parent with
// UDN_DELTAPOS (a non-zero answer refuses), then moves (UDS_WRAP: round past an end), updates
// the buddy, and sends WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the new
// position, lParam the control; SB_ENDSCROLL follows when the button or key is released.
#include <algorithm>
#include <charconv>
#include <string>

#include "ctl_internal.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

using plat::ctl::SetSlot;
using plat::ctl::Slot;
using plat::ctl::StyleOf;

struct Spin {
  int lower = 100;  // the platform's default range runs from 100 down to 0
  int upper = 0;
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  WNDPROC buddy_proc = nullptr;  // the buddy's own procedure while UDS_ARROWKEYS subclasses it
  UINT step = 1;
  bool pressed = false;
};

Spin* S(HWND h) { return reinterpret_cast<Spin*>(Slot(h, 0)); }
bool Horizontal(HWND h) { return (StyleOf(h) & UDS_HORZ) != 0; }

int Lo(const Spin& s) { return std::min(s.lower, s.upper); }
int Hi(const Spin& s) { return std::max(s.lower, s.upper); }

std::u16string Format(HWND h, int value) {
  const Spin& s = *S(h);
  if (s.base == 16) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(value), 16);
    std::string t(buf, r.ptr);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return plat::FromUtf8("0x" + t);
  }
  std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  if (!(StyleOf(h) & UDS_NOTHOUSANDS))
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return plat::FromUtf8((value < 0 ? "-" : "") + digits);
}

// The buddy's text as a number (thousands separators allowed; "0x" for base 16).
bool Parse(HWND h, const std::u16string& text, int* out) {
  std::string t;
  for (char16_t c : text)
    if (c != u',' && c != u' ') {
      if (c > 0x7F) return false;
      t.push_back(static_cast<char>(c));
    }
  int base = S(h)->base;
  if (base == 16 && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
  if (t.empty()) return false;
  long long v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

void ShowInBuddy(HWND h) {
  Spin* s = S(h);
  if (!(StyleOf(h) & UDS_SETBUDDYINT) || !IsWindow(s->buddy)) return;
  const std::u16string t = Format(h, s->pos);
  SetWindowTextW(s->buddy, t.c_str());
}

// Takes a number a person typed into the buddy; false when the text is no number in range.
bool ReadBuddy(HWND h) {
  Spin* s = S(h);
  if (!(StyleOf(h) & UDS_SETBUDDYINT) || !IsWindow(s->buddy)) return true;
  const int n = GetWindowTextLengthW(s->buddy);
  std::u16string t(static_cast<std::size_t>(n) + 1, u'\0');
  t.resize(static_cast<std::size_t>(GetWindowTextW(s->buddy, t.data(), n + 1)));
  int v;
  if (!Parse(h, t, &v) || v < Lo(*s) || v > Hi(*s)) return false;
  s->pos = v;
  return true;
}

void Tell(HWND h, int code, int pos) {
  SendMessageW(GetParent(h), Horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos),
               reinterpret_cast<LPARAM>(h));
}

// One step of a person's: `up` is the arrow towards the upper end of the range.
void StepBy(HWND h, bool up) {
  Spin* s = S(h);
  ReadBuddy(h);
  const int dir = (s->upper >= s->lower) ? 1 : -1;
  NMUPDOWN nm{};
  nm.iPos = s->pos;
  nm.iDelta = (up ? 1 : -1) * dir * static_cast<int>(s->step);
  if (plat::NotifyParent(h, UDN_DELTAPOS, &nm.hdr)) return;  // the parent refused
  s = S(h);
  if (!s) return;
  long long next = static_cast<long long>(s->pos) + nm.iDelta;
  if (next > Hi(*s)) next = (StyleOf(h) & UDS_WRAP) ? Lo(*s) : Hi(*s);
  else if (next < Lo(*s)) next = (StyleOf(h) & UDS_WRAP) ? Hi(*s) : Lo(*s);
  s->pos = static_cast<int>(next);
  ShowInBuddy(h);
  Tell(h, SB_THUMBPOSITION, s->pos);
}

// The buddy's procedure while the control listens to its arrow keys.
LRESULT CALLBACK BuddyProc(HWND b, UINT m, WPARAM w, LPARAM l) {
  HWND spin = reinterpret_cast<HWND>(GetPropW(b, u"plat.updown"));
  Spin* s = spin && IsWindow(spin) ? S(spin) : nullptr;
  WNDPROC own = s ? s->buddy_proc : reinterpret_cast<WNDPROC>(GetPropW(b, u"plat.updown.proc"));
  if (s && (m == WM_KEYDOWN || m == WM_KEYUP) && (w == VK_UP || w == VK_DOWN)) {
    if (m == WM_KEYDOWN) StepBy(spin, w == VK_UP);
    else Tell(spin, SB_ENDSCROLL, S(spin)->pos);
    return 0;
  }
  if (s && m == WM_GETDLGCODE) return CallWindowProcW(own, b, m, w, l) | DLGC_WANTARROWS;
  return CallWindowProcW(own, b, m, w, l);
}

// Lets go of the buddy's keys. When someone subclassed the buddy after us, our procedure
// stays in its chain and only passes messages on.
void Unhook(HWND h) {
  Spin* s = S(h);
  if (s->buddy_proc && IsWindow(s->buddy)) {
    RemovePropW(s->buddy, u"plat.updown");
    if (GetWindowLongPtrW(s->buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&BuddyProc)) {
      SetWindowLongPtrW(s->buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->buddy_proc));
      RemovePropW(s->buddy, u"plat.updown.proc");
    }
  }
  s->buddy_proc = nullptr;
}

// Takes a new buddy: sits beside it (UDS_ALIGNRIGHT / UDS_ALIGNLEFT, the buddy giving up
// the room), listens to its arrow keys (UDS_ARROWKEYS) and shows the position in it.
HWND SetBuddy(HWND h, HWND buddy) {
  Spin* s = S(h);
  const HWND old = s->buddy;
  Unhook(h);
  s->buddy = IsWindow(buddy) ? buddy : nullptr;
  if (!s->buddy) return old;
  const DWORD style = StyleOf(h);
  if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    RECT br, me;
    GetWindowRect(s->buddy, &br);
    GetWindowRect(h, &me);
    HWND parent = GetParent(h);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
    const int width = me.right - me.left;
    if (style & UDS_ALIGNRIGHT) {
      MoveWindow(s->buddy, br.left, br.top, std::max<int>(br.right - br.left - width, 0), br.bottom - br.top, TRUE);
      MoveWindow(h, br.right - width, br.top, width, br.bottom - br.top, TRUE);
    } else {
      MoveWindow(s->buddy, br.left + width, br.top, std::max<int>(br.right - br.left - width, 0), br.bottom - br.top,
                 TRUE);
      MoveWindow(h, br.left, br.top, width, br.bottom - br.top, TRUE);
    }
  }
  if (style & UDS_ARROWKEYS) {
    SetPropW(s->buddy, u"plat.updown", reinterpret_cast<HANDLE>(h));
    s->buddy_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(s->buddy, GWLP_WNDPROC));
    SetPropW(s->buddy, u"plat.updown.proc", reinterpret_cast<HANDLE>(s->buddy_proc));
    SetWindowLongPtrW(s->buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
  }
  ShowInBuddy(h);
  return old;
}

LRESULT SetPos(HWND h, long long pos) {
  Spin* s = S(h);
  const int old = s->pos;
  s->pos = static_cast<int>(std::clamp<long long>(pos, Lo(*s), Hi(*s)));
  ShowInBuddy(h);
  InvalidateRect(h, nullptr, FALSE);
  return old;
}

// The arrow under a point: true for the upper (or right) one.
bool UpperArrow(HWND h, LPARAM l) {
  RECT c;
  GetClientRect(h, &c);
  return Horizontal(h) ? GET_X_LPARAM(l) >= c.right / 2 : GET_Y_LPARAM(l) < c.bottom / 2;
}

LRESULT PartPoint(HWND h, int code) {
  RECT c;
  GetClientRect(h, &c);
  if (code != SB_LINEUP && code != SB_LINEDOWN) return -1;
  const bool up = code == SB_LINEUP;
  if (Horizontal(h)) return MAKELRESULT(up ? c.right * 3 / 4 : c.right / 4, c.bottom / 2);
  return MAKELRESULT(c.right / 2, up ? c.bottom / 4 : c.bottom * 3 / 4);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT c;
    GetClientRect(h, &c);
    RECT a = c, b = c;
    if (Horizontal(h)) a.right = b.left = c.right / 2;
    else a.bottom = b.top = c.bottom / 2;
    DrawEdge(dc, &a, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    DrawEdge(dc, &b, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    for (int k = 0; k < 2; ++k) {
      const RECT& r = k ? b : a;
      const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = 2;
      POINT p[3];
      if (Horizontal(h)) {
        const int d = k ? s : -s;  // left arrow first, then right
        p[0] = {cx + d, cy}, p[1] = {cx - d, cy - s}, p[2] = {cx - d, cy + s};
      } else {
        const int d = k ? s : -s;  // up arrow first, then down
        p[0] = {cx, cy + d}, p[1] = {cx - s, cy - d}, p[2] = {cx + s, cy - d};
      }
      Polygon(dc, p, 3);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK UpDownProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Spin));
    return DefWindowProcW(h, m, w, l);
  }
  Spin* s = S(h);
  if (!s) return DefWindowProcW(h, m, w, l);
  if (m == plat::ScrollPartMessage() && m != 0) return PartPoint(h, static_cast<int>(w));
  switch (m) {
    case WM_CREATE:
      // The buddy of UDS_AUTOBUDDY is the window before this one in the parent's order.
      if (StyleOf(h) & UDS_AUTOBUDDY) SetBuddy(h, GetWindow(h, GW_HWNDPREV));
      return 0;
    case WM_NCDESTROY:
      Unhook(h);
      delete s;
      SetSlot(h, 0, 0);
      return 0;
    case UDM_SETRANGE:
      s->upper = static_cast<short>(LOWORD(l));
      s->lower = static_cast<short>(HIWORD(l));
      SetPos(h, s->pos);
      return 0;
    case UDM_GETRANGE: return MAKELRESULT(s->upper, s->lower);
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(w);
      s->upper = static_cast<int>(l);
      SetPos(h, s->pos);
      return 0;
    case UDM_GETRANGE32:
      if (auto* lo = reinterpret_cast<int*>(w)) *lo = s->lower;
      if (auto* hi = reinterpret_cast<int*>(l)) *hi = s->upper;
      return 0;
    case UDM_SETPOS: return SetPos(h, static_cast<short>(LOWORD(l)));
    case UDM_SETPOS32: return SetPos(h, static_cast<int>(l));
    case UDM_GETPOS: {
      const bool ok = ReadBuddy(h);
      return MAKELRESULT(S(h)->pos, ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool ok = ReadBuddy(h);
      if (auto* err = reinterpret_cast<BOOL*>(l)) *err = ok ? FALSE : TRUE;
      return S(h)->pos;
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(h, reinterpret_cast<HWND>(w)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
      if (w != 10 && w != 16) return 0;
      const LRESULT old = s->base;
      s->base = static_cast<int>(w);
      ShowInBuddy(h);
      return old;
    }
    case UDM_GETBASE: return s->base;
    case UDM_SETACCEL: {
      const auto* acc = reinterpret_cast<const UDACCEL*>(l);
      if (!w || !acc) return FALSE;
      s->step = std::max(acc[0].nInc, 1u);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* acc = reinterpret_cast<UDACCEL*>(l);
      if (w && acc) acc[0] = UDACCEL{0, s->step};
      return 1;
    }
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(h)) return 0;
      s->pressed = true;
      SetCapture(h);
      StepBy(h, UpperArrow(h, l));
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      if (s->pressed) {
        s->pressed = false;
        Tell(h, SB_ENDSCROLL, s->pos);
      }
      return 0;
    case WM_PAINT: Paint(h); return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

void plat::ctl::RegisterUpDownClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = UpDownProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = UPDOWN_CLASSW;
  plat::RegisterSystemClass(wc);
}
