// CTime over the layer's clock and the machine's time-zone bias.
#include "afx/afxtime.h"

#include <cstdio>

#include "base/clock.h"

namespace {

// Converts between calendar dates and a signed count of seconds since midnight UTC on 1970-01-01,
// the value a CTime holds in t_. The constructors turn local fields or a FILETIME into that count.
// The getters, GetAsSystemTime and Format add the local offset and split the sum into a Civil on
// every call, while FormatGmt splits the count as it is. Nothing is cached, so reading several
// fields repeats the conversion.
struct Civil {
  int year, month, day, hour, minute, second, wday, yday;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end of a year and one formula
  // covers the month lengths; January 1970 becomes month 10 of 1969.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01: that date gives era
  // 4 and doe 135080, and 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

Civil ToCivil(std::int64_t t) {
  // Rounds down before 1970 so that secs stays in 0 to 86399: t = -1 gives day -1 and 23:59:59,
  // where plain division would give day 0 and a negative second.
  std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  const std::int64_t secs = t - days * 86400;
  Civil c{};
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  c.wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, the
  // final term keeps the result at 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2));
  c.yday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
  return c;
}

// The bias is UTC minus local time in minutes, hence the change of sign: 300 gives -18000 seconds.
// Local adds this offset and the constructor from fields subtracts it, so the two must agree.
std::int64_t LocalOffsetSeconds() { return -static_cast<std::int64_t>(plat::TimeZoneBiasMinutes()) * 60; }

Civil Local(std::int64_t t) { return ToCivil(t + LocalOffsetSeconds()); }

const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};

std::u16string Num(int v, int digits, bool strip) {
  char buf[16];
  // When stripping, the format reads the first v and the spare argument is ignored; otherwise
  // digits is the zero-padded width, so 5 with width 2 gives 05.
  std::snprintf(buf, sizeof buf, strip ? "%d" : "%0*d", strip ? v : digits, v);
  std::u16string r;
  for (const char* p = buf; *p; ++p) r += static_cast<char16_t>(*p);
  return r;
}

CString FormatCivil(const Civil& c, const char16_t* f) {
  std::u16string out;
  if (!f) return CString();
  while (*f) {
    if (*f != u'%') {
      out += *f++;
      continue;
    }
    ++f;
    bool strip = false;
    if (*f == u'#') {
      strip = true;
      ++f;
    }
    const char16_t k = *f;
    // A percent sign that ends the format, with or without #, is dropped.
    if (!k) break;
    ++f;
    const int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    switch (k) {
      case u'Y': out += Num(c.year, 4, strip); break;
      case u'y': out += Num(c.year % 100, 2, strip); break;
      case u'm': out += Num(c.month, 2, strip); break;
      case u'd': out += Num(c.day, 2, strip); break;
      case u'H': out += Num(c.hour, 2, strip); break;
      case u'I': out += Num(h12, 2, strip); break;
      case u'M': out += Num(c.minute, 2, strip); break;
      case u'S': out += Num(c.second, 2, strip); break;
      case u'j': out += Num(c.yday + 1, 3, strip); break;
      case u'w': out += Num(c.wday, 1, true); break;
      case u'p': out += c.hour < 12 ? u"AM" : u"PM"; break;
      case u'a': out += std::u16string(kDays[c.wday]).substr(0, 3); break;
      case u'A': out += kDays[c.wday]; break;
      case u'b': out += std::u16string(kMonths[c.month - 1]).substr(0, 3); break;
      case u'B': out += kMonths[c.month - 1]; break;
      case u'x':
        out += Num(c.month, 2, false) + u"/" + Num(c.day, 2, false) + u"/" + Num(c.year % 100, 2, false);
        break;
      case u'X': out += Num(c.hour, 2, false) + u":" + Num(c.minute, 2, false) + u":" + Num(c.second, 2, false); break;
      case u'c':
        out += Num(c.month, 2, false) + u"/" + Num(c.day, 2, false) + u"/" + Num(c.year % 100, 2, false) + u" " +
               Num(c.hour, 2, false) + u":" + Num(c.minute, 2, false) + u":" + Num(c.second, 2, false);
        break;
      case u'%': out += u'%'; break;
      default:
        out += u'%';
        out += k;
        break;
    }
  }
  return CString(std::move(out));
}

}  // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int) {
  // Days, hours, minutes and seconds beyond their usual range carry over: hour 24 is midnight of
  // the next day.
  t_ = DaysFromCivil(nYear, nMonth, nDay) * 86400 + nHour * 3600 + nMin * 60 + nSec - LocalOffsetSeconds();
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST) {}

CTime::CTime(const FILETIME& ft, int) {
  const std::int64_t v =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  t_ = (v - plat::kUnixEpochFileTime) / 10'000'000;
}

CTime CTime::GetCurrentTime() { return CTime((plat::NowFileTime() - plat::kUnixEpochFileTime) / 10'000'000); }

bool CTime::IsValidFILETIME(const FILETIME& ft) {
  const std::int64_t v =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  const std::int64_t t = (v - plat::kUnixEpochFileTime) / 10'000'000;
  // Accepts 1970-01-01 through the last second of 3000-12-31, in UTC. A value with its top bit set
  // turns negative in the cast and fails the first test.
  return v >= plat::kUnixEpochFileTime && t <= DaysFromCivil(3000, 12, 31) * 86400 + 86399;
}

int CTime::GetYear() const { return Local(t_).year; }
int CTime::GetMonth() const { return Local(t_).month; }
int CTime::GetDay() const { return Local(t_).day; }
int CTime::GetHour() const { return Local(t_).hour; }
int CTime::GetMinute() const { return Local(t_).minute; }
int CTime::GetSecond() const { return Local(t_).second; }
int CTime::GetDayOfWeek() const { return Local(t_).wday + 1; }

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  const Civil c = Local(t_);
  // st is left untouched when the year is outside what SYSTEMTIME can hold.
  if (c.year < 1601 || c.year > 30827) return false;
  st = SYSTEMTIME{};
  st.wYear = static_cast<WORD>(c.year);
  st.wMonth = static_cast<WORD>(c.month);
  st.wDayOfWeek = static_cast<WORD>(c.wday);
  st.wDay = static_cast<WORD>(c.day);
  st.wHour = static_cast<WORD>(c.hour);
  st.wMinute = static_cast<WORD>(c.minute);
  st.wSecond = static_cast<WORD>(c.second);
  return true;
}

CString CTime::Format(const char16_t* f) const { return FormatCivil(Local(t_), f); }
CString CTime::FormatGmt(const char16_t* f) const { return FormatCivil(ToCivil(t_), f); }
