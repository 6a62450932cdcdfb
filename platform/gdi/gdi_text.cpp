// Formatted text: DrawTextW (lines, word breaks, tabs, "&" prefixes, alignment, ellipsis,
// measuring) and tabbed extents.
#include <algorithm>

#include "gdi_internal.h"

namespace plat::gdi {
namespace {

// Lays out and draws text in a rectangle, and measures text that contains tabs. DrawTextW splits
// its input into paragraphs, StripPrefix turns each into a Line with its underline mark, Wrap may
// break that into several, and the finished lines are then either measured or drawn. Measure
// supplies the widths for wrapping, ellipsis, alignment and drawing alike, so these steps agree on
// where each character sits. GetTabbedTextExtentW stands apart and does its own tab arithmetic.
// Both entry points hold the lock while they use the device context.
struct Line {
  std::u16string text;
  int prefix = -1;  // index of the underlined character, -1 none
};

struct Measure {
  DC& dc;
  int tab = 0;  // tab stop spacing in pixels; 0: tabs are not expanded
  // Returns the total width and, if asked, fills xs with the left edge of each character plus one
  // last entry for the end. xs therefore has size() + 1 entries, and character i spans xs[i] to
  // xs[i + 1].
  int Width(std::u16string_view s, std::vector<int>* xs = nullptr) const {
    std::vector<int> adv;
    Advances(dc, s, &adv);
    int x = 0;
    if (xs) xs->clear();
    for (size_t i = 0; i < s.size(); ++i) {
      if (xs) xs->push_back(x);
      if (s[i] == u'\t') {
        // A tab moves to the next stop strictly after x: with stops every 56 pixels, 60 goes to
        // 112, and so does 56 itself.
        if (tab > 0) x = (x / tab + 1) * tab;
      } else {
        x += adv[i];
      }
    }
    if (xs) xs->push_back(x);
    return x;
  }
};

// "&x" underlines x, "&&" is one "&".
Line StripPrefix(std::u16string_view s, bool keep) {
  Line l;
  if (keep) {
    l.text = s;
    return l;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
      // The index refers to the text without its markers: "a&bc" becomes "abc" with prefix 1. With
      // several markers the last one wins.
      if (s[i] != u'&') l.prefix = static_cast<int>(l.text.size());
    } else if (s[i] == u'&') {
      // A single "&" at the very end has nothing to underline and is dropped.
      continue;
    }
    l.text += s[i];
  }
  return l;
}

// Greedy word wrap of one paragraph.
void Wrap(const Line& para, int width, bool break_words, const Measure& m, std::vector<Line>* out) {
  const std::u16string& t = para.text;
  size_t start = 0;
  // An empty paragraph still yields a line, so blank lines keep their height.
  if (t.empty()) {
    out->push_back(para);
    return;
  }
  while (start < t.size()) {
    // best is the end of the last word accepted for this line. With 10 pixels per character and a
    // width of 50, "aa bb cc" accepts ends 2 and 5, then stops at 8 (80 pixels), giving "aa bb"
    // and a next start of 6.
    size_t end = start, best = std::u16string::npos;
    while (end < t.size()) {
      size_t next = end;
      while (next < t.size() && t[next] == u' ') ++next;  // spaces before the word
      size_t word_end = next;
      while (word_end < t.size() && t[word_end] != u' ') ++word_end;
      if (m.Width(std::u16string_view(t).substr(start, word_end - start)) > width && best != std::u16string::npos)
        break;
      best = word_end;
      end = word_end;
      if (m.Width(std::u16string_view(t).substr(start, word_end - start)) > width) break;  // a lone long word
    }
    if (best == std::u16string::npos) best = t.size();
    size_t cut = best;
    if (break_words && m.Width(std::u16string_view(t).substr(start, cut - start)) > width) {
      // At least one character is taken even if it is too wide; otherwise start would not advance
      // and the loop would not end.
      cut = start + 1;
      while (cut < best && m.Width(std::u16string_view(t).substr(start, cut + 1 - start)) <= width) ++cut;
    }
    Line l;
    l.text = t.substr(start, cut - start);
    while (!l.text.empty() && l.text.back() == u' ') l.text.pop_back();
    // The mark goes to the piece that contains it, rebased to that piece's start.
    if (para.prefix >= static_cast<int>(start) && para.prefix < static_cast<int>(cut))
      l.prefix = para.prefix - static_cast<int>(start);
    out->push_back(l);
    start = cut;
    while (start < t.size() && t[start] == u' ') ++start;
  }
}

}  // namespace
}  // namespace plat::gdi

using namespace plat::gdi;

int DrawTextW(HDC hdc, LPCWSTR s, int count, LPRECT rc, UINT fmt) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  // A null string is accepted only together with a count of 0.
  if (!rc || (!s && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view text = !s          ? std::u16string_view()
                             : count < 0 ? std::u16string_view(s)
                                         : std::u16string_view(s, static_cast<size_t>(count));
  TEXTMETRICW tm;
  if (!FontMetrics(*dc, &tm)) return 0;
  int tab_chars = 8;
  if (fmt & DT_TABSTOP) {
    tab_chars = static_cast<int>((fmt >> 8) & 0xFF);
    // The tab size shares these bits with other flags, so they are cleared before any of those are
    // tested: a size of 4 is 0x400, which would otherwise read as DT_CALCRECT.
    fmt &= ~0xFF00u;
  }
  Measure m{*dc, (fmt & DT_EXPANDTABS) ? std::max(1, tab_chars) * tm.tmAveCharWidth : 0};
  const int line_h = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const int width = rc->right - rc->left;
  const bool single = fmt & DT_SINGLELINE;

  std::vector<std::u16string> paras;
  if (single) {
    paras.emplace_back(text);
  } else {
    size_t start = 0;
    // Runs one step past the end so that the last paragraph is closed too. "\r\n" counts as one
    // break, while a lone "\r" or "\n" is a break of its own.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
        paras.emplace_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
    // A final break does not open another line: "a\n" is split into "a" and "", and the "" is
    // removed.
    if (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) paras.pop_back();
  }
  if (text.empty()) paras.clear();
  std::vector<Line> lines;
  for (auto& p : paras) {
    Line para = StripPrefix(p, fmt & DT_NOPREFIX);
    if ((fmt & DT_WORDBREAK) && !single) {
      Wrap(para, width, fmt & DT_EDITCONTROL, m, &lines);
    } else {
      lines.push_back(para);
    }
  }
  if (fmt & DT_END_ELLIPSIS) {
    for (auto& ln : lines) {
      if (m.Width(ln.text) <= width) continue;
      // Characters are removed until the rest fits together with the dots; if even the dots are
      // too wide, they remain alone. A mark on a removed character is dropped.
      std::u16string t = ln.text;
      while (!t.empty() && m.Width(t + u"...") > width) t.pop_back();
      ln.text = t + u"...";
      if (ln.prefix >= static_cast<int>(t.size())) ln.prefix = -1;
    }
  }
  int widest = 0;
  for (auto& ln : lines) widest = std::max(widest, m.Width(ln.text));
  const int total = static_cast<int>(lines.size()) * line_h;
  // Measuring changes only the right and bottom edges and returns before anything is drawn.
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + widest;
    rc->bottom = rc->top + total;
    return total;
  }
  int y = rc->top;
  if (single && (fmt & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - line_h) / 2;
  // Comes after the centring, so DT_BOTTOM wins if both flags are set.
  if (single && (fmt & DT_BOTTOM)) y = rc->bottom - line_h;
  const RECT* clip = (fmt & DT_NOCLIP) ? nullptr : rc;
  // The x and y below are the top left of each line, so the caller's alignment is set aside here
  // and put back after the loop; a return added in between would leave it changed.
  const UINT align = dc->s.align;
  dc->s.align = TA_LEFT | TA_TOP;
  for (auto& ln : lines) {
    std::vector<int> xs;
    const int lw = m.Width(ln.text, &xs);
    int x = rc->left;
    if (fmt & DT_CENTER) x = rc->left + (width - lw) / 2;
    if (fmt & DT_RIGHT) x = rc->right - lw;
    if (!(fmt & DT_PREFIXONLY)) {
      size_t seg = 0;
      for (size_t i = 0; i <= ln.text.size(); ++i) {
        // Tabs are not drawn; they end a run, and the next run starts at its measured position.
        // "a\tb" draws "a" at xs[0] and "b" at xs[2].
        if (i == ln.text.size() || ln.text[i] == u'\t') {
          if (i > seg)
            DrawTextRun(*dc, x + xs[seg], y, std::u16string_view(ln.text).substr(seg, i - seg), nullptr, clip, nullptr,
                        false);
          seg = i + 1;
        }
      }
    }
    if (ln.prefix >= 0 && !(fmt & DT_HIDEPREFIX)) {
      const POINT a = dc->ToDevice(x + xs[static_cast<size_t>(ln.prefix)], y + tm.tmAscent + 1);
      const POINT z = dc->ToDevice(x + xs[static_cast<size_t>(ln.prefix) + 1], y + tm.tmAscent + 2);
      RECT r{a.x, a.y, z.x, z.y};
      // The underline is filled in device coordinates, so the clip rectangle is converted and
      // intersected by hand.
      if (clip) {
        const POINT ca = dc->ToDevice(clip->left, clip->top), cz = dc->ToDevice(clip->right, clip->bottom);
        r = {std::max(r.left, ca.x), std::max(r.top, ca.y), std::min(r.right, cz.x), std::min(r.bottom, cz.y)};
      }
      FillDeviceRect(*dc, r, dc->s.text);
    }
    y += line_h;
  }
  dc->s.align = align;
  return y - rc->top;
}

DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR s, int count, int ntabs, const INT* tabs) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (count < 0 || (!s && count > 0) || (ntabs > 0 && !tabs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TEXTMETRICW tm;
  std::vector<int> adv;
  const std::u16string_view text = s ? std::u16string_view(s, static_cast<size_t>(count)) : std::u16string_view();
  if (!FontMetrics(*dc, &tm) || !Advances(*dc, text, &adv)) return 0;
  // No stops means one every 8 average widths, a single value is a spacing, and a longer list
  // holds positions, marked here by 0. The search below takes the first listed stop beyond x, so
  // the list has to be ascending.
  const int every = ntabs == 0 ? 8 * tm.tmAveCharWidth : (ntabs == 1 ? std::max(1, tabs[0]) : 0);
  int x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\t') {
      x += adv[i];
    } else if (every > 0) {
      x = (x / every + 1) * every;
    } else {
      // The next listed stop after x; past the last one a tab counts as a space.
      const int* next = std::find_if(tabs, tabs + ntabs, [&](int t) { return t > x; });
      if (next != tabs + ntabs) {
        x = *next;
      } else {
        std::vector<int> space;
        Advances(*dc, u" ", &space);
        x += space[0];
      }
    }
  }
  // The width is in the low word and the height in the high word.
  return static_cast<DWORD>(MAKELONG(x, tm.tmHeight));
}
