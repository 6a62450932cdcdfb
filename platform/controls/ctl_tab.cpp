// The tab control: a row of tabs above a raised panel, one of them selected (the first from the
// moment there is one; after TCM_DELETEITEM of the selected tab, none). Code that sets the
// selection (TCM_SETCURSEL) sends no notification; a person's click or arrow key sends
// TCN_SELCHANGING first (a non-zero answer keeps the selection) and then TCN_SELCHANGE.
// Owner-drawn tabs (TCS_OWNERDRAWFIXED) are drawn by the parent. One row only: tabs past the
// right edge are cut off; TCS_BUTTONS, TCS_BOTTOM and TCS_VERTICAL draw as plain tabs.
#include <algorithm>
#include <string>
#include <vector>

#include "ctl_internal.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

using plat::ctl::StyleOf;

struct Tab {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabState {
  std::vector<Tab> tabs;
  int sel = -1;
  int focus = -1;
  int pad_x = 6;         // TCM_SETPADDING: room either side of the text
  int pad_y = 3;         // above and below it
  int fixed_width = 0;   // TCM_SETITEMSIZE: width of every tab with TCS_FIXEDWIDTH (0: its text's)
  int fixed_height = 0;  // the tabs' height (0: the font's)
  int min_width = 0;     // TCM_SETMINTABWIDTH
};

// Geometry: the selected tab stands kRaise pixels above the others and kRaise wider on each
// side; the panel starts under the row; the display area is kInset inside the panel.
constexpr int kRaise = 2;
constexpr int kInset = 4;

TabState* St(HWND h) { return reinterpret_cast<TabState*>(plat::ctl::Slot(h, 0)); }
int Count(HWND h) { return static_cast<int>(St(h)->tabs.size()); }
bool Valid(HWND h, int i) { return i >= 0 && i < Count(h); }

// Runs `fn` with a DC that has the control's font selected.
template <class F>
auto WithFont(HWND h, F fn) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
  auto r = fn(dc);
  if (old) SelectObject(dc, old);
  if (dc) DeleteDC(dc);
  return r;
}

int TabHeight(HWND h) {
  const TabState* st = St(h);
  if (st->fixed_height > 0) return st->fixed_height;
  return WithFont(h, [&](HDC dc) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    return static_cast<int>(tm.tmHeight) + 2 * st->pad_y;
  });
}

// The row's bottom: where the panel begins.
int PanelTop(HWND h) { return kRaise + TabHeight(h); }

// Every tab's rectangle in client coordinates, as it stands when not selected.
std::vector<RECT> Layout(HWND h) {
  const TabState* st = St(h);
  const DWORD style = StyleOf(h);
  const int height = TabHeight(h);
  std::vector<RECT> out;
  WithFont(h, [&](HDC dc) {
    int x = kRaise;
    for (const Tab& t : st->tabs) {
      int w = st->fixed_width;
      if (!(style & TCS_FIXEDWIDTH) || w <= 0) {
        SIZE sz{};
        if (!t.text.empty()) GetTextExtentPoint32W(dc, t.text.c_str(), static_cast<int>(t.text.size()), &sz);
        w = sz.cx + 2 * st->pad_x;
      }
      w = std::max(w, st->min_width);
      out.push_back(RECT{x, kRaise, x + w, kRaise + height});
      x += w;
    }
    return 0;
  });
  return out;
}

int HitTest(HWND h, POINT p) {
  const std::vector<RECT> rects = Layout(h);
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (PtInRect(&rects[i], p)) return static_cast<int>(i);
  return -1;
}

LRESULT Notify(HWND h, UINT code) {
  NMHDR n{};
  return plat::NotifyParent(h, code, &n);
}

// A person choosing tab `i`: the parent may refuse, then hears of the change.
void PersonSelects(HWND h, int i) {
  if (!Valid(h, i) || i == St(h)->sel) return;
  if (Notify(h, TCN_SELCHANGING)) return;
  if (!St(h) || !Valid(h, i)) return;  // the parent changed the tabs while it answered
  St(h)->sel = St(h)->focus = i;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, TCN_SELCHANGE);
}

void DrawTabEdges(HDC dc, const RECT& r) {
  RECT e = r;
  DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(h, &c);
  FillRect(dc, &c, plat::ctl::ControlBrush(h, dc, WM_CTLCOLORSTATIC));
  const int top = PanelTop(h);
  RECT panel{0, top, c.right, c.bottom};
  DrawEdge(dc, &panel, EDGE_RAISED, BF_RECT);
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const std::vector<RECT> rects = Layout(h);
  const TabState st = *St(h);
  const bool owner_drawn = (StyleOf(h) & TCS_OWNERDRAWFIXED) != 0;
  // The others first, then the selected one over its neighbours' edges and the panel's top.
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(rects.size()); ++i)
    if (i != st.sel) order.push_back(i);
  if (st.sel >= 0 && st.sel < static_cast<int>(rects.size())) order.push_back(st.sel);
  for (int i : order) {
    const bool selected = i == st.sel;
    RECT r = rects[static_cast<std::size_t>(i)];
    if (selected) r = RECT{r.left - kRaise, r.top - kRaise, r.right + kRaise, top + 1};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawTabEdges(dc, r);
    RECT inner{r.left + 2, r.top + 2, r.right - 2, selected ? r.bottom - 1 : r.bottom};
    if (owner_drawn) {
      DRAWITEMSTRUCT di{ODT_TAB,
                        static_cast<UINT>(GetDlgCtrlID(h)),
                        static_cast<UINT>(i),
                        ODA_DRAWENTIRE,
                        (selected ? ODS_SELECTED : 0u) | (IsWindowEnabled(h) ? 0u : ODS_DISABLED),
                        h,
                        dc,
                        inner,
                        static_cast<ULONG_PTR>(st.tabs[static_cast<std::size_t>(i)].param)};
      SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    const std::u16string& text = st.tabs[static_cast<std::size_t>(i)].text;
    SetTextColor(dc,
                 (st.tabs[static_cast<std::size_t>(i)].state & TCIS_HIGHLIGHTED) ? GetSysColor(COLOR_HIGHLIGHT) : ink);
    RECT tr = rects[static_cast<std::size_t>(i)];
    if (selected) OffsetRect(&tr, 0, -1);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (selected && GetFocus() == h) {
      RECT f = tr;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

LRESULT GetItem(HWND h, int i, TCITEMW* it) {
  if (!it || !Valid(h, i)) return FALSE;
  const Tab& t = St(h)->tabs[static_cast<std::size_t>(i)];
  if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
    const std::size_t n = std::min<std::size_t>(t.text.size(), static_cast<std::size_t>(it->cchTextMax - 1));
    std::copy_n(t.text.data(), n, it->pszText);
    it->pszText[n] = 0;
  }
  if (it->mask & TCIF_IMAGE) it->iImage = t.image;
  if (it->mask & TCIF_PARAM) it->lParam = t.param;
  if (it->mask & TCIF_STATE) it->dwState = t.state & it->dwStateMask;
  return TRUE;
}

void SetFields(Tab& t, const TCITEMW& it) {
  if (it.mask & TCIF_TEXT) t.text = it.pszText ? std::u16string(plat::U16View(it.pszText)) : std::u16string();
  if (it.mask & TCIF_IMAGE) t.image = it.iImage;
  if (it.mask & TCIF_PARAM) t.param = it.lParam;
  if (it.mask & TCIF_STATE) t.state = (t.state & ~it.dwStateMask) | (it.dwState & it.dwStateMask);
}

// TCM_ADJUSTRECT: the display area of a window rectangle, or the window a display area needs.
void Adjust(HWND h, bool larger, RECT* r) {
  const int top = PanelTop(h);
  if (larger) {
    r->left -= kInset;
    r->right += kInset;
    r->top -= top + kInset;
    r->bottom += kInset;
  } else {
    r->left += kInset;
    r->right -= kInset;
    r->top += top + kInset;
    r->bottom -= kInset;
  }
}

LRESULT CALLBACK TabProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new TabState));
    return DefWindowProcW(h, m, w, l);
  }
  TabState* st = St(h);
  if (!st) return DefWindowProcW(h, m, w, l);
  const int iw = static_cast<int>(static_cast<INT_PTR>(w));
  switch (m) {
    case WM_NCDESTROY:
      delete st;
      plat::ctl::SetSlot(h, 0, 0);
      RemovePropW(h, u"plat.font");
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case TCM_GETITEMCOUNT: return Count(h);
    case TCM_INSERTITEMW: {
      const auto* it = reinterpret_cast<const TCITEMW*>(l);
      if (!it || iw < 0) return -1;
      const int at = std::min(iw, Count(h));
      Tab t;
      SetFields(t, *it);
      st->tabs.insert(st->tabs.begin() + at, std::move(t));
      // The first tab is selected; later ones move the selection along.
      if (st->sel < 0) st->sel = st->focus = 0;
      else if (st->sel >= at && st->tabs.size() > 1) ++st->sel, st->focus = st->sel;
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEMW: {
      const auto* it = reinterpret_cast<const TCITEMW*>(l);
      if (!it || !Valid(h, iw)) return FALSE;
      SetFields(st->tabs[static_cast<std::size_t>(iw)], *it);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMW: return GetItem(h, iw, reinterpret_cast<TCITEMW*>(l));
    case TCM_DELETEITEM:
      if (!Valid(h, iw)) return FALSE;
      st->tabs.erase(st->tabs.begin() + iw);
      // The selected tab going leaves none; those after it move down one.
      if (st->sel == iw) st->sel = -1;
      else if (st->sel > iw) --st->sel;
      if (st->focus == iw) st->focus = st->sel;
      else if (st->focus > iw) --st->focus;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      st->tabs.clear();
      st->sel = st->focus = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL: return st->sel;
    case TCM_SETCURSEL: {
      const int old = st->sel;
      if (!Valid(h, iw)) return -1;
      st->sel = st->focus = iw;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS: return st->focus;
    case TCM_SETCURFOCUS:
      // In a row of tabs the focus is the selection: setting it is a person's choice.
      PersonSelects(h, iw);
      return 0;
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || !Valid(h, iw)) return FALSE;
      *r = Layout(h)[static_cast<std::size_t>(iw)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* hi = reinterpret_cast<TCHITTESTINFO*>(l);
      if (!hi) return -1;
      const int i = HitTest(h, hi->pt);
      hi->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return i;
    }
    case TCM_ADJUSTRECT:
      if (auto* r = reinterpret_cast<RECT*>(l)) Adjust(h, w != 0, r);
      return 0;
    case TCM_SETITEMSIZE: {
      const RECT first = Count(h) ? Layout(h)[0] : RECT{0, 0, st->fixed_width, TabHeight(h)};
      const LRESULT old = MAKELRESULT(first.right - first.left, first.bottom - first.top);
      st->fixed_width = LOWORD(l);
      st->fixed_height = HIWORD(l);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_SETPADDING:
      st->pad_x = LOWORD(l);
      st->pad_y = HIWORD(l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TCM_SETMINTABWIDTH: {
      const int old = st->min_width;
      st->min_width = static_cast<int>(l) < 0 ? 0 : static_cast<int>(l);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETROWCOUNT: return 1;
    case TCM_DESELECTALL:
      for (Tab& t : st->tabs) t.state &= ~static_cast<DWORD>(TCIS_BUTTONPRESSED);
      return 0;
    case TCM_HIGHLIGHTITEM:
      if (!Valid(h, iw)) return FALSE;
      if (LOWORD(l)) st->tabs[static_cast<std::size_t>(iw)].state |= TCIS_HIGHLIGHTED;
      else st->tabs[static_cast<std::size_t>(iw)].state &= ~static_cast<DWORD>(TCIS_HIGHLIGHTED);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_LBUTTONDOWN: {
      const int i = HitTest(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      if (i < 0) return 0;
      if (!(StyleOf(h) & TCS_FOCUSNEVER) && GetFocus() != h) SetFocus(h);
      if (St(h)) PersonSelects(h, i);
      return 0;
    }
    case WM_LBUTTONUP: Notify(h, NM_CLICK); return 0;
    case WM_KEYDOWN: {
      NMTCKEYDOWN k{};
      k.wVKey = static_cast<WORD>(w);
      k.flags = static_cast<UINT>(HIWORD(l));
      plat::NotifyParent(h, TCN_KEYDOWN, &k.hdr);
      if (!St(h)) return 0;
      const int n = Count(h), cur = St(h)->sel;
      int next = cur;
      if (w == VK_LEFT || w == VK_UP) next = cur - 1;
      else if (w == VK_RIGHT || w == VK_DOWN) next = cur + 1;
      else if (w == VK_HOME) next = 0;
      else if (w == VK_END) next = n - 1;
      if (next >= 0 && next < n) PersonSelects(h, next);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(h, nullptr, FALSE); return 0;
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

void plat::ctl::RegisterTabClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TabProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = WC_TABCONTROLW;
  plat::RegisterSystemClass(wc);
}
