// Local time by the machine's bias, and time conversions (the clock itself: fixed_clock.cpp).
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/testing/clock.h"
#include "base/clock.h"
#include "base/machine.h"
#include "plat/unicode.h"
#include "win/sysinfoapi.h"

namespace plat {
namespace {

// Times are counted in FILETIME ticks of 100 ns since 1601, so a millisecond is 10,000 of them and
// a day 86,400 times 10,000,000.
constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::int64_t kTicksPerDay = 864'000'000'000;

// Days since 1601-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  // January and February are counted as the end of the year before, so the leap day falls on the
  // last day of the shifted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the shifted year. (153 * n + 2) / 5 is the number of days before month n counted from
  // March: 0 for March, 31 for April, 306 for January.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days. For 1601-01-01 the shifted year is 1600: 4 * 146097 + 306
  // - 719468 is -134774, which the next line brings to 0.
  const std::int64_t days_since_1970 = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  return days_since_1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

// The inverse of DaysFromCivil, through the same March-based year. Day 0 gives doe 306, yoe 0 and
// mp 10, which is January 1st, and the year goes up from 1600 to 1601.
void CivilFromDays(std::int64_t days1601, int* y, unsigned* m, unsigned* d) {
  const std::int64_t z = days1601 - 134774 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that the division by 365 gives whole years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2));
}

// Checks every field but wDayOfWeek, which is ignored, and leaves the output alone on failure. The
// upper year bound keeps the tick count within a signed 64-bit integer.
bool ToFileTime(const SYSTEMTIME& t, std::int64_t* out) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wHour > 23 ||
      t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999)
    return false;
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  if (t.wDay > kDays[t.wMonth - 1] + (t.wMonth == 2 && leap ? 1u : 0u)) return false;
  const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  *out = days * kTicksPerDay + ((static_cast<std::int64_t>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 10'000'000 +
         static_cast<std::int64_t>(t.wMilliseconds) * kTicksPerMs;
  return true;
}

bool FromFileTime(std::int64_t ft, SYSTEMTIME* t) {
  // A FILETIME with its top bit set comes out of Get as negative and is refused here.
  if (ft < 0) return false;
  const std::int64_t days = ft / kTicksPerDay;
  std::int64_t rest = ft % kTicksPerDay;
  int y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  if (y > 30827) return false;
  t->wYear = static_cast<WORD>(y);
  t->wMonth = static_cast<WORD>(m);
  t->wDay = static_cast<WORD>(d);
  t->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Milliseconds are taken while `rest` still holds ticks; after the division below it holds
  // seconds. Ticks short of a millisecond are dropped.
  t->wMilliseconds = static_cast<WORD>((rest / kTicksPerMs) % 1000);
  rest /= 10'000'000;
  t->wSecond = static_cast<WORD>(rest % 60);
  t->wMinute = static_cast<WORD>((rest / 60) % 60);
  t->wHour = static_cast<WORD>(rest / 3600);
  return true;
}

std::int64_t Get(const FILETIME* f) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(f->dwHighDateTime) << 32) | f->dwLowDateTime);
}
void Put(std::int64_t v, FILETIME* f) {
  f->dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
  f->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(v) >> 32);
}

}  // namespace

void SetFixedClock(const SYSTEMTIME& utc, std::uint64_t tick_ms) {
  std::int64_t ft = 0;
  // An invalid date leaves the clock as it was.
  if (!ToFileTime(utc, &ft)) return;
  SetFixedClock(ft, tick_ms);
}

// Minutes to add to local time to reach UTC, so a zone one hour ahead of UTC has -60. Text after
// the number is ignored; text with no number gives 0.
LONG TimeZoneBiasMinutes() {
  const std::string v = ToUtf8(MachineSetting("TimeZoneBias", u"0"));
  char* end = nullptr;
  const long b = std::strtol(v.c_str(), &end, 10);
  // A bias beyond a day is not a time zone: treat as UTC.
  return (end == v.c_str() || b < -24 * 60 || b > 24 * 60) ? 0 : static_cast<LONG>(b);
}

}  // namespace plat

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) plat::FromFileTime(plat::NowFileTime(), lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  // A minute is 600'000'000 ticks. With a bias of -60 this adds an hour: 12:00 UTC becomes 13:00.
  const std::int64_t local = plat::NowFileTime() - static_cast<std::int64_t>(plat::TimeZoneBiasMinutes()) * 600'000'000;
  plat::FromFileTime(local, lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) plat::Put(plat::NowFileTime(), lpSystemTimeAsFileTime);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  std::int64_t ft = 0;
  if (!lpSystemTime || !lpFileTime || !plat::ToFileTime(*lpSystemTime, &ft)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::Put(ft, lpFileTime);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime || !plat::FromFileTime(plat::Get(lpFileTime), lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace {

// Moves a file time by whole minutes. `in` and `out` may be the same object, since the result is
// worked out before it is stored.
BOOL ShiftFileTime(const FILETIME* in, LPFILETIME out, std::int64_t minutes) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::int64_t v = plat::Get(in) + minutes * 600'000'000;
  if (v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::Put(v, out);
  return TRUE;
}

// Goes by way of ticks, so a shift carries into the date: 23:30 on December 31st plus 60 minutes
// gives 00:30 on January 1st.
BOOL ShiftSystemTime(const SYSTEMTIME* in, LPSYSTEMTIME out, std::int64_t minutes) {
  std::int64_t ft = 0;
  if (!in || !out || !plat::ToFileTime(*in, &ft) || !plat::FromFileTime(ft + minutes * 600'000'000, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  return ShiftFileTime(lpFileTime, lpLocalFileTime, -plat::TimeZoneBiasMinutes());
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  return ShiftFileTime(lpLocalFileTime, lpFileTime, plat::TimeZoneBiasMinutes());
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime) {
  // A null zone means the machine's own. With a Bias of -60 and a StandardBias of 0, 12:00 UTC
  // gives 13:00 local.
  const LONG bias = lpTimeZoneInformation ? lpTimeZoneInformation->Bias + lpTimeZoneInformation->StandardBias
                                          : plat::TimeZoneBiasMinutes();
  return ShiftSystemTime(lpUniversalTime, lpLocalTime, -bias);
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation, const SYSTEMTIME* lpLocalTime,
                                     LPSYSTEMTIME lpUniversalTime) {
  // The same sum as in SystemTimeToTzSpecificLocalTime, applied with the other sign, so the two
  // calls undo each other for one zone.
  const LONG bias = lpTimeZoneInformation ? lpTimeZoneInformation->Bias + lpTimeZoneInformation->StandardBias
                                          : plat::TimeZoneBiasMinutes();
  return ShiftSystemTime(lpLocalTime, lpUniversalTime, bias);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  // Zeroed first: the transition dates then say that there is no daylight saving, and the names
  // copied below, at most 31 characters of 32, keep a terminator.
  std::memset(lpTimeZoneInformation, 0, sizeof *lpTimeZoneInformation);
  lpTimeZoneInformation->Bias = plat::TimeZoneBiasMinutes();
  const std::u16string name = plat::MachineSetting("TimeZoneName", u"Coordinated Universal Time");
  const std::size_t n = name.size() < 31 ? name.size() : 31;
  std::memcpy(lpTimeZoneInformation->StandardName, name.data(), n * sizeof(WCHAR));
  std::memcpy(lpTimeZoneInformation->DaylightName, name.data(), n * sizeof(WCHAR));
  return TIME_ZONE_ID_UNKNOWN;
}

// Wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(plat::NowTickMs() & 0xFFFFFFFFu); }
ULONGLONG GetTickCount64() { return plat::NowTickMs(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // A fixed clock drives this counter as well. Each millisecond gives 10'000 counts, in step with
  // QueryPerformanceFrequency: 5 ms read as 50'000.
  if (plat::ClockIsFixed()) {
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(plat::NowTickMs()) * 10'000;
    return TRUE;
  }
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Counts per second. Both branches of QueryPerformanceCounter scale to this, so the three must
  // change together.
  lpFrequency->QuadPart = 10'000'000;
  return TRUE;
}
