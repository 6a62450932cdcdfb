// The edit control: single and multi-line, password, digits only, read-only, upper and lower
// case, text limit, selection, one level of undo, cut/copy/paste/clear over the process's
// clipboard text. Every change of the text, also WM_SETTEXT from code, sends EN_UPDATE and
// then EN_CHANGE to the parent before the call returns, so handlers nest.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "plat/unicode.h"
#include "ctl_internal.h"
#include "controls/classes.h"

namespace {

// The selection's ends may stand in either order and lie past the text, for instance after the
// text got shorter; ReplaceSelection sorts and clips them.
struct EditState {
  DWORD sel_start = 0;
  DWORD sel_end = 0;
  DWORD limit = 0x7FFFFFFE;
  bool modified = false;
  bool can_undo = false;
  std::u16string undo_text;
  // 0 means that the text shows plainly and may be copied.
  WCHAR password = 0;
};

std::mutex g_mu;
// Allocated once and not freed, so no destructor takes the map away while the process ends.
std::unordered_map<HWND, EditState>& States() {
  static auto* m = new std::unordered_map<HWND, EditState>;
  return *m;
}
std::u16string& Clipboard() {
  static auto* c = new std::u16string;
  return *c;
}

// Gives a copy, so a change needs Put to take effect. The lock covers just the copying: it must
// not be held while the parent is told, since its handlers may call back into the edit and g_mu
// cannot be locked twice.
EditState Get(HWND h) {
  std::lock_guard<std::mutex> l(g_mu);
  return States()[h];
}
void Put(HWND h, const EditState& s) {
  std::lock_guard<std::mutex> l(g_mu);
  States()[h] = s;
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Callers store text and state first, because a handler may read or change both.
void Notify(HWND h) {
  plat::NotifyParentCommand(h, EN_UPDATE);
  plat::NotifyParentCommand(h, EN_CHANGE);
}

// A multi-line box's own vertical bar spans its lines, a page being the lines in sight, so a
// text that fits shows a bar with nothing to scroll.
void UpdateBar(HWND h) {
  const DWORD style = Style(h);
  if (!(style & ES_MULTILINE) || !(style & WS_VSCROLL)) return;
  // Used when the font cannot be measured; it also keeps the division below from meeting zero.
  int line_h = 16;
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm) && tm.tmHeight > 0) line_h = tm.tmHeight;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  RECT c{};
  GetClientRect(h, &c);
  const std::u16string t = plat::WindowText(h);
  const int lines = 1 + static_cast<int>(std::count(t.begin(), t.end(), u'\n'));
  // The range counts lines from 0 and the page is at least 1. A client height of 100 with lines of
  // 16 gives a page of 6, so a text of 3 lines, range 0 to 2, has nothing to scroll.
  SCROLLINFO si{
      sizeof si, SIF_RANGE | SIF_PAGE, 0, lines - 1, static_cast<UINT>(std::max<int>(c.bottom / line_h, 1)), 0, 0};
  SetScrollInfo(h, SB_VERT, &si, FALSE);
}

// Stores new text through the default handling (the window's text is the edit's text).
void Store(HWND h, const std::u16string& t) {
  // Calls the default handling directly; a WM_SETTEXT sent to the window would go through EditProc
  // and reset the selection, the modified flag and undo.
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  UpdateBar(h);
}

// Replaces the selection with `in` as typed or pasted; false when nothing could change.
bool ReplaceSelection(HWND h, std::u16string in, bool by_user, bool undoable) {
  const DWORD style = Style(h);
  EditState s = Get(h);
  std::u16string t = plat::WindowText(h);
  // Clipping makes Delete at the end of the text harmless: in a text of 5 the selection 5 to 6
  // becomes 5 to 5, and nothing is removed.
  DWORD a = std::min<DWORD>(std::min(s.sel_start, s.sel_end), static_cast<DWORD>(t.size()));
  DWORD b = std::min<DWORD>(std::max(s.sel_start, s.sel_end), static_cast<DWORD>(t.size()));
  if (style & ES_UPPERCASE) in = plat::ToUpper(in);
  if (style & ES_LOWERCASE) in = plat::ToLower(in);
  if (!(style & ES_MULTILINE)) {
    // A single line keeps the text up to the first line break.
    const auto br = in.find_first_of(u"\r\n");
    if (br != std::u16string::npos) in.resize(br);
  }
  // Room is the limit less the text that stays. With a limit of 10, a text of 8 and 3 selected, 5
  // stay and 5 fit. The comparison guards the unsigned subtraction, as WM_SETTEXT can store a text
  // longer than the limit.
  const std::size_t room = s.limit > t.size() - (b - a) ? s.limit - (t.size() - (b - a)) : 0;
  bool truncated = false;
  if (in.size() > room) {
    in.resize(room);
    truncated = true;
  }
  // Nothing to put in or take out: the undo text is kept and just a refusal for length is told.
  if (in.empty() && a == b) {
    if (truncated) plat::NotifyParentCommand(h, EN_MAXTEXT);
    return false;
  }
  if (undoable) {
    // Undo keeps the whole text from before the change, not the piece replaced.
    s.undo_text = t;
    s.can_undo = true;
  }
  t.replace(a, b - a, in);
  s.sel_start = s.sel_end = a + static_cast<DWORD>(in.size());
  if (by_user) s.modified = true;
  // State and text are both in place before Notify, so a handler that asks for the selection gets
  // the new one.
  Put(h, s);
  Store(h, t);
  Notify(h);
  if (truncated) plat::NotifyParentCommand(h, EN_MAXTEXT);
  return true;
}

// Cases that change the state take a copy with Get and write it back with Put. They must Put
// before calling ReplaceSelection, which reads the state afresh.
LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_NCCREATE: {
      EditState s;
      if (Style(h) & ES_PASSWORD) s.password = u'*';
      Put(h, s);
      return DefWindowProcW(h, m, w, l);
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lk(g_mu);
      States().erase(h);
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      // Claims Return from the dialog, which would otherwise press its default button.
      if ((Style(h) & ES_MULTILINE) && (Style(h) & ES_WANTRETURN) && w == VK_RETURN) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      // Text set by code: not a modification, selection at the start, no undo.
      EditState s = Get(h);
      s.sel_start = s.sel_end = 0;
      s.modified = false;
      s.can_undo = false;
      Put(h, s);
      const LRESULT r = DefWindowProcW(h, m, w, l);
      UpdateBar(h);
      Notify(h);
      return r;
    }
    case WM_CREATE:
    case WM_SIZE: UpdateBar(h); return 0;
    case WM_CHAR: {
      const DWORD style = Style(h);
      if (style & ES_READONLY) return 0;
      const auto ch = static_cast<char16_t>(w);
      if (ch == 8) {  // backspace
        EditState s = Get(h);
        // Without a selection, the character before the caret is selected first and then removed
        // like a selection. At the start nothing is selected and nothing happens.
        if (s.sel_start == s.sel_end && s.sel_start > 0) {
          --s.sel_start;
          Put(h, s);
        }
        ReplaceSelection(h, u"", true, true);
        return 0;
      }
      if (ch == u'\r') {
        // A line break is two characters, and UpdateBar counts lines by the second.
        if (style & ES_MULTILINE) ReplaceSelection(h, u"\r\n", true, true);
        return 0;
      }
      // Control codes, such as the 3 that Ctrl+C sends, must not get into the text.
      if (ch < 0x20 && ch != u'\t') return 0;
      if (ch == u'\t' && !(style & ES_MULTILINE)) return 0;
      if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return 0;
      ReplaceSelection(h, std::u16string(1, ch), true, true);
      return 0;
    }
    case WM_KEYDOWN:
      if (w == VK_DELETE && !(Style(h) & ES_READONLY)) {
        EditState s = Get(h);
        if (s.sel_start == s.sel_end) {
          ++s.sel_end;
          Put(h, s);
        }
        ReplaceSelection(h, u"", true, true);
      } else if (w == VK_HOME || w == VK_END) {
        EditState s = Get(h);
        s.sel_start = s.sel_end = (w == VK_HOME) ? 0 : static_cast<DWORD>(plat::WindowText(h).size());
        Put(h, s);
      } else if (w == VK_LEFT || w == VK_RIGHT) {
        EditState s = Get(h);
        const DWORD n = static_cast<DWORD>(plat::WindowText(h).size());
        // The caret moves from the selection's end, and the selection is given up: from 2 to 5,
        // Right goes to 6 if the text is that long.
        DWORD p = s.sel_end;
        if (w == VK_LEFT && p > 0) --p;
        if (w == VK_RIGHT && p < n) ++p;
        s.sel_start = s.sel_end = p;
        Put(h, s);
      }
      return 0;
    case EM_GETSEL: {
      const EditState s = Get(h);
      if (w) *reinterpret_cast<DWORD*>(w) = s.sel_start;
      if (l) *reinterpret_cast<DWORD*>(l) = s.sel_end;
      // The packed answer has 16 bits for each end, so greater positions read as 0xFFFF; the
      // pointers give them in full.
      return MAKELRESULT(std::min<DWORD>(s.sel_start, 0xFFFF), std::min<DWORD>(s.sel_end, 0xFFFF));
    }
    case EM_SETSEL: {
      EditState s = Get(h);
      const auto n = static_cast<LONG_PTR>(plat::WindowText(h).size());
      // Negative or too great positions mean the end of the text, so 0 and -1 select it all.
      auto clamp = [&](LONG_PTR v) { return static_cast<DWORD>((v < 0 || v > n) ? n : v); };
      const auto start = static_cast<LONG_PTR>(static_cast<INT_PTR>(w));
      if (start == -1) {
        s.sel_start = s.sel_end = clamp(s.sel_end);  // -1: no selection
      } else {
        s.sel_start = clamp(start);
        s.sel_end = clamp(l);
      }
      Put(h, s);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      const auto* p = reinterpret_cast<LPCWSTR>(l);
      ReplaceSelection(h, p ? std::u16string(plat::U16View(p)) : std::u16string(), false, w != 0);
      return 0;
    }
    case EM_GETMODIFY: return Get(h).modified ? TRUE : FALSE;
    case EM_SETMODIFY: {
      EditState s = Get(h);
      s.modified = w != 0;
      Put(h, s);
      return 0;
    }
    case EM_LIMITTEXT: {
      EditState s = Get(h);
      // 0 asks for the greatest limit. A text already longer is not cut; the limit acts on what is
      // put in later.
      s.limit = w ? static_cast<DWORD>(std::min<WPARAM>(w, 0x7FFFFFFE)) : 0x7FFFFFFE;
      Put(h, s);
      return 0;
    }
    case EM_GETLIMITTEXT: return Get(h).limit;
    case EM_SETREADONLY: {
      const LONG s = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, w ? (s | static_cast<LONG>(ES_READONLY)) : (s & ~static_cast<LONG>(ES_READONLY)));
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      EditState s = Get(h);
      s.password = static_cast<WCHAR>(w);
      Put(h, s);
      const LONG st = GetWindowLongW(h, GWL_STYLE);
      // The style bit follows the character, so both tell the same: 0 clears it.
      SetWindowLongW(h, GWL_STYLE, w ? (st | static_cast<LONG>(ES_PASSWORD)) : (st & ~static_cast<LONG>(ES_PASSWORD)));
      return 0;
    }
    case EM_GETPASSWORDCHAR: return Get(h).password;
    case EM_CANUNDO: return Get(h).can_undo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: {
      EditState s = Get(h);
      s.can_undo = false;
      s.undo_text.clear();
      Put(h, s);
      return 0;
    }
    case EM_UNDO:
    case WM_UNDO: {
      EditState s = Get(h);
      if (!s.can_undo) return FALSE;
      // Undo swaps the text with the one before the last change, so a second undo redoes.
      std::u16string now = plat::WindowText(h);
      std::u16string before = s.undo_text;
      s.undo_text = now;
      // The old selection is not kept with the undo text, so the caret goes to the end.
      s.sel_start = s.sel_end = static_cast<DWORD>(before.size());
      s.modified = true;
      Put(h, s);
      Store(h, before);
      Notify(h);
      return TRUE;
    }
    case EM_GETLINECOUNT: {
      const std::u16string t = plat::WindowText(h);
      if (!(Style(h) & ES_MULTILINE)) return 1;
      return 1 + static_cast<LRESULT>(std::count(t.begin(), t.end(), u'\n'));
    }
    case EM_SCROLLCARET: return TRUE;
    case WM_COPY:
    case WM_CUT: {
      const EditState s = Get(h);
      if (s.password) return 0;  // a password is never copied out
      const std::u16string t = plat::WindowText(h);
      const DWORD a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
      // A selection that reaches past the text copies nothing and leaves the clipboard text as it
      // was.
      if (a == b || b > t.size()) return 0;
      Clipboard() = t.substr(a, b - a);
      // In a read-only box a cut is just a copy.
      if (m == WM_CUT && !(Style(h) & ES_READONLY)) ReplaceSelection(h, u"", true, true);
      return 0;
    }
    case WM_PASTE:
      if (!(Style(h) & ES_READONLY)) {
        std::u16string c = Clipboard();
        // Keeps the digits of a mixed text: "12-34" goes in as "1234". ReplaceSelection then
        // applies case, line breaks and the limit.
        if (Style(h) & ES_NUMBER)
          c.erase(std::remove_if(c.begin(), c.end(), [](char16_t ch) { return ch < u'0' || ch > u'9'; }), c.end());
        ReplaceSelection(h, c, true, true);
      }
      return 0;
    case WM_CLEAR:
      if (!(Style(h) & ES_READONLY)) ReplaceSelection(h, u"", true, true);
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);  // the selection shows
      plat::NotifyParentCommand(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      plat::NotifyParentCommand(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != h) SetFocus(h);
      return 0;
    case WM_SETFONT:
      SetPropW(h, u"plat.font", reinterpret_cast<HANDLE>(w));
      // The height of a line sets how many fit on a page, so a new font needs the bar worked out
      // again.
      UpdateBar(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"plat.font"));
    case WM_PAINT: {
      const EditState st = Get(h);
      plat::ctl::PaintEdit(h, st.password, st.sel_start, st.sel_end);
      return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

// No window bytes are asked for, since the state lives in States under the window's handle.
void plat::ctl::RegisterEditClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = u"Edit";
  plat::RegisterSystemClass(wc);
}
