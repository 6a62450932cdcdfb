// The tool tip control: tools (a window, or a rectangle of one), their texts (given, from a
// string resource, or asked for), and the tip that shows after the pointer rests on a tool.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/classes.h"
#include "ctl_internal.h"
#include "ctl_tooltip_subclass.h"
#include "win/commctrl.h"
#include "win/winnls.h"
#include "win/winresource.h"

namespace {

// Both timers run on the tip window itself; WM_TIMER tells them apart by these ids. Pop stops
// both, so a wait that was cancelled can't show a tip later.
constexpr UINT_PTR kShowTimer = 1, kHideTimer = 2;
constexpr int kPad = 3;

// A tool is identified by `hwnd` and `id` together. At most one text source is set: `callback`, a
// nonzero `resource`, or `text`. With TTF_IDISHWND in `flags`, `id` is itself a window handle and
// `rect` plays no part in hit testing.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE inst = nullptr;
  bool callback = false;
  UINT resource = 0;  // a string resource of `inst` (lpszText given by MAKEINTRESOURCE)
  std::u16string text;
  LPARAM data = 0;
};

struct Tips {
  std::vector<Tool> tools;
  bool active = true;
  // An index into `tools`, or -1 for none, so removing a tool must adjust it. It can name a tool
  // while no tip is shown, during the delay or after the tip has timed out.
  int current = -1;  // the tool under the pointer
  bool shown = false;
  POINT at{};  // where the pointer was last, on the screen
  int max_width = -1;
  // Delays in milliseconds, passed to SetTimer as they stand.
  UINT initial = 500, autopop = 5000, reshow = 100;
};

Tips* St(HWND h) { return reinterpret_cast<Tips*>(plat::ctl::Slot(h, 0)); }

bool SameTool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

int Find(const Tips& s, HWND hwnd, UINT_PTR id) {
  for (std::size_t i = 0; i < s.tools.size(); ++i)
    if (SameTool(s.tools[i], hwnd, id)) return static_cast<int>(i);
  return -1;
}

// The older, shorter TOOLINFO ends before lParam: that field is read and written only when the
// caller's size holds it.
bool HasParam(const TTTOOLINFOW& ti) { return ti.cbSize >= offsetof(TTTOOLINFOW, lParam) + sizeof ti.lParam; }

void Take(Tool& t, const TTTOOLINFOW& ti) {
  t.flags = ti.uFlags;
  t.hwnd = ti.hwnd;
  t.id = ti.uId;
  t.rect = ti.rect;
  t.inst = ti.hinst;
  t.data = HasParam(ti) ? ti.lParam : 0;
  t.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
  t.resource = 0;
  t.text.clear();
  // The callback marker is not a readable pointer, so it has to be ruled out before the text is
  // copied. A null pointer leaves the tool with empty text.
  if (t.callback || !ti.lpszText) return;
  if (IS_INTRESOURCE(ti.lpszText)) t.resource = static_cast<UINT>(reinterpret_cast<UINT_PTR>(ti.lpszText));
  else t.text = ti.lpszText;
}

// What a tool's TOOLINFO says back; the text only when `text_out` has room (80 characters, as
// the platform assumes of TTM_GETTOOLINFO's buffer).
void Give(const Tool& t, TTTOOLINFOW* ti, bool with_text) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.inst;
  if (HasParam(*ti)) ti->lParam = t.data;
  // The caller's `lpszText` is the destination buffer here, so null or the callback marker means
  // there is nowhere to write.
  if (!with_text || !ti->lpszText || ti->lpszText == LPSTR_TEXTCALLBACKW) return;
  if (t.callback) {
    ti->lpszText = LPSTR_TEXTCALLBACKW;
    return;
  }
  plat::ctl::CopyText(t.text, 80, reinterpret_cast<LPARAM>(ti->lpszText));
}

std::u16string ResourceText(HINSTANCE inst, UINT id) {
  WCHAR buf[1024];
  const int n = LoadStringW(inst, id, buf, 1024);
  return n > 0 ? std::u16string(buf, static_cast<std::size_t>(n)) : std::u16string();
}

// Asks the tool's window for its text in the wide or narrow form of the request.
template <class Info>
void Ask(HWND h, const Tool& t, UINT code, Info& info) {
  // The wide and narrow structures share these field names, which is why one template serves both.
  // SendMessageW returns only after the owner has handled the request, so the answer is already in
  // `info` and the caller can keep it on its stack.
  info.hdr.hwndFrom = h;
  info.hdr.idFrom = t.id;
  info.hdr.code = code;
  info.hinst = t.inst;
  info.uFlags = t.flags;
  info.lParam = t.data;
  SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
}

// The text a tool shows now: its own, its resource string, or what its window answers.
std::u16string TextOf(HWND h, const Tool& t) {
  if (!t.callback) return t.resource ? ResourceText(t.inst, t.resource) : t.text;
  NMTTDISPINFOW di{};
  Ask(h, t, TTN_GETDISPINFOW, di);
  // IS_INTRESOURCE is also true for null, hence the pointer test first. The owner may answer with
  // a resource id, a string pointer or the built-in `szText` buffer, and they are tried in that
  // order.
  if (di.lpszText && IS_INTRESOURCE(di.lpszText) && di.lpszText != LPSTR_TEXTCALLBACKW)
    return ResourceText(di.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(di.lpszText)));
  if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW && *di.lpszText) return std::u16string(di.lpszText);
  // An owner may fill all 80 characters without a terminator; this bounds the string before it is
  // read.
  di.szText[79] = 0;
  if (di.szText[0]) return std::u16string(di.szText);
  // An owner that answers only the narrow request.
  NMTTDISPINFOA da{};
  Ask(h, t, TTN_GETDISPINFOA, da);
  da.szText[79] = 0;
  const char* narrow = da.szText;
  if (da.lpszText && IS_INTRESOURCE(da.lpszText))
    return ResourceText(da.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(da.lpszText)));
  // -1 is the narrow form of the callback marker, not a string; `szText` is used in that case.
  if (da.lpszText && reinterpret_cast<INT_PTR>(da.lpszText) != -1) narrow = da.lpszText;
  WCHAR wide[1024];
  // With length -1 the count includes the terminator: "Save" gives 5, and 4 characters are kept. A
  // result of 1 is an empty string and 0 a failed conversion, and both yield no text.
  const int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 1024);
  return n > 1 ? std::u16string(wide, static_cast<std::size_t>(n - 1)) : std::u16string();
}

// The window whose mouse messages a tool stands for.
HWND ToolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// Watches `window` while some TTF_SUBCLASS tool of the control stands for it.
void Rewatch(HWND h, const Tips& s, HWND window) {
  // Call this after the tool list has changed, since the answer is worked out from the whole list.
  // Several tools can share one window, so removing one must not stop the watch while another
  // still needs it.
  if (!window) return;
  const bool wanted = std::any_of(s.tools.begin(), s.tools.end(),
                                  [&](const Tool& t) { return (t.flags & TTF_SUBCLASS) && ToolWindow(t) == window; });
  if (wanted) plat::ctl::WatchToolWindow(h, window);
  else plat::ctl::UnwatchToolWindow(h, window);
}

// The tool of window `w` under client point `p` of it.
int ToolAt(const Tips& s, HWND w, POINT p) {
  // The first match in list order wins where rectangles overlap. PtInRect leaves out the right and
  // bottom edges, so a rectangle 0,0,10,10 holds 9,9 but not 10,10.
  for (std::size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == w) return static_cast<int>(i);
    } else if (t.hwnd == w && PtInRect(&t.rect, p)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Hides the tip and cancels a pending one, but leaves `current` alone. Relay ignores moves within
// the current tool, so a tip that timed out stays away until the pointer leaves the tool, unless
// the caller also resets `current` to -1.
void Pop(HWND h, Tips& s) {
  KillTimer(h, kShowTimer);
  KillTimer(h, kHideTimer);
  if (!s.shown) return;
  // Cleared before the owner is notified, so a Pop made from its TTN_POP handler returns early
  // instead of notifying again.
  s.shown = false;
  ShowWindow(h, SW_HIDE);
  if (s.current >= 0 && s.current < static_cast<int>(s.tools.size())) {
    const Tool& t = s.tools[static_cast<std::size_t>(s.current)];
    NMHDR n{h, t.id, TTN_POP};
    SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&n));
  }
}

// Shows the current tool's tip below the pointer, sized to its text; no text, no tip.
void Show(HWND h) {
  // A window timer repeats until killed, so the show timer is stopped on its first tick.
  KillTimer(h, kShowTimer);
  Tips* s = St(h);
  if (!s || s->current < 0 || s->current >= static_cast<int>(s->tools.size())) return;
  const int current = s->current;
  // A copy, because asking the owner for text can change `tools` and leave a reference into the
  // vector dangling.
  const Tool t = s->tools[static_cast<std::size_t>(current)];
  const std::u16string text = TextOf(h, t);
  // The owner's answer may have changed the tools or closed the tip.
  if (!IsWindow(h) || !(s = St(h)) || s->current != current || text.empty()) return;
  // The window text is where the tip's string is kept; Paint reads it back from there.
  SetWindowTextW(h, text.c_str());
  const int max_width = s->max_width;
  const SIZE size = plat::ctl::WithFont(h, [&](HDC dc) {
    RECT r{0, 0, max_width > 0 ? max_width : 4096, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    return SIZE{r.right - r.left, r.bottom - r.top};
  });
  // Each side gets the padding plus one pixel of frame: text of 100 by 16 gives a window of 108 by
  // 24. SWP_NOACTIVATE keeps the activation with the window the user is working in.
  SetWindowPos(h, HWND_TOPMOST, s->at.x, s->at.y + 20, size.cx + 2 * kPad + 2, size.cy + 2 * kPad + 2,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  s->shown = true;
  NMHDR n{h, t.id, TTN_SHOW};
  SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&n));
  // The TTN_SHOW handler may have destroyed the control, so the window and its state are looked up
  // again before the hide timer starts.
  if (IsWindow(h) && (s = St(h))) SetTimer(h, kHideTimer, s->autopop, nullptr);
}

void Relay(HWND h, Tips& s, const MSG& m) {
  if (!s.active) return;
  switch (m.message) {
    case WM_MOUSEMOVE: {
      const POINT client{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      POINT screen = client;
      ClientToScreen(m.hwnd, &screen);
      const int tool = ToolAt(s, m.hwnd, client);
      // The delay runs from entering the tool and is not restarted by further moves. While no tip
      // is shown the position still follows the pointer, so the tip appears where it last was.
      if (tool == s.current) {
        if (!s.shown) s.at = screen;
        return;
      }
      // Read before Pop clears it. With the default delays, moving on from a visible tip waits 100
      // ms, otherwise 500 ms.
      const bool was_shown = s.shown;
      // Must run before `current` changes, because Pop sends TTN_POP to the tool that `current`
      // names.
      Pop(h, s);
      s.current = tool;
      s.at = screen;
      // From one tip to the next tool the new tip comes after the shorter reshow delay.
      if (tool >= 0) SetTimer(h, kShowTimer, was_shown ? s.reshow : s.initial, nullptr);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL:
      Pop(h, s);
      // Forgetting the tool makes the next move over it count as entering, so the tip can return
      // after the full initial delay.
      s.current = -1;
      return;
    default: return;
  }
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Tips* s = St(h);
  if (dc && s) {
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME));
    WCHAR text[1024];
    const int n = GetWindowTextW(h, text, 1024);
    HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    RECT in = c;
    // The inset matches the padding and frame that Show added to the measured text.
    InflateRect(&in, -(kPad + 1), -(kPad + 1));
    // These flags must agree with the ones Show measures with, or the lines would break
    // differently from the size worked out for them.
    DrawTextW(dc, text, n, &in, DT_NOPREFIX | (s->max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    if (old) SelectObject(dc, old);
  }
  EndPaint(h, &ps);
}

// Returns null for a null pointer or a structure too short to reach `lParam`. The older size
// without that field passes, so its readers and writers still have to check HasParam.
const TTTOOLINFOW* Info(LPARAM l) {
  const auto* ti = reinterpret_cast<const TTTOOLINFOW*>(l);
  return ti && ti->cbSize >= offsetof(TTTOOLINFOW, lParam) ? ti : nullptr;
}

LRESULT CALLBACK ToolTipProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Null until WM_NCCREATE has stored the state, and messages can arrive before that, so the
  // handlers test it.
  Tips* s = St(h);
  switch (m) {
    case WM_NCCREATE: plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Tips)); return DefWindowProcW(h, m, w, l);
    case WM_DESTROY:
      if (s) {
        // The list is moved out and the state emptied before the watches are removed, so a message
        // handled meanwhile finds no tools and no current tip.
        const std::vector<Tool> tools = std::move(s->tools);
        s->tools.clear();
        s->current = -1;
        s->shown = false;
        for (const Tool& t : tools)
          if (t.flags & TTF_SUBCLASS) plat::ctl::UnwatchToolWindow(h, ToolWindow(t));
      }
      return DefWindowProcW(h, m, w, l);
    case WM_NCDESTROY:
      delete s;
      plat::ctl::SetSlot(h, 0, 0);
      return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(h); return 0;
    // Paint fills the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (!s) return 0;
      if (w == kShowTimer) Show(h);
      else if (w == kHideTimer) Pop(h, *s);
      return 0;
    case TTM_ADDTOOLW: {
      const auto* ti = Info(l);
      if (!s || !ti) return FALSE;
      Tool t;
      Take(t, *ti);
      // Adding a tool with a known `hwnd` and `id` replaces the old entry in place, which keeps
      // the count and `current` valid.
      const int i = Find(*s, t.hwnd, t.id);
      HWND before = nullptr;
      if (i >= 0) {
        // The replaced tool may have stood for a different window, for instance if TTF_IDISHWND
        // changed, so both windows are rechecked once the list is updated.
        before = ToolWindow(s->tools[static_cast<std::size_t>(i)]);
        s->tools[static_cast<std::size_t>(i)] = t;
      } else {
        s->tools.push_back(t);
      }
      Rewatch(h, *s, before);
      Rewatch(h, *s, ToolWindow(t));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const auto* ti = Info(l);
      const int i = s && ti ? Find(*s, ti->hwnd, ti->uId) : -1;
      if (i < 0) return 0;
      if (i == s->current) {
        Pop(h, *s);
        s->current = -1;
      } else if (i < s->current) {
        // Erasing shifts later tools down by one: with `current` at 3, deleting tool 1 makes it 2.
        --s->current;
      }
      // Taken before the erase, while the entry still exists; Rewatch then needs the list without
      // it.
      const HWND window = ToolWindow(s->tools[static_cast<std::size_t>(i)]);
      s->tools.erase(s->tools.begin() + i);
      Rewatch(h, *s, window);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return s ? static_cast<LRESULT>(s->tools.size()) : 0;
    case TTM_NEWTOOLRECTW: {
      const auto* ti = Info(l);
      const int i = s && ti ? Find(*s, ti->hwnd, ti->uId) : -1;
      if (i >= 0) s->tools[static_cast<std::size_t>(i)].rect = ti->rect;
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      auto* ti = reinterpret_cast<TTTOOLINFOW*>(l);
      const int i = s && Info(l) ? Find(*s, ti->hwnd, ti->uId) : -1;
      if (i < 0) return FALSE;
      Give(s->tools[static_cast<std::size_t>(i)], ti, true);
      return TRUE;
    }
    case TTM_SETTOOLINFOW: {
      const auto* ti = Info(l);
      const int i = s && ti ? Find(*s, ti->hwnd, ti->uId) : -1;
      if (i < 0) return 0;
      const HWND before = ToolWindow(s->tools[static_cast<std::size_t>(i)]);
      Take(s->tools[static_cast<std::size_t>(i)], *ti);
      Rewatch(h, *s, before);
      Rewatch(h, *s, ToolWindow(s->tools[static_cast<std::size_t>(i)]));
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      const auto* ti = Info(l);
      const int i = s && ti ? Find(*s, ti->hwnd, ti->uId) : -1;
      if (i < 0) return 0;
      Tool& t = s->tools[static_cast<std::size_t>(i)];
      // Only the text source and its module change; flags, rectangle and `data` stay, so the
      // watches need no update.
      t.inst = ti->hinst;
      t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
      t.resource = 0;
      t.text.clear();
      if (!t.callback && ti->lpszText) {
        if (IS_INTRESOURCE(ti->lpszText)) t.resource = static_cast<UINT>(reinterpret_cast<UINT_PTR>(ti->lpszText));
        else t.text = ti->lpszText;
      }
      if (s->shown && i == s->current) SetWindowTextW(h, TextOf(h, t).c_str());
      return 0;
    }
    case TTM_GETTEXTW: {
      auto* ti = reinterpret_cast<TTTOOLINFOW*>(l);
      const int i = s && Info(l) ? Find(*s, ti->hwnd, ti->uId) : -1;
      if (i < 0 || !ti->lpszText) return 0;
      const Tool& t = s->tools[static_cast<std::size_t>(i)];
      // A callback tool reports empty text here; its owner is not asked.
      const std::u16string text =
          t.callback ? std::u16string() : (t.resource ? ResourceText(t.inst, t.resource) : t.text);
      return plat::ctl::CopyText(text, w ? w : 80, reinterpret_cast<LPARAM>(ti->lpszText));
    }
    case TTM_HITTESTW: {
      auto* hi = reinterpret_cast<TTHITTESTINFOW*>(l);
      if (!s || !hi) return FALSE;
      const int i = ToolAt(*s, hi->hwnd, hi->pt);
      if (i < 0) return FALSE;
      // The hit counts even when the caller's structure is too short to be filled in.
      if (hi->ti.cbSize >= offsetof(TTTOOLINFOW, lParam)) Give(s->tools[static_cast<std::size_t>(i)], &hi->ti, false);
      return TRUE;
    }
    case TTM_GETCURRENTTOOLW: {
      if (!s || !s->shown || s->current < 0 || s->current >= static_cast<int>(s->tools.size())) return FALSE;
      // A null `l` is allowed and just asks whether a tip is showing.
      if (auto* ti = reinterpret_cast<TTTOOLINFOW*>(l); ti && Info(l))
        Give(s->tools[static_cast<std::size_t>(s->current)], ti, false);
      return TRUE;
    }
    case TTM_RELAYEVENT:
      if (s && l) Relay(h, *s, *reinterpret_cast<const MSG*>(l));
      return 0;
    case TTM_ACTIVATE:
      if (s) {
        s->active = w != 0;
        if (!s->active) {
          Pop(h, *s);
          s->current = -1;
        }
      }
      return 0;
    case TTM_POP:
      if (s) Pop(h, *s);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      if (!s) return -1;
      const int old = s->max_width;
      // Zero or less means a single line of any length; a positive width makes the text wrap.
      s->max_width = static_cast<int>(l);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return s ? s->max_width : -1;
    case TTM_SETDELAYTIME: {
      if (!s) return 0;
      // The delay is a signed 16-bit value, so 32767 ms is the longest, and a negative one
      // restores the default.
      const int ms = static_cast<short>(LOWORD(l));
      switch (w) {
        case TTDT_INITIAL: s->initial = ms < 0 ? 500 : static_cast<UINT>(ms); break;
        case TTDT_AUTOPOP: s->autopop = ms < 0 ? 5000 : static_cast<UINT>(ms); break;
        case TTDT_RESHOW: s->reshow = ms < 0 ? 100 : static_cast<UINT>(ms); break;
        default:  // TTDT_AUTOMATIC: the others follow the initial delay
          s->initial = ms < 0 ? 500 : static_cast<UINT>(ms);
          // An initial delay of 200 gives 2000 for autopop and 40 for reshow; the default 500
          // gives back 5000 and 100.
          s->autopop = s->initial * 10;
          s->reshow = s->initial / 5;
          break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      if (!s) return 0;
      return w == TTDT_AUTOPOP ? s->autopop : w == TTDT_RESHOW ? s->reshow : s->initial;
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterToolTipClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
  wc.lpfnWndProc = ToolTipProc;
  // Reserves the per-window bytes where the pointer to Tips is stored; St depends on them.
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = TOOLTIPS_CLASSW;
  plat::RegisterSystemClass(wc);
}
