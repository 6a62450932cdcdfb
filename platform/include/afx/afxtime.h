// CTime (seconds since 1970-01-01 UTC, shown in the machine's local time) and CTimeSpan,
// over the layer's clock (plat/testing/clock.h), so a test's fixed clock fixes GetCurrentTime.
#pragma once

#include <cstdint>

#include "afx/afxstr.h"
#include "win/windef.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  explicit CTimeSpan(std::int64_t seconds) : s_(seconds) {}
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
      : s_(((static_cast<std::int64_t>(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}
  std::int64_t GetDays() const { return s_ / 86400; }
  std::int64_t GetTotalHours() const { return s_ / 3600; }
  std::int64_t GetTotalMinutes() const { return s_ / 60; }
  std::int64_t GetTotalSeconds() const { return s_; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONG GetSeconds() const { return static_cast<LONG>(s_ - GetTotalMinutes() * 60); }
  std::int64_t GetTimeSpan() const { return s_; }
  CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(s_ + o.s_); }
  CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(s_ - o.s_); }
  CTimeSpan& operator+=(CTimeSpan o) {
    s_ += o.s_;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan o) {
    s_ -= o.s_;
    return *this;
  }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  std::int64_t s_ = 0;
};

class CTime {
 public:
  CTime() = default;
  explicit CTime(std::int64_t time) : t_(time) {}
  // A local date and time (nDST is accepted and not used: the machine has one fixed bias).
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  // A local SYSTEMTIME, as the class library takes it.
  explicit CTime(const SYSTEMTIME& st, int nDST = -1);
  // A UTC file time.
  explicit CTime(const FILETIME& ft, int nDST = -1);

  static CTime GetCurrentTime();
  // False for dates the platform's class rejects (before 1970 or after 3000).
  static bool IsValidFILETIME(const FILETIME& ft);

  std::int64_t GetTime() const { return t_; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  // The local time as a SYSTEMTIME (milliseconds 0).
  bool GetAsSystemTime(SYSTEMTIME& st) const;

  // strftime-shaped: %Y %y %m %d %H %I %M %S %p %j %a %A %b %B %w %c %x %X %%, and %#d etc.
  CString Format(const char16_t* pszFormat) const;
  CString FormatGmt(const char16_t* pszFormat) const;

  CTime operator+(CTimeSpan s) const { return CTime(t_ + s.GetTimeSpan()); }
  CTime operator-(CTimeSpan s) const { return CTime(t_ - s.GetTimeSpan()); }
  CTimeSpan operator-(CTime o) const { return CTimeSpan(t_ - o.t_); }
  CTime& operator+=(CTimeSpan s) {
    t_ += s.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan s) {
    t_ -= s.GetTimeSpan();
    return *this;
  }
  auto operator<=>(const CTime&) const = default;

 private:
  std::int64_t t_ = 0;
};
