// The status bar: parts with texts, icons and owner-drawn contents, a simple mode with one
// text of its own, the platform's borders, and its place along the parent's bottom.
#include <algorithm>
#include <vector>

#include "controls/classes.h"
#include "ctl_internal.h"
#include "win/commctrl.h"

namespace {

// Implements the status bar's window class. Each window owns one heap-allocated Bar, whose pointer
// sits in slot 0 from WM_NCCREATE until WM_NCDESTROY. The part, text, icon and colour messages
// change that Bar and invalidate the window; the next WM_PAINT reads it back through PartRect and
// DrawPart. Parts store only their right edges, so every rectangle is worked out anew from the
// current client width. Height and position are settled by Align, on creation and on WM_SIZE.
constexpr int kMaxParts = 256;
// kBorderY is taken off above and below a part and kBetween separates neighbours. PartRect lays
// out with the values that SB_GETBORDERS reports, so the two agree.
constexpr int kBorderX = 0, kBorderY = 2, kBetween = 2;  // SB_GETBORDERS
constexpr int kGripWidth = 13;

struct Part {
  // Right edge in client coordinates; a negative value stretches the part to the bar's right end.
  int right = -1;
  std::u16string text;
  // Kept exactly as SB_SETTEXT passed them, in bits 8 to 15, and handed back in the high word by
  // SB_GETTEXT.
  UINT type = 0;    // SBT_* bits
  LPARAM data = 0;  // SBT_OWNERDRAW
  // Borrowed from the caller; the bar draws it but does not destroy it.
  HICON icon = nullptr;
};

struct Bar {
  // There is at least one part from the start, and SB_SETPARTS refuses zero, so WM_CREATE and
  // WM_SETTEXT may use parts[0] unchecked.
  std::vector<Part> parts{Part{}};
  bool simple = false;
  // Held apart from the parts, so switching modes loses neither set of texts.
  Part simple_part;
  int min_height = 0;
  COLORREF ground = CLR_DEFAULT;
  bool aligning = false;
};

// Null before WM_NCCREATE and after WM_NCDESTROY, which is why the callers check it.
Bar* St(HWND h) { return reinterpret_cast<Bar*>(plat::ctl::Slot(h, 0)); }

int BarHeight(HWND h, const Bar& b) {
  const int text = plat::ctl::WithFont(h, [](HDC dc) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    return static_cast<int>(tm.tmHeight);
  });
  // The tallest of three wins: a font 16 high gives max(4, 24, 20) = 24, while a minimum height of
  // 30 gives 34.
  return std::max({b.min_height + 2 * kBorderY, text + 2 * kBorderY + 4, 20});
}

// Lays the bar along its parent's bottom at its own height.
void Align(HWND h) {
  if (Bar* b = St(h)) plat::ctl::AlignBar(h, &St, BarHeight(h, *b), true);
}

// A part's rectangle in client coordinates; false for a part that does not exist.
bool PartRect(HWND h, const Bar& b, int index, RECT* out) {
  RECT c;
  GetClientRect(h, &c);
  const int right_end = c.right - ((plat::ctl::StyleOf(h) & SBARS_SIZEGRIP) ? kGripWidth : 0);
  // In simple mode one rectangle spans the bar, and the stored parts have none until the mode
  // ends.
  if (b.simple) {
    if (index != 0 && index != SB_SIMPLEID) return false;
    *out = {c.left + kBorderX, c.top + kBorderY, right_end, c.bottom - kBorderY};
    return true;
  }
  if (index < 0 || index >= static_cast<int>(b.parts.size())) return false;
  int left = c.left + kBorderX;
  // Walks from the left, as each part starts where the one before ended. Rights of 100, 200 and -1
  // in a client 300 wide without a grip give 0-100, 102-200 and 202-300.
  for (int i = 0; i <= index; ++i) {
    const int r = b.parts[static_cast<std::size_t>(i)].right;
    const int right = r < 0 ? right_end : std::min(r, right_end);
    if (i == index) {
      *out = {left, c.top + kBorderY, std::max(left, right), c.bottom - kBorderY};
      return true;
    }
    // A right edge behind the part's start makes an empty part; the maximum keeps the following
    // parts from moving back. With rights 100 and 50, part 1 is empty at 102 and part 2 starts at
    // 104.
    left = std::max(left, right) + kBetween;
  }
  return false;
}

void DrawPart(HWND h, HDC dc, const Part& p, int index, RECT r) {
  // SBT_POPOUT is tested first, so it wins when SBT_NOBORDERS is set too.
  if (p.type & SBT_POPOUT) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  else if (!(p.type & SBT_NOBORDERS)) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  RECT in = r;
  InflateRect(&in, -2, -1);
  // The parent paints inside this synchronous call, the only time the DC and the structure are
  // valid for it. It gets the full rectangle, edge included, and no icon or text is drawn
  // afterwards.
  if (p.type & SBT_OWNERDRAW) {
    DRAWITEMSTRUCT di{};
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    di.itemID = static_cast<UINT>(index);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = static_cast<ULONG_PTR>(p.data);
    SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  if (p.icon) {
    // At most 16 pixels square, less in a low bar; the text then starts 2 pixels after the icon.
    const int s = std::min<int>(16, in.bottom - in.top);
    DrawIconEx(dc, in.left, in.top + (in.bottom - in.top - s) / 2, p.icon, s, s, 0, nullptr, DI_NORMAL);
    in.left += s + 2;
  }
  // Tabs split the text into left, centred and right-aligned pieces.
  std::u16string pieces[3];
  // Only the first two tabs split: "a", tab, "b", tab, "c", tab, "d" gives "a", "b" and a third
  // piece that keeps its tab. SBT_NOTABPARSING leaves everything in the first piece.
  int k = 0;
  for (char16_t c : p.text) {
    if (c == u'\t' && k < 2 && !(p.type & SBT_NOTABPARSING)) ++k;
    else pieces[k].push_back(c);
  }
  const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < 3; ++i)
    if (!pieces[i].empty())
      DrawTextW(dc, pieces[i].c_str(), static_cast<int>(pieces[i].size()), &in,
                align[i] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Bar* b = St(h);
  if (dc && b) {
    RECT c;
    GetClientRect(h, &c);
    HBRUSH ground = b->ground == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(b->ground);
    FillRect(dc, &c, ground);
    // Only the brush created for a set colour is ours to delete; the system colour brush is
    // shared.
    if (b->ground != CLR_DEFAULT) DeleteObject(ground);
    HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
    RECT r;
    if (b->simple) {
      // Index 0 finds the rectangle, but SB_SIMPLEID goes out as the item id, so an owner-drawing
      // parent can tell the simple text from part 0.
      if (PartRect(h, *b, 0, &r)) DrawPart(h, dc, b->simple_part, SB_SIMPLEID, r);
    } else {
      for (int i = 0; i < static_cast<int>(b->parts.size()); ++i)
        if (PartRect(h, *b, i, &r)) DrawPart(h, dc, b->parts[static_cast<std::size_t>(i)], i, r);
    }
    if (plat::ctl::StyleOf(h) & SBARS_SIZEGRIP) {
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ op = SelectObject(dc, pen);
      // Three diagonals, at 3, 7 and 11 pixels from the corner.
      for (int d = 3; d < kGripWidth; d += 4) {
        MoveToEx(dc, c.right - d, c.bottom - 1, nullptr);
        LineTo(dc, c.right, c.bottom - 1 - d);
      }
      // The pen must leave the DC before it can be deleted.
      SelectObject(dc, op);
      DeleteObject(pen);
    }
    if (old) SelectObject(dc, old);
  }
  EndPaint(h, &ps);
}

// The part SB_SETTEXT/SB_GETTEXT/SB_SETICON name: a part, or the simple mode's text.
Part* PartOf(Bar* b, int index) {
  // Tested before the range, so this value means the simple text whatever the number of parts. A
  // returned pointer into the parts goes stale once SB_SETPARTS resizes them.
  if (index == SB_SIMPLEID) return &b->simple_part;
  if (index < 0 || index >= static_cast<int>(b->parts.size())) return nullptr;
  return &b->parts[static_cast<std::size_t>(index)];
}

LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Bar* b = St(h);
  switch (m) {
    case WM_NCCREATE: {
      plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Bar));
      return DefWindowProcW(h, m, w, l);
    }
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
      // The window's title becomes the first part's text; a resource ordinal in its place is not a
      // readable string.
      if (b && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) b->parts[0].text = cs->lpszName;
      Align(h);
      return 0;
    }
    case WM_NCDESTROY:
      delete b;
      plat::ctl::SetSlot(h, 0, 0);
      return DefWindowProcW(h, m, w, l);
    case WM_SIZE: Align(h); return 0;
    case WM_PAINT: Paint(h); return 0;
    case WM_SETTEXT:
      if (b) {
        // Goes to part 0 even in simple mode. DefWindowProcW below stores the window text as well,
        // which WM_GETTEXT reads.
        b->parts[0].text = l ? std::u16string(reinterpret_cast<LPCWSTR>(l)) : std::u16string();
        InvalidateRect(h, nullptr, TRUE);
      }
      return DefWindowProcW(h, m, w, l);
    case SB_SETPARTS: {
      const auto* rights = reinterpret_cast<const int*>(l);
      if (!b || !rights || w == 0 || w > kMaxParts) return FALSE;
      // Parts that remain keep their text and icon, added ones start empty, and the surplus is
      // dropped.
      b->parts.resize(w);
      for (std::size_t i = 0; i < w; ++i) b->parts[i].right = rights[i];
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      if (!b) return 0;
      // Writes at most w edges but returns the full count, so a null array can be used to ask for
      // the size needed.
      if (auto* out = reinterpret_cast<int*>(l))
        for (std::size_t i = 0; i < std::min<std::size_t>(w, b->parts.size()); ++i) out[i] = b->parts[i].right;
      return static_cast<LRESULT>(b->parts.size());
    }
    case SB_GETBORDERS: {
      auto* out = reinterpret_cast<int*>(l);
      if (!out) return FALSE;
      out[0] = kBorderX;
      out[1] = kBorderY;
      out[2] = kBetween;
      return TRUE;
    }
    case SB_SETMINHEIGHT:
      // Only stored; the height changes at the next Align, such as on WM_SIZE.
      if (b) b->min_height = static_cast<int>(w);
      return 0;
    case SB_SIMPLE:
      if (b) {
        b->simple = w != 0;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case SB_ISSIMPLE: return b && b->simple;
    case SB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(l);
      return b && out && PartRect(h, *b, static_cast<int>(w), out);
    }
    case SB_SETTEXTW: {
      Part* p = b ? PartOf(b, LOBYTE(w)) : nullptr;
      if (!p) return FALSE;
      // The low byte of w names the part and the next byte its type: 0x0102 sets part 2 with type
      // 0x0100.
      p->type = static_cast<UINT>(w) & 0xFF00u;
      if (p->type & SBT_OWNERDRAW) {
        // For an owner-drawn part l is the parent's own value, not text, so it is kept without
        // being read.
        p->data = l;
        p->text.clear();
      } else {
        p->text = l ? std::u16string(reinterpret_cast<LPCWSTR>(l)) : std::u16string();
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTLENGTHW:
    case SB_GETTEXTW: {
      Part* p = b ? PartOf(b, static_cast<int>(w)) : nullptr;
      if (!p) return 0;
      if (p->type & SBT_OWNERDRAW) return m == SB_GETTEXTW ? static_cast<LRESULT>(p->data) : 0;
      if (m == SB_GETTEXTW && l) {
        auto* out = reinterpret_cast<WCHAR*>(l);
        // The message carries no buffer size: the caller must have room for the length from
        // SB_GETTEXTLENGTH plus the ending null.
        std::copy(p->text.begin(), p->text.end(), out);
        out[p->text.size()] = 0;
      }
      return MAKELRESULT(std::min<std::size_t>(p->text.size(), 0xFFFF), p->type);
    }
    case SB_SETICON: {
      Part* p = b ? PartOf(b, static_cast<int>(w)) : nullptr;
      if (!p) return FALSE;
      p->icon = reinterpret_cast<HICON>(l);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETICON: {
      Part* p = b ? PartOf(b, static_cast<int>(w)) : nullptr;
      return p ? reinterpret_cast<LRESULT>(p->icon) : 0;
    }
    case SB_SETBKCOLOR: {
      if (!b) return CLR_DEFAULT;
      const COLORREF old = b->ground;
      b->ground = static_cast<COLORREF>(l);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case WM_NCHITTEST: return HTCLIENT;
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterStatusBarClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A new size repaints the whole bar, since stretched parts and the grip move with the right
  // edge.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = StatusProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = STATUSCLASSNAMEW;
  plat::RegisterSystemClass(wc);
}

HWND CreateStatusWindowW(LONG style, LPCWSTR lpszText, HWND hwndParent, UINT wID) {
  // Zero position and size will do, because WM_CREATE aligns the bar. The id travels as the menu
  // handle and comes back through GetDlgCtrlID.
  return CreateWindowExW(0, STATUSCLASSNAMEW, lpszText, static_cast<DWORD>(style), 0, 0, 0, 0, hwndParent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(wID)), nullptr, nullptr);
}
