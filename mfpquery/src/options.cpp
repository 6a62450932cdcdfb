/*
 * Turns print options into the texts and values a job or dialog uses, and back: schedule dates,
 * job times, decimal numbers and the image shift in millimetres or inches. The functions keep no
 * state between calls; a few read the system clock or the user's locale. ReadImageShift and
 * ImageShiftText share the 0.039 inch-per-millimetre factor and the 30 mm limit with the plain
 * converters, so these must change together.
 */
#include "mfpquery/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "win/sysinfoapi.h"
#include "win/winnls.h"

namespace mfpq {

// Digits are gathered from the whole text, so "12a3" gives "123", where LeadingDigits stops at
// "12".
std::u16string DigitsOnly(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c >= u'0' && c <= u'9') out.push_back(c);
  return out;
}

std::u16string LeadingDigits(std::u16string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= u'0' && text[n] <= u'9') ++n;
  return std::u16string(text.substr(0, n));
}

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[(month - 1) % 12];
}

}  // namespace

SYSTEMTIME ScheduleUpperBound(const SYSTEMTIME& now, int mode) {
  SYSTEMTIME upper = now;
  if (mode == 1) {
    if (upper.wMonth == 12) {
      upper.wMonth = 1;
      ++upper.wYear;
    } else {
      ++upper.wMonth;
    }
    // Each month has at least 28 days, so only later days can overshoot: 31 January 2023 becomes
    // 28 February 2023.
    if (upper.wDay >= 29) {
      const int last = DaysIn(upper.wMonth, upper.wYear);
      if (upper.wDay > last) upper.wDay = static_cast<WORD>(last);
    }
  } else {
    // Any other mode gives a fixed date, two days before signed 32-bit seconds run out on 19
    // January 2038. The time of day stays that of `now`.
    upper.wYear = 2038;
    upper.wMonth = 1;
    upper.wDay = 17;
  }
  upper.wDayOfWeek = 0;
  return upper;
}

std::string PickerTimeFormat(std::string_view user_format) {
  bool hours24 = false;
  for (std::size_t i = 0; i < user_format.size(); ++i) {
    if (user_format[i] == 'H') hours24 = true;
    if (user_format.substr(i, 2) == "mm") {
      // Cuts right after the minutes, which drops seconds: "HH:mm:ss" gives "HH:mm", and "h:mm:ss
      // tt" gives "h:mm tt".
      std::string out(user_format.substr(0, i + 2));
      if (!hours24) out += " tt";
      return out;
    }
  }
  return std::string(user_format);
}

bool ScheduleAccepted(const SYSTEMTIME& date, int hour, int minute, const SYSTEMTIME& now) {
  // Dates are packed as yyyymmdd so that one comparison orders them. On the same day hhmm decides,
  // and the current minute is still accepted.
  const long chosen_day = date.wYear * 10000L + date.wMonth * 100L + date.wDay;
  const long today = now.wYear * 10000L + now.wMonth * 100L + now.wDay;
  if (chosen_day != today) return chosen_day > today;
  return hour * 100 + minute >= now.wHour * 100 + now.wMinute;
}

std::string JobTimeText(int year, int month, int day, int hour, int minute, int second, int dst) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst;
  const long long seconds = static_cast<long long>(std::mktime(&t));
  char text[16] = {};
  // Only the low 32 bits are printed, as a signed number; the longest text, "T-2147483648", fits
  // the buffer.
  std::snprintf(text, sizeof text, "T%d", static_cast<int>(static_cast<unsigned int>(seconds & 0xFFFFFFFFLL)));
  return text;
}

int CurrentDstFlag() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts 100 ns ticks from 1601; the subtracted seconds move the start to 1970.
  const std::time_t now = static_cast<std::time_t>(ticks / 10000000ULL - 11644473600ULL);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_isdst;
}

std::string CurrentTimePjl() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return JobTimeText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, CurrentDstFlag());
}

char DecimalSeparator() {
  char text[8] = {};
  if (GetLocaleInfoA(GetUserDefaultLCID(), LOCALE_SDECIMAL, text, sizeof text) <= 0 || !text[0]) return '.';
  return text[0];
}

// `format` must take exactly one double. Each '.' in the result is replaced, including any that
// stands in the format itself.
std::string NumberText(double value, char separator, const char* format) {
  char text[64] = {};
  std::snprintf(text, sizeof text, format, value);
  for (char* c = text; *c; ++c)
    if (*c == '.') *c = separator;
  return text;
}

double ReadNumber(std::string_view text, char separator) {
  std::string t(text.substr(0, 64));
  for (char& c : t)
    if (c == separator) c = '.';
  return std::strtod(t.c_str(), nullptr);
}

std::string ShiftRangeText(int unit, char separator, std::string_view inch_unit_text) {
  std::string text = unit == 1 ? "( 0.0 - 1.19 in )" : "( 0.0 - 30.0 mm )";
  for (char& c : text) {
    if (c == '.') c = separator;
    if (unit == 1 && c == 'i' && inch_unit_text.size() > 0) c = inch_unit_text[0];
    else if (unit == 1 && c == 'n' && inch_unit_text.size() > 1) c = inch_unit_text[1];
  }
  return text;
}

// The top of the range maps to 1.19 rather than the computed 1.17. InchesToMm undoes it: 1.19 /
// 0.039 is about 30.5, which is capped at 30.
double MmToInches(double mm) { return mm == 30.0 ? 1.19 : mm * 0.039; }

double InchesToMm(double inches) {
  const double mm = inches / 0.039;
  return mm > 30.0 ? 30.0 : mm;
}

ImageShift ReadImageShift(std::string_view text) {
  ImageShift shift;
  const std::string t(text);
  char* end = nullptr;
  const double value = std::strtod(t.c_str(), &end);
  shift.unit = std::strstr(end, "in") ? 1 : 0;
  shift.value = value;
  if (shift.unit == 1) {
    // The fallback is the same shift in both units, as 13 mm * 0.039 is 0.507 in. The upper limit
    // leaves a little room for rounding.
    if (t.empty() || value < 0 || value > 1.1900001) shift.value = 0.507;
  } else if (t.empty() || value < 0 || value > 30.0) {
    shift.value = 13.0;
  }
  return shift;
}

std::string ImageShiftText(float value, int unit) {
  float mm = value;
  if (unit == 1) {
    mm = value / 0.039f;
    if (mm > 30.0f) mm = 30.0f;
  }
  // The second number is the shift in thousandths of a millimetre: 13 mm gives
  // "13.000mm,13000.000", and 1.19 in is capped to give "1.190in,30000.000".
  const float thousandths = mm * 1000.0f;
  char text[64] = {};
  std::snprintf(text, sizeof text, "%0.3f%s,%0.3f", static_cast<double>(value), unit == 1 ? "in" : "mm",
                static_cast<double>(thousandths));
  return text;
}

}  // namespace mfpq
