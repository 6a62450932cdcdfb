// The IP address control: four fields of digits in one window, each blank or a number in its
// range (0..255 unless IPM_SETRANGE narrows it). Code sets and reads the address without a
// notification; a person's typing changes the field with the caret, sends EN_CHANGE, and a
// field the person leaves is brought into its range and told to the parent (IPN_FIELDCHANGED,
// whose answer may change the value once more).
#include <algorithm>
#include <array>
#include <string>

#include "ctl_internal.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

// Edits four numeric fields in one window, with an IpState per window held in slot 0 from
// WM_NCCREATE to WM_NCDESTROY. Digits are kept as text, so a field can be blank, or out of range
// while it is being typed. Keys and clicks pass through OnChar, OnKey and MoveTo; leaving a field
// runs Commit, which clamps it and lets the parent alter the result. Messages that set the address
// store it directly. A notification may destroy the control, so code that goes on after one reads
// St(h) again.
constexpr int kFields = 4;

// low[f] <= high[f] must hold, as std::clamp requires it; IPM_SETRANGE rejects a reversed pair.
struct IpState {
  std::array<std::u16string, kFields> text;  // the digits a field shows; empty: blank
  std::array<int, kFields> low{0, 0, 0, 0};
  std::array<int, kFields> high{255, 255, 255, 255};
  int field = 0;  // the field with the caret
};

IpState* St(HWND h) { return reinterpret_cast<IpState*>(plat::ctl::Slot(h, 0)); }

// Returns -1 for blank, to keep it apart from 0. Expects digits only; the cap at 9999 prevents
// overflow.
int ValueOf(const std::u16string& t) {
  if (t.empty()) return -1;
  int v = 0;
  for (char16_t c : t) v = std::min(v * 10 + (c - u'0'), 9999);
  return v;
}

std::u16string TextOf(int v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

int Clamp(const IpState& st, int f, int v) { return std::clamp(v, st.low[f], st.high[f]); }

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// A person left field `f`: its value into the range, then the parent's word on it.
void Commit(HWND h, int f) {
  IpState* st = St(h);
  int v = ValueOf(st->text[f]);
  if (v >= 0) v = Clamp(*st, f, v);
  // iValue goes out and comes back: a typed "300" is offered as 255, an answer of 400 is clamped
  // to 255 again, and a negative answer blanks the field.
  NMIPADDRESS n{};
  n.iField = f;
  n.iValue = v;
  plat::NotifyParent(h, IPN_FIELDCHANGED, &n.hdr);
  if (!(st = St(h))) return;  // the parent destroyed the control
  // Read after the call, since the handler may itself have set the address. Texts are compared, so
  // "01" becoming "1" sends EN_CHANGE too.
  const std::u16string before = st->text[f];
  if (n.iValue < 0) st->text[f].clear();
  else st->text[f] = TextOf(Clamp(*st, f, n.iValue));
  if (st->text[f] != before) {
    Redraw(h);
    plat::NotifyParentCommand(h, EN_CHANGE);
  }
}

void MoveTo(HWND h, int f) {
  IpState* st = St(h);
  f = std::clamp(f, 0, kFields - 1);
  // After the clamp, Left in the first field or Right in the last ends here without a commit.
  if (f == st->field) return;
  const int old = st->field;
  // Stored before Commit, after which `st` may no longer be valid.
  st->field = f;
  Commit(h, old);
  if (St(h)) Redraw(h);
}

void Changed(HWND h) {
  Redraw(h);
  plat::NotifyParentCommand(h, EN_CHANGE);
}

void OnChar(HWND h, WCHAR c) {
  IpState* st = St(h);
  std::u16string& t = st->text[st->field];
  if (c >= u'0' && c <= u'9') {
    if (t.size() >= 3) {
      // A full field: the digit starts the next one.
      if (st->field == kFields - 1) return;
      MoveTo(h, st->field + 1);
      if (!(st = St(h))) return;
      // Emptying the field makes the repeated call append the digit, so it recurses only once.
      st->text[st->field].clear();
      OnChar(h, c);
      return;
    }
    t.push_back(c);
    Changed(h);
    // The third digit moves on by itself: "192" is committed and the caret goes to the next field.
    if ((st = St(h)) && st->text[st->field].size() == 3 && st->field < kFields - 1) MoveTo(h, st->field + 1);
  } else if (c == u'.' || c == u' ') {
    // A blank field cannot be left this way, so a dot typed right after the automatic move does
    // not skip a field.
    if (!t.empty() && st->field < kFields - 1) MoveTo(h, st->field + 1);
  } else if (c == u'\b') {
    // Backspace in a blank field steps back and shortens the previous one: "10" there becomes "1".
    if (t.empty()) {
      if (st->field == 0) return;
      MoveTo(h, st->field - 1);
      if (!(st = St(h))) return;
    }
    std::u16string& cur = st->text[st->field];
    if (!cur.empty()) {
      cur.pop_back();
      Changed(h);
    }
  }
}

void OnKey(HWND h, WPARAM vk) {
  IpState* st = St(h);
  switch (vk) {
    case VK_LEFT: MoveTo(h, st->field - 1); break;
    case VK_RIGHT: MoveTo(h, st->field + 1); break;
    case VK_HOME: MoveTo(h, 0); break;
    case VK_END: MoveTo(h, kFields - 1); break;
    case VK_DELETE:
      if (!st->text[st->field].empty()) {
        st->text[st->field].clear();
        Changed(h);
      }
      break;
    default: break;
  }
}

// "a.b.c.d", a blank field reading as 0.
std::u16string AddressText(const IpState& st) {
  std::u16string out;
  for (int f = 0; f < kFields; ++f) {
    if (f) out.push_back(u'.');
    out += st.text[f].empty() ? u"0" : TextOf(ValueOf(st.text[f]));
  }
  return out;
}

// WM_SETTEXT: up to four dot-separated numbers; anything that is not one leaves its field blank.
void SetFromText(IpState& st, std::u16string_view s) {
  for (int f = 0; f < kFields; ++f) {
    const std::size_t dot = s.find(u'.');
    std::u16string_view part = s.substr(0, dot);
    while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
    // More than three digits blank the field, while a three-digit number is clamped: "7.300.x"
    // gives 7, 255, blank, blank with the default ranges.
    const bool digits = !part.empty() && part.size() <= 3 &&
                        std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    st.text[f] = digits ? TextOf(Clamp(st, f, ValueOf(std::u16string(part)))) : std::u16string();
    s = dot == std::u16string_view::npos ? std::u16string_view() : s.substr(dot + 1);
  }
}

RECT FieldRect(HWND h, int f) {
  RECT c;
  GetClientRect(h, &c);
  const int w = c.right - c.left;
  // Multiplying before dividing lets neighbours share an edge without gaps: a width of 102 gives
  // edges 0, 25, 51, 76 and 102.
  return RECT{c.left + w * f / kFields, c.top, c.left + w * (f + 1) / kFields, c.bottom};
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  // A copy, because ControlBrush below runs parent code that could change the fields during
  // painting.
  const IpState st = *St(h);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  RECT c;
  GetClientRect(h, &c);
  FillRect(dc, &c, plat::ctl::ControlBrush(h, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC));
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const bool focused = GetFocus() == h;
  for (int f = 0; f < kFields; ++f) {
    RECT r = FieldRect(h, f);
    const std::u16string& t = st.text[f];
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (f < kFields - 1) {
      RECT dot{r.right - 3, r.top, r.right + 3, r.bottom};
      DrawTextW(dc, u".", 1, &dot, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    if (focused && f == st.field) {
      // The caret after the field's digits.
      SIZE sz{};
      if (!t.empty()) GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      // Centred text ends half its width past the middle: a field from 0 to 25 with 18 pixels of
      // digits has its caret at (0 + 25 + 18) / 2 = 21.
      const int x = (r.left + r.right + sz.cx) / 2;
      const int y = (r.top + r.bottom - tm.tmHeight) / 2;
      RECT caret{x, y, x + 1, y + tm.tmHeight};
      FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

LRESULT CALLBACK IpProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new IpState));
    return DefWindowProcW(h, m, w, l);
  }
  IpState* st = St(h);
  if (!st) return DefWindowProcW(h, m, w, l);
  switch (m) {
    case WM_NCDESTROY:
      delete st;
      plat::ctl::SetSlot(h, 0, 0);
      RemovePropW(h, u"plat.font");
      return 0;
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
      if (cs && cs->lpszName && *cs->lpszName) SetFromText(*st, plat::U16View(cs->lpszName));
      return 0;
    }
    // Without this a dialog would take the arrow keys to move the focus, and OnKey would not see
    // them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case IPM_CLEARADDRESS:
      for (auto& t : st->text) t.clear();
      Redraw(h);
      return 0;
    case IPM_SETADDRESS: {
      const DWORD a = static_cast<DWORD>(l);
      const int v[kFields] = {static_cast<int>(FIRST_IPADDRESS(a)), static_cast<int>(SECOND_IPADDRESS(a)),
                              static_cast<int>(THIRD_IPADDRESS(a)), static_cast<int>(FOURTH_IPADDRESS(a))};
      for (int f = 0; f < kFields; ++f) st->text[f] = TextOf(Clamp(*st, f, v[f]));
      Redraw(h);
      return 1;
    }
    case IPM_GETADDRESS: {
      DWORD a = 0;
      int filled = 0;
      for (int f = 0; f < kFields; ++f) {
        // Blank reads as 0 but is not counted: fields 1, 2, blank, 4 give 0x01020004 and return 3.
        const int v = ValueOf(st->text[f]);
        if (v >= 0) ++filled;
        a = (a << 8) | static_cast<DWORD>(std::clamp(v, 0, 255));
      }
      if (auto* out = reinterpret_cast<DWORD*>(l)) *out = a;
      return filled;
    }
    case IPM_SETRANGE: {
      if (w >= static_cast<WPARAM>(kFields)) return FALSE;
      const int f = static_cast<int>(w);
      // The low byte is the lower limit: 0x140A means 10 to 20. A field showing 5 then becomes 10
      // at once, and a blank one stays blank.
      const int lo = LOBYTE(LOWORD(l)), hi = HIBYTE(LOWORD(l));
      if (lo > hi) return FALSE;
      st->low[f] = lo;
      st->high[f] = hi;
      if (!st->text[f].empty()) st->text[f] = TextOf(Clamp(*st, f, ValueOf(st->text[f])));
      Redraw(h);
      return TRUE;
    }
    case IPM_SETFOCUS: {
      int f = static_cast<int>(w);
      // An index past the last field selects the first blank field, or the last field when none is
      // blank.
      if (w >= static_cast<WPARAM>(kFields)) {
        f = 0;
        while (f < kFields - 1 && !st->text[f].empty()) ++f;
      }
      st->field = f;
      SetFocus(h);
      Redraw(h);
      return 0;
    }
    case IPM_ISBLANK:
      return std::all_of(st->text.begin(), st->text.end(), [](const std::u16string& t) { return t.empty(); });
    case WM_SETTEXT:
      SetFromText(*st, l ? plat::U16View(reinterpret_cast<const WCHAR*>(l)) : std::u16string_view());
      Redraw(h);
      return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(AddressText(*st).size());
    case WM_GETTEXT: return plat::ctl::CopyText(AddressText(*st), w, l);
    case WM_CHAR: OnChar(h, static_cast<WCHAR>(w)); return 0;
    case WM_KEYDOWN: OnKey(h, w); return 0;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (GetFocus() != h) SetFocus(h);
      if (!(st = St(h))) return 0;
      for (int f = 0; f < kFields; ++f) {
        const RECT r = FieldRect(h, f);
        if (p.x >= r.left && p.x < r.right) MoveTo(h, f);
      }
      return 0;
    }
    case WM_SETFOCUS:
      Redraw(h);
      plat::NotifyParentCommand(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Comes before EN_KILLFOCUS, so the parent then reads a value already brought into range.
      Commit(h, st->field);
      if (!St(h)) return 0;
      Redraw(h);
      plat::NotifyParentCommand(h, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: Redraw(h); return 0;
    case WM_PAINT: Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterIpAddressClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The field positions follow the window's size, so a resize redraws everything.
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = IpProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = WC_IPADDRESSW;
  plat::RegisterSystemClass(wc);
}
