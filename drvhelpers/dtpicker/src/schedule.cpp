/*
 * Turns a moment into what the scheduled-time dialog and its callers need: a picker format reduced
 * from the locale's own, the last day that may be chosen, and two texts. The functions keep no
 * state of their own and take the moment as an argument, so one SYSTEMTIME can feed both texts.
 * The stamp has a fixed layout, while the display text follows the user's locale and is added
 * behind whatever the caller's buffer already holds.
 */
#include "schedule.h"

#include <cstdio>

#include "win/winnls.h"

namespace dtpicker {

namespace {

bool Has(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

bool LeapByFour(int year) { return year % 4 == 0; }

int DaysInMonth(int year, int month) {
  switch (month) {
    case 2: return LeapByFour(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

}  // namespace

std::u16string PickerTimeFormat(std::u16string_view quoted_format, std::u16string_view separator) {
  // Text in single quotes is shown as written ("HH 'h' mm"): its letters are no fields.
  std::u16string locale_format;
  bool quoted = false;
  for (char16_t c : quoted_format) {
    if (c == u'\'') quoted = !quoted;
    else if (!quoted) locale_format += c;
  }
  std::u16string out;
  // The search is case-sensitive: "h" marks a twelve-hour clock and "H" a 24-hour one, and only
  // the first brings the " tt" marker.
  const bool twelve = Has(locale_format, u"h");
  if (twelve) out += Has(locale_format, u"hh") ? u"hh" : u"h";
  if (Has(locale_format, u"H")) out += Has(locale_format, u"HH") ? u"HH" : u"H";
  out += separator;
  if (Has(locale_format, u"m")) out += Has(locale_format, u"mm") ? u"mm" : u"m";
  if (twelve) out += u" tt";
  return out;
}

SYSTEMTIME LatestDay(const SYSTEMTIME& now, bool fax) {
  SYSTEMTIME last{};
  if (!fax) {
    last.wYear = 2037;
    last.wMonth = now.wMonth;
    // 2037 is no leap year, so 29 February would be no valid date there.
    last.wDay = now.wMonth == 2 && now.wDay == 29 ? 28 : now.wDay;
  } else {
    last.wYear = now.wMonth == 12 ? now.wYear + 1 : now.wYear;
    last.wMonth = now.wMonth == 12 ? 1 : now.wMonth + 1;
    // February's length follows the current year (the year it falls in).
    const int days = DaysInMonth(now.wYear, last.wMonth);
    last.wDay = static_cast<WORD>(now.wDay > days ? days : now.wDay);
  }
  return last;
}

std::u16string StampText(const SYSTEMTIME& t) {
  char text[32];
  // The remainders hold each number to its field width, so the result has 13 characters whatever
  // the SYSTEMTIME contains.
  std::snprintf(text, sizeof text, "%04u%02u%02u %02u%02u", t.wYear % 10000u, t.wMonth % 100u, t.wDay % 100u,
                t.wHour % 100u, t.wMinute % 100u);
  return Ascii(text);
}

std::u16string DisplayText(const SYSTEMTIME& t) {
  char16_t date[128] = {}, time[128] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, 128);
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, time, 128);
  return std::u16string(date) + u" " + time;
}

void AppendDisplay(char16_t* buffer, std::u16string_view text) {
  std::size_t used = 0;
  while (used < kDisplayChars && buffer[used]) ++used;
  if (used >= kDisplayChars) return;
  // One place is kept for the terminator: with 250 characters in use, 5 more fit. The check above
  // keeps this subtraction from wrapping.
  std::size_t n = std::min(text.size(), kDisplayChars - 1 - used);
  // Never keep the first half of a pair without its second.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  text.copy(buffer + used, n);
  buffer[used + n] = 0;
}

}  // namespace dtpicker
