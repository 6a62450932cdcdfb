// Checks how a dialog made from its template lays out: every child inside the dialog's client
// area (and inside the page that holds it), no two shown siblings overlapping unless one is a
// group box that holds the other whole or an allowed pair, and texts of statics, check boxes,
// radio buttons and push buttons that fit their controls in the dialog's font. Each fault is one
// line naming the template, the controls and the pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "win/wingdi.h"
#include "win/winuser.h"

namespace mfptest {

struct LayoutAllowance {
  int dialog;  // template id
  int first, second;  // control ids, either order; second 0: first may leave the dialog's client area
  const char* why;
};

struct LayoutControl {
  HWND hwnd = nullptr;
  int id = 0;
  std::u16string cls, text;
  DWORD style = 0;
  RECT r{};  // in the dialog's client coordinates
};

inline std::string LayoutUtf8(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) o += c < 0x80 ? static_cast<char>(c) : '?';
  return o;
}

inline std::string LayoutRect(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

inline bool LayoutIs(const LayoutControl& k, const char16_t* cls) {
  std::u16string a = k.cls, b = cls;
  auto low = [](std::u16string s) {
    for (auto& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
  };
  return low(a) == low(b);
}

inline std::vector<LayoutControl> LayoutChildren(HWND dlg) {
  std::vector<LayoutControl> v;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LayoutControl k;
    k.hwnd = c;
    k.id = GetDlgCtrlID(c);
    char16_t buf[512] = {};
    GetClassNameW(c, buf, 512);
    k.cls = buf;
    buf[0] = 0;
    GetWindowTextW(c, buf, 512);
    k.text = buf;
    k.style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
    GetWindowRect(c, &k.r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&k.r), 2);
    // A drop-down combo's template height is that of its open list; closed, it is its field.
    if (LayoutIs(k, u"ComboBox") && (k.style & 3) != CBS_SIMPLE)
      k.r.bottom = k.r.top + static_cast<LONG>(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) + 4;
    v.push_back(k);
  }
  return v;
}

inline bool LayoutGroupBox(const LayoutControl& k) {
  return LayoutIs(k, u"Button") && (k.style & BS_TYPEMASK) == BS_GROUPBOX;
}

inline bool LayoutHolds(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The faults of dialog `dlg` (template `id`); `page` is the client size of the page that holds
// it inside a sheet (0 x 0: none).
inline std::vector<std::string> LayoutFaults(HWND dlg, int id, SIZE page, const std::vector<LayoutAllowance>& allowed) {
  std::vector<std::string> faults;
  const std::string name = "template " + std::to_string(id) + ": ";
  RECT client{};
  GetClientRect(dlg, &client);
  const std::vector<LayoutControl> kids = LayoutChildren(dlg);
  auto allowed_pair = [&](int a, int b) {
    for (const LayoutAllowance& x : allowed)
      if (x.dialog == id && ((x.first == a && x.second == b) || (x.first == b && x.second == a))) return true;
    return false;
  };
  for (const LayoutControl& k : kids) {
    const std::string who = "control " + std::to_string(k.id) + " \"" + LayoutUtf8(k.text) + "\" " + LayoutRect(k.r);
    if (!LayoutHolds(client, k.r) && !allowed_pair(k.id, 0))
      faults.push_back(name + who + " leaves the client area " + LayoutRect(client));
    else if (page.cx > 0 && (k.style & WS_VISIBLE) && (k.r.right > page.cx || k.r.bottom > page.cy))
      faults.push_back(name + who + " leaves the page of " + std::to_string(page.cx) + " x " +
                       std::to_string(page.cy) + " that holds it by " +
                       std::to_string(std::max<LONG>(k.r.right - page.cx, k.r.bottom - page.cy)) + " pixels");
  }
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const LayoutControl& a = kids[i];
    if (!(a.style & WS_VISIBLE)) continue;
    for (std::size_t j = i + 1; j < kids.size(); ++j) {
      const LayoutControl& b = kids[j];
      if (!(b.style & WS_VISIBLE)) continue;
      RECT o{};
      if (!IntersectRect(&o, &a.r, &b.r)) continue;
      if (LayoutGroupBox(a) && LayoutHolds(a.r, b.r) && !LayoutGroupBox(b)) continue;
      if (LayoutGroupBox(b) && LayoutHolds(b.r, a.r) && !LayoutGroupBox(a)) continue;
      if (LayoutGroupBox(a) && LayoutGroupBox(b) && (LayoutHolds(a.r, b.r) || LayoutHolds(b.r, a.r))) continue;
      if (allowed_pair(a.id, b.id)) continue;
      faults.push_back(name + "controls " + std::to_string(a.id) + " \"" + LayoutUtf8(a.text) + "\" " +
                       LayoutRect(a.r) + " and " + std::to_string(b.id) + " \"" + LayoutUtf8(b.text) + "\" " +
                       LayoutRect(b.r) + " overlap by " + std::to_string(o.right - o.left) + " x " +
                       std::to_string(o.bottom - o.top) + " pixels");
    }
  }
  // Texts in the dialog's font.
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  for (const LayoutControl& k : kids) {
    if (k.text.empty() || !(k.style & WS_VISIBLE)) continue;
    const int w = k.r.right - k.r.left, h = k.r.bottom - k.r.top;
    RECT calc{0, 0, w, 0};
    int need = 0;
    bool wraps = false;
    if (LayoutIs(k, u"Static")) {
      const DWORD t = k.style & SS_TYPEMASK;
      if (t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT) wraps = !(k.style & SS_CENTERIMAGE);
      else if (t != SS_LEFTNOWORDWRAP && t != SS_SIMPLE) continue;  // pictures, frames
      need = 0;
    } else if (LayoutIs(k, u"Button")) {
      const DWORD t = k.style & BS_TYPEMASK;
      if (t == BS_GROUPBOX || t == BS_OWNERDRAW) continue;
      const bool push = t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || (k.style & BS_PUSHLIKE);
      wraps = (k.style & BS_MULTILINE) != 0;
      need = push ? 6 : 13 + 4;
    } else {
      continue;
    }
    const UINT fmt = DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
    calc.right = std::max(1, w - need);
    DrawTextW(dc, k.text.c_str(), static_cast<int>(k.text.size()), &calc, fmt);
    const int tw = calc.right - calc.left, th = calc.bottom - calc.top;
    RECT one{0, 0, 10000, 0};
    DrawTextW(dc, k.text.c_str(), static_cast<int>(k.text.size()), &one, DT_CALCRECT | DT_SINGLELINE);
    const int line = one.bottom - one.top;
    const std::string who = "control " + std::to_string(k.id) + " \"" + LayoutUtf8(k.text) + "\" ";
    if (!wraps && tw + need > w)
      faults.push_back(name + who + "needs " + std::to_string(tw + need) + " pixels of width, has " +
                       std::to_string(w));
    else if (wraps && (tw + need > w || (th > line && th > h)))
      faults.push_back(name + who + "needs " + std::to_string(th) + " pixels of height for its lines, has " +
                       std::to_string(h));
  }
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  return faults;
}

}  // namespace mfptest
