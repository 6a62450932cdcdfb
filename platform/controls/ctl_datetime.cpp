// The date-time picker: one value shown through a format of fields and literal text. A person
// chooses a field (click, Left, Right) and changes it (Up, Down, Home, End, digits, the
// up-down arrows); each field turns round on its own, the day is kept inside its month, the
// value inside the range, and every change is told to the parent. No calendar drops down.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ctl_internal.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"
#include "winsys/scrollbar.h"
#include "controls/classes.h"

namespace {

using plat::ctl::StyleOf;

enum class Kind { kLiteral, kDay, kWeekday, kMonth, kYear, kHour12, kHour24, kMinute, kSecond, kAmPm };

// One piece of the parsed format. PickerState::field and the list from SegmentEdges both use the
// segment's index, so the order of segments must match across them.
struct Segment {
  Kind kind = Kind::kLiteral;
  int letters = 0;         // how many picture letters (dd: 2)
  std::u16string literal;  // kLiteral
};

// The state of one picker, made in WM_NCCREATE and deleted in WM_NCDESTROY. The value stays in
// place while `none` is set, so checking the box again brings the old date back.
struct PickerState {
  std::vector<Segment> format;
  bool custom_format = false;
  SYSTEMTIME value{};
  bool none = false;  // DTS_SHOWNONE and unchecked
  // The bounds count only while their GDTR_ bit is set in range_flags; Clamp, InRange and
  // DTM_GETRANGE test the bit before they use them.
  SYSTEMTIME low{1601, 1, 1, 1, 0, 0, 0, 0};
  SYSTEMTIME high{9999, 12, 5, 31, 23, 59, 59, 999};
  DWORD range_flags = 0;
  // -1 when the format has no field a person can edit; Current then gives null and the keys do
  // nothing.
  int field = -1;        // the segment a person works on
  std::u16string typed;  // digits typed into it so far
};

PickerState* St(HWND h) { return reinterpret_cast<PickerState*>(plat::ctl::Slot(h, 0)); }

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, since it indexes the table; ValidTime therefore tests the month
// before it calls this.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}
// 0 = Sunday, as SYSTEMTIME's wDayOfWeek.
int Weekday(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as the end of the year before, so that a leap day falls after the
  // months it must not shift. 1 March 2024 gives 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7
  // is 5, a Friday.
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// The weekday and the milliseconds are not looked at, because Normal replaces both before a value
// is stored.
bool ValidTime(const SYSTEMTIME& s) {
  return s.wYear >= 1601 && s.wYear <= 9999 && s.wMonth >= 1 && s.wMonth <= 12 && s.wDay >= 1 &&
         s.wDay <= DaysIn(s.wYear, s.wMonth) && s.wHour < 24 && s.wMinute < 60 && s.wSecond < 60;
}

// Packs date and time into one number that sorts in time order. The factors 13 and 32 are above
// the greatest month and day, so no part runs into the next one. The result needs more than 32
// bits. Weekday and milliseconds are left out, so times that differ just in those compare equal.
long long Key(const SYSTEMTIME& s) {
  return ((((static_cast<long long>(s.wYear) * 13 + s.wMonth) * 32 + s.wDay) * 24 + s.wHour) * 60 + s.wMinute) * 60 +
         s.wSecond;
}

// Works out the weekday from the date, so a wrong wDayOfWeek from a caller does no harm. The date
// must be valid already, as the month indexes a table in Weekday.
SYSTEMTIME Normal(SYSTEMTIME s) {
  s.wDayOfWeek = static_cast<WORD>(Weekday(s.wYear, s.wMonth, s.wDay));
  s.wMilliseconds = 0;
  return s;
}

// The comparison takes date and time together, so a value beyond a bound takes the bound's time
// too: with a low of 10 May 12:00, 10 May 09:00 becomes 12:00. DTM_SETRANGE refuses a low above
// the high, so the two steps cannot undo each other.
SYSTEMTIME Clamp(const PickerState& st, SYSTEMTIME s) {
  if ((st.range_flags & GDTR_MIN) && Key(s) < Key(st.low)) s = st.low;
  if ((st.range_flags & GDTR_MAX) && Key(s) > Key(st.high)) s = st.high;
  return Normal(s);
}

bool InRange(const PickerState& st, const SYSTEMTIME& s) {
  return !((st.range_flags & GDTR_MIN) && Key(s) < Key(st.low)) &&
         !((st.range_flags & GDTR_MAX) && Key(s) > Key(st.high));
}

std::u16string LocaleText(LCTYPE type) {
  WCHAR buf[128] = {};
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 128);
  // The count from GetLocaleInfoW includes the closing null, hence n - 1. A failed call gives 0
  // and so an empty text.
  return n > 0 ? std::u16string(buf, static_cast<std::size_t>(n - 1)) : std::u16string();
}

// Picture letters, runs of literal characters and quoted text.
std::vector<Segment> ParseFormat(std::u16string_view f) {
  std::vector<Segment> out;
  // Adds to the literal segment at the end of the list or starts one, so neighbouring characters,
  // quoted or not, share a segment: h 'o''clock' becomes an hour field and the single literal "
  // o'clock".
  auto literal = [&](char16_t c) {
    if (out.empty() || out.back().kind != Kind::kLiteral) out.push_back(Segment{});
    out.back().literal.push_back(c);
  };
  for (std::size_t i = 0; i < f.size();) {
    const char16_t c = f[i];
    if (c == u'\'') {
      // Quoted text up to the next lone quote; '' inside or outside stands for a quote.
      ++i;
      if (i < f.size() && f[i] == u'\'') {
        literal(u'\'');
        ++i;
        continue;
      }
      // A quote that is not closed runs to the end of the format; the rest is then literal.
      while (i < f.size()) {
        if (f[i] == u'\'') {
          if (i + 1 < f.size() && f[i + 1] == u'\'') {
            literal(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(f[i++]);
      }
      continue;
    }
    // A run of the same letter makes one segment, and its length picks the form. Runs beyond the
    // longest known form are cut below, so ddddd reads as dddd.
    std::size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    Segment s;
    s.letters = static_cast<int>(n);
    switch (c) {
      case u'd':
        // One or two letters give the day's number, three or more the weekday's name.
        s.kind = n >= 3 ? Kind::kWeekday : Kind::kDay;
        s.letters = std::min<int>(s.letters, 4);
        break;
      case u'M':
        s.kind = Kind::kMonth;
        s.letters = std::min<int>(s.letters, 4);
        break;
      case u'y':
        s.kind = Kind::kYear;
        s.letters = std::min<int>(s.letters, 4);
        break;
      case u'h':
        s.kind = Kind::kHour12;
        s.letters = std::min<int>(s.letters, 2);
        break;
      case u'H':
        s.kind = Kind::kHour24;
        s.letters = std::min<int>(s.letters, 2);
        break;
      case u'm':
        s.kind = Kind::kMinute;
        s.letters = std::min<int>(s.letters, 2);
        break;
      case u's':
        s.kind = Kind::kSecond;
        s.letters = std::min<int>(s.letters, 2);
        break;
      case u't':
        s.kind = Kind::kAmPm;
        s.letters = std::min<int>(s.letters, 2);
        break;
      default:
        for (std::size_t k = 0; k < n; ++k) literal(c);
        i += n;
        // Goes on to the next run, past the push_back below; the characters are already in a
        // literal segment.
        continue;
    }
    out.push_back(s);
    i += n;
  }
  return out;
}

std::vector<Segment> DefaultFormat(HWND h) {
  const DWORD style = StyleOf(h);
  if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return ParseFormat(LocaleText(LOCALE_STIMEFORMAT));
  // The DTS_ format styles share bits: this one contains the bit of DTS_LONGDATEFORMAT. It must be
  // compared whole and before the long date, or a short date with century would come out as a long
  // date.
  if ((style & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT) {
    std::vector<Segment> f = ParseFormat(LocaleText(LOCALE_SSHORTDATE));
    for (Segment& s : f)
      if (s.kind == Kind::kYear) s.letters = 4;
    return f;
  }
  if (style & DTS_LONGDATEFORMAT) return ParseFormat(LocaleText(LOCALE_SLONGDATE));
  return ParseFormat(LocaleText(LOCALE_SSHORTDATE));
}

// The weekday follows from the date, so it is shown but cannot be chosen.
bool Editable(Kind k) { return k != Kind::kLiteral && k != Kind::kWeekday; }

// Pads with zeros on the left and does not cut: 7 in width 2 is "07", 12 in width 1 stays "12".
std::u16string Number(int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return std::u16string(s.begin(), s.end());
}

std::u16string SegmentText(const Segment& s, const SYSTEMTIME& t) {
  switch (s.kind) {
    case Kind::kLiteral: return s.literal;
    case Kind::kDay: return Number(t.wDay, s.letters);
    case Kind::kWeekday: {
      // Sunday's 0 becomes 6 and Monday's 1 becomes 0. The day-name constants follow one another,
      // so this is the distance from the first one.
      const int mon_first = (t.wDayOfWeek + 6) % 7;  // the locale lists Monday first
      return LocaleText((s.letters == 3 ? LOCALE_SABBREVDAYNAME1 : LOCALE_SDAYNAME1) + static_cast<LCTYPE>(mon_first));
    }
    case Kind::kMonth:
      if (s.letters >= 3)
        return LocaleText((s.letters == 3 ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1) +
                          static_cast<LCTYPE>(t.wMonth - 1));
      return Number(t.wMonth, s.letters);
    case Kind::kYear:
      // For 2024 one letter shows "4" and two show "24"; three or four show the whole year.
      if (s.letters == 1) return Number(t.wYear % 10, 1);
      if (s.letters == 2) return Number(t.wYear % 100, 2);
      return Number(t.wYear, 4);
    // Midnight and noon both show as 12, and 13 shows as 1.
    case Kind::kHour12: return Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, s.letters);
    case Kind::kHour24: return Number(t.wHour, s.letters);
    case Kind::kMinute: return Number(t.wMinute, s.letters);
    case Kind::kSecond: return Number(t.wSecond, s.letters);
    case Kind::kAmPm: {
      const std::u16string m = LocaleText(t.wHour < 12 ? LOCALE_S1159 : LOCALE_S2359);
      return s.letters == 1 ? m.substr(0, 1) : m;
    }
  }
  return {};
}

std::u16string Shown(const PickerState& st) {
  std::u16string out;
  for (const Segment& s : st.format) out += SegmentText(s, st.value);
  return out;
}

// --- A person's changes -------------------------------------------------------------------------

void Tell(HWND h) {
  PickerState* st = St(h);
  NMDATETIMECHANGE n{};
  // The value goes along in either case; the flag tells the parent whether it counts.
  n.dwFlags = st->none ? GDT_NONE : GDT_VALID;
  n.st = st->value;
  plat::NotifyParent(h, DTN_DATETIMECHANGE, &n.hdr);
}

// The value a person made: into the range, shown, and told when it changed.
void PersonSets(HWND h, SYSTEMTIME t) {
  PickerState* st = St(h);
  // A step or a typed month or year can leave a day the month lacks: 31 March stepped back a month
  // arrives as 31 February and becomes the 28th or 29th. This must come before Clamp, whose
  // weekday needs a real date.
  t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysIn(t.wYear, t.wMonth)));
  t = Clamp(*st, t);
  // A change made while the box is unchecked checks it again, and that is told even if the date
  // stays the same.
  const bool changed = Key(t) != Key(st->value) || st->none;
  st->value = t;
  st->none = false;
  InvalidateRect(h, nullptr, TRUE);
  // Telling comes last, with the new state stored, because the parent's handler may send messages
  // back to the picker or destroy it, which deletes st.
  if (changed) Tell(h);
}

// The remainder of a negative number is negative in C++, so n is added and the remainder taken
// again. Wrap(0, 1, 12): -1 % 12 is -1, plus 12 is 11, plus lo gives 12, so January steps back to
// December.
int Wrap(int v, int lo, int hi) {
  const int n = hi - lo + 1;
  return ((v - lo) % n + n) % n + lo;
}

// Field `kind` of `t` stepped by `delta`, turning round within the field.
SYSTEMTIME Stepped(SYSTEMTIME t, Kind kind, int delta) {
  switch (kind) {
    // Turns round within the present month and leaves month and year alone: 31 January plus one is
    // 1 January.
    case Kind::kDay: t.wDay = static_cast<WORD>(Wrap(t.wDay + delta, 1, DaysIn(t.wYear, t.wMonth))); break;
    case Kind::kMonth: t.wMonth = static_cast<WORD>(Wrap(t.wMonth + delta, 1, 12)); break;
    // The year stops at its ends instead of turning round; 9999 plus one stays 9999.
    case Kind::kYear: t.wYear = static_cast<WORD>(std::clamp(t.wYear + delta, 1601, 9999)); break;
    case Kind::kHour24: t.wHour = static_cast<WORD>(Wrap(t.wHour + delta, 0, 23)); break;
    // Keeps the half of the day and turns the hour within it: 23 plus one is 12 + Wrap(12, 0, 11)
    // = 12, from 11 PM to 12 PM.
    case Kind::kHour12: t.wHour = static_cast<WORD>((t.wHour / 12) * 12 + Wrap(t.wHour % 12 + delta, 0, 11)); break;
    case Kind::kMinute: t.wMinute = static_cast<WORD>(Wrap(t.wMinute + delta, 0, 59)); break;
    case Kind::kSecond: t.wSecond = static_cast<WORD>(Wrap(t.wSecond + delta, 0, 59)); break;
    // There are just two halves, so a step of whatever size or direction swaps them: 9 becomes 21
    // and 21 becomes 9.
    case Kind::kAmPm: t.wHour = static_cast<WORD>((t.wHour + 12) % 24); break;
    default: break;
  }
  return t;
}

int FirstField(const PickerState& st) {
  for (int i = 0; i < static_cast<int>(st.format.size()); ++i)
    if (Editable(st.format[static_cast<std::size_t>(i)].kind)) return i;
  return -1;
}

void Choose(HWND h, int f) {
  PickerState* st = St(h);
  // Choosing the present field again keeps the digits typed so far. Another field drops them, or
  // they would join the next digit there.
  if (f == st->field) return;
  st->field = f;
  st->typed.clear();
  InvalidateRect(h, nullptr, FALSE);
}

// Passes over literals and weekdays. At either end nothing is found and the present field stays.
void MoveField(HWND h, int dir) {
  PickerState* st = St(h);
  const int n = static_cast<int>(st->format.size());
  for (int i = st->field + dir; i >= 0 && i < n; i += dir)
    if (Editable(st->format[static_cast<std::size_t>(i)].kind)) return Choose(h, i);
}

// The pointer leads into st.format, so it must not be used after the format is replaced.
const Segment* Current(const PickerState& st) {
  return st.field >= 0 && st.field < static_cast<int>(st.format.size()) ? &st.format[static_cast<std::size_t>(st.field)]
                                                                        : nullptr;
}

void Step(HWND h, int delta) {
  PickerState* st = St(h);
  const Segment* s = Current(*st);
  if (!s) return;
  // A digit typed after a step starts a new number.
  st->typed.clear();
  PersonSets(h, Stepped(st->value, s->kind, delta));
}

// Home and End: the field's least and greatest values.
void Extreme(HWND h, bool greatest) {
  PickerState* st = St(h);
  const Segment* s = Current(*st);
  if (!s) return;
  SYSTEMTIME t = st->value;
  switch (s->kind) {
    case Kind::kDay: t.wDay = static_cast<WORD>(greatest ? DaysIn(t.wYear, t.wMonth) : 1); break;
    case Kind::kMonth: t.wMonth = static_cast<WORD>(greatest ? 12 : 1); break;
    case Kind::kHour24: t.wHour = static_cast<WORD>(greatest ? 23 : 0); break;
    // Stays within the half of the day: from 15, Home gives 12 and End gives 23.
    case Kind::kHour12: t.wHour = static_cast<WORD>((t.wHour / 12) * 12 + (greatest ? 11 : 0)); break;
    case Kind::kMinute: t.wMinute = static_cast<WORD>(greatest ? 59 : 0); break;
    case Kind::kSecond: t.wSecond = static_cast<WORD>(greatest ? 59 : 0); break;
    // Year and AM/PM have no case here, so Home and End leave them as they are.
    default: return;
  }
  st->typed.clear();
  PersonSets(h, t);
}

// A digit typed into the field: it joins the digits before it while the number still fits
// the field, else it starts anew. A year takes effect with its last digit.
void Digit(HWND h, char16_t c) {
  PickerState* st = St(h);
  const Segment* s = Current(*st);
  if (!s || s->kind == Kind::kAmPm) return;
  const Kind kind = s->kind;
  SYSTEMTIME t = st->value;
  // Minutes and seconds use these starting values; the switch sets the limits of the other fields.
  int high = 59, digits = 2;
  switch (kind) {
    case Kind::kDay: high = DaysIn(t.wYear, t.wMonth); break;
    case Kind::kMonth: high = 12; break;
    case Kind::kHour24: high = 23; break;
    case Kind::kHour12: high = 12; break;
    case Kind::kYear:
      high = 9999;
      digits = s->letters <= 2 ? 2 : 4;
      break;
    default: break;
  }
  std::u16string typed = st->typed + c;
  int v = std::stoi(plat::ToUtf8(typed));
  // In the month field 1 and then 2 make 12, but 1 and then 3 make 13, which is too great, so the
  // 3 starts a new number. A year is not tested here, since its digits are gathered until the
  // number is full.
  if (kind != Kind::kYear && (v > high || static_cast<int>(typed.size()) > digits)) {
    typed = std::u16string(1, c);
    v = c - u'0';
  }
  // A full field forgets its digits, so the next one starts afresh. A single digit is kept, even
  // when it has taken effect already.
  st->typed = static_cast<int>(typed.size()) >= digits ? std::u16string() : typed;
  switch (kind) {
    case Kind::kDay:
      // A leading 0 changes nothing yet but stays in `typed`, so 0 and then 7 gives the 7th.
      if (v < 1) return;
      t.wDay = static_cast<WORD>(v);
      break;
    case Kind::kMonth:
      if (v < 1) return;
      t.wMonth = static_cast<WORD>(v);
      break;
    case Kind::kHour24: t.wHour = static_cast<WORD>(v); break;
    case Kind::kHour12:
      if (v < 1) return;
      // 12 counts as hour 0 of its half: in the afternoon 12 gives 12 and 5 gives 17.
      t.wHour = static_cast<WORD>((t.wHour / 12) * 12 + v % 12);
      break;
    case Kind::kMinute: t.wMinute = static_cast<WORD>(v); break;
    case Kind::kSecond: t.wSecond = static_cast<WORD>(v); break;
    case Kind::kYear:
      // A part of a year is held back in `typed`; the value and the parent do not see it.
      if (static_cast<int>(typed.size()) < digits) {
        InvalidateRect(h, nullptr, FALSE);
        return;
      }
      // Two digits below 50 fall in the 2000s, the others in the 1900s: 49 is 2049, 50 is 1950.
      v = digits == 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
      if (v < 1601) return;
      t.wYear = static_cast<WORD>(v);
      break;
    default: return;
  }
  PersonSets(h, t);
}

void OnChar(HWND h, WCHAR c) {
  PickerState* st = St(h);
  if (c >= u'0' && c <= u'9') return Digit(h, c);
  const Segment* s = Current(*st);
  if (!s || s->kind != Kind::kAmPm) return;
  const std::u16string am = LocaleText(LOCALE_S1159), pm = LocaleText(LOCALE_S2359);
  const char16_t lc = plat::ToLower(std::u16string(1, c))[0];
  SYSTEMTIME t = st->value;
  // Compares with the first letter of the locale's own markers. Where both markers begin alike,
  // the tests on the hour make the key swap the halves.
  if (!am.empty() && lc == plat::ToLower(am.substr(0, 1))[0] && t.wHour >= 12)
    t.wHour = static_cast<WORD>(t.wHour - 12);
  else if (!pm.empty() && lc == plat::ToLower(pm.substr(0, 1))[0] && t.wHour < 12)
    t.wHour = static_cast<WORD>(t.wHour + 12);
  else return;
  PersonSets(h, t);
}

// --- Geometry and painting ----------------------------------------------------------------------

constexpr int kButtonWidth = 16;
constexpr int kMargin = 2;

using plat::ctl::WithFont;

// With a check box the text starts after the margin, the 13 pixel box and a gap of 4, at 19.
// OnClick takes a press left of this as one on the box.
int TextLeft(HWND h) { return kMargin + ((StyleOf(h) & DTS_SHOWNONE) ? 13 + 4 : 0); }

RECT ButtonRect(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return RECT{c.right - kButtonWidth, c.top, c.right, c.bottom};
}

// Each segment's left and right edge.
std::vector<std::pair<int, int>> SegmentEdges(HWND h) {
  // Measures with the control's own font and gives one pair for each segment, also for an empty
  // text, whose edges coincide. The widths depend on the value shown, so they are worked out anew
  // for each paint and click.
  const PickerState& st = *St(h);
  return WithFont(h, [&](HDC dc) {
    std::vector<std::pair<int, int>> out;
    int x = TextLeft(h);
    for (const Segment& s : st.format) {
      const std::u16string t = SegmentText(s, st.value);
      SIZE sz{};
      if (!t.empty()) GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
      out.emplace_back(x, x + sz.cx);
      x += sz.cx;
    }
    return out;
  });
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  const PickerState st = *St(h);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  RECT c;
  GetClientRect(h, &c);
  // Covers the whole client area, which WM_ERASEBKGND leaves untouched.
  FillRect(dc, &c, plat::ctl::ControlBrush(h, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC));
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  if (StyleOf(h) & DTS_SHOWNONE) {
    RECT box{kMargin, (c.bottom - 13) / 2, kMargin + 13, (c.bottom - 13) / 2 + 13};
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (st.none ? 0u : DFCS_CHECKED) | (enabled ? 0u : DFCS_INACTIVE));
  }
  const bool grey = !enabled || st.none;
  const bool focused = GetFocus() == h;
  const std::vector<std::pair<int, int>> edges = SegmentEdges(h);
  for (std::size_t i = 0; i < st.format.size(); ++i) {
    const std::u16string t = SegmentText(st.format[i], st.value);
    RECT r{edges[i].first, c.top, edges[i].second, c.bottom};
    COLORREF ink = GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // The chosen field is marked just while the picker has the focus and its value counts.
    if (focused && !grey && static_cast<int>(i) == st.field) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    SetTextColor(dc, ink);
    // DT_NOPREFIX keeps an ampersand in a literal as it is.
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  RECT b = ButtonRect(h);
  if (StyleOf(h) & DTS_UPDOWN) {
    // OnClick splits the button at the same middle; the two must agree.
    RECT up{b.left, b.top, b.right, (b.top + b.bottom) / 2}, down{b.left, up.bottom, b.right, b.bottom};
    plat::scroll::PaintArrow(dc, up, true, false, enabled);
    plat::scroll::PaintArrow(dc, down, true, true, enabled);
  } else {
    plat::ctl::PaintDropButton(dc, b, enabled);
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

void OnClick(HWND h, POINT p) {
  if (GetFocus() != h) SetFocus(h);
  // Read after SetFocus, because the parent is told of the focus and its handler may destroy the
  // picker; the slot is then null.
  PickerState* st = St(h);
  if (!st) return;
  const RECT b = ButtonRect(h);
  if (PtInRect(&b, p)) {
    if (StyleOf(h) & DTS_UPDOWN) {
      // The arrows need a field to work on. If the format has none, FirstField gives -1 and Step
      // does nothing.
      if (Current(*st) == nullptr) Choose(h, FirstField(*st));
      Step(h, p.y < (b.top + b.bottom) / 2 ? 1 : -1);
    }
    return;
  }
  // A press on the box flips `none` and tells the parent, and the date itself is kept.
  if ((StyleOf(h) & DTS_SHOWNONE) && p.x < TextLeft(h)) {
    st->none = !st->none;
    InvalidateRect(h, nullptr, TRUE);
    Tell(h);
    return;
  }
  const std::vector<std::pair<int, int>> edges = SegmentEdges(h);
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (p.x >= edges[i].first && p.x < edges[i].second && Editable(st->format[i].kind)) Choose(h, static_cast<int>(i));
}

LRESULT CALLBACK PickerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* st = new PickerState;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    st->value = Normal(now);
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(st));
    return DefWindowProcW(h, m, w, l);
  }
  PickerState* st = St(h);
  // Without state, as after WM_NCDESTROY has cleared the slot, the default handling takes the
  // message.
  if (!st) return DefWindowProcW(h, m, w, l);
  switch (m) {
    case WM_NCDESTROY:
      plat::ctl::SetSlot(h, 0, 0);
      delete st;
      // This case takes WM_NCDESTROY before FontMessage could see it, so the font property is
      // removed here.
      RemovePropW(h, u"plat.font");
      return 0;
    case WM_CREATE:
      st->format = DefaultFormat(h);
      st->field = FirstField(*st);
      return 0;
    case WM_STYLECHANGED:
      // A format set by DTM_SETFORMATW outlives a change of style.
      if (!st->custom_format) st->format = DefaultFormat(h);
      st->field = FirstField(*st);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case DTM_GETSYSTEMTIME: {
      auto* out = reinterpret_cast<SYSTEMTIME*>(l);
      if (!out) return GDT_ERROR;
      // The caller's buffer is left as it was when there is no date.
      if (st->none) return GDT_NONE;
      *out = st->value;
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      if (w == GDT_NONE) {
        if (!(StyleOf(h) & DTS_SHOWNONE)) return FALSE;
        st->none = true;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      const auto* in = reinterpret_cast<const SYSTEMTIME*>(l);
      // Code's value is refused when out of range, not moved into it as a person's is, and the
      // parent is not told.
      if (w != GDT_VALID || !in || !ValidTime(*in) || !InRange(*st, *in)) return FALSE;
      st->value = Normal(*in);
      st->none = false;
      st->typed.clear();
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case DTM_GETRANGE: {
      auto* out = reinterpret_cast<SYSTEMTIME*>(l);
      if (out) {
        out[0] = (st->range_flags & GDTR_MIN) ? st->low : SYSTEMTIME{};
        out[1] = (st->range_flags & GDTR_MAX) ? st->high : SYSTEMTIME{};
      }
      return st->range_flags;
    }
    case DTM_SETRANGE: {
      const auto* in = reinterpret_cast<const SYSTEMTIME*>(l);
      const DWORD flags = static_cast<DWORD>(w) & (GDTR_MIN | GDTR_MAX);
      // No flags at all lifts both bounds, and then the pointer may be null. The tests come before
      // the first store, so a refused call leaves the old range whole.
      if (flags && !in) return FALSE;
      if ((flags & GDTR_MIN) && !ValidTime(in[0])) return FALSE;
      if ((flags & GDTR_MAX) && !ValidTime(in[1])) return FALSE;
      if (flags == (GDTR_MIN | GDTR_MAX) && Key(in[0]) > Key(in[1])) return FALSE;
      st->range_flags = flags;
      if (flags & GDTR_MIN) st->low = Normal(in[0]);
      if (flags & GDTR_MAX) st->high = Normal(in[1]);
      // The value moves into the new range without a word to the parent.
      st->value = Clamp(*st, st->value);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case DTM_SETFORMATW: {
      const auto* f = reinterpret_cast<const WCHAR*>(l);
      // A null format goes back to the one the style asks for.
      st->custom_format = f != nullptr;
      st->format = f ? ParseFormat(plat::U16View(f)) : DefaultFormat(h);
      // The field is an index into the format just replaced, so it must be found again.
      st->field = FirstField(*st);
      st->typed.clear();
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case DTM_GETMONTHCAL: return 0;
    case DTM_SETMCCOLOR: return static_cast<LRESULT>(-1);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Shown(*st).size());
    case WM_GETTEXT: return plat::ctl::CopyText(Shown(*st), w, l);
    case WM_SETTEXT: return FALSE;  // the text is the value's
    case WM_KEYDOWN:
      switch (w) {
        case VK_LEFT: MoveField(h, -1); break;
        case VK_RIGHT: MoveField(h, 1); break;
        case VK_UP: Step(h, 1); break;
        case VK_DOWN: Step(h, -1); break;
        case VK_PRIOR: Step(h, 5); break;
        case VK_NEXT: Step(h, -5); break;
        case VK_HOME: Extreme(h, false); break;
        case VK_END: Extreme(h, true); break;
        default: break;
      }
      return 0;
    case WM_CHAR: OnChar(h, static_cast<WCHAR>(w)); return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; treating it alike
    // lets each press on an arrow count.
    case WM_LBUTTONDBLCLK: OnClick(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Digits typed before the focus moved do not join those typed after it.
      st->typed.clear();
      InvalidateRect(h, nullptr, FALSE);
      {
        NMHDR n{};
        plat::NotifyParent(h, m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &n);
      }
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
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

void plat::ctl::RegisterDateTimeClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The button hangs on the right edge and the text is centred in the height, so a new size needs
  // a full repaint.
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PickerProc;
  // Room for the slot that holds the PickerState pointer.
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = DATETIMEPICK_CLASSW;
  plat::RegisterSystemClass(wc);
}
