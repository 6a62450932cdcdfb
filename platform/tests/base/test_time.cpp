/*
 * Pins the clock to a chosen UTC time and tick count, then checks what the Win32 time, tick,
 * time-zone and FILETIME calls report. The machine setting TimeZoneBias, in minutes, decides how
 * far local times lie from UTC. Times are compared as text from one formatter, so a mismatch shows
 * the whole time at once. The fixture drops the fixed clock after its tests, and a child process
 * prints its own view of the clock to show that the setting crosses process borders.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mfptest/root.h"
#include "plat/testing/clock.h"
#include "base/clock.h"
#include "plat/testing/machine.h"
#include "win/sysinfoapi.h"

namespace {

// WORD fields print at most five digits, so eight of them plus ten separators fit the buffer even
// for the out-of-range times.
std::string Text(const SYSTEMTIME& t) {
  char b[64];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow%u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return b;
}

class Time : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    plat::ClearFixedClock();
    mfptest::TestRoot::TearDown();
  }
};

TEST_F(Time, AFixedClockStandsStillUntilAdvancedAndLocalTimeFollowsTheBias) {
  // The third field, the weekday, is left 0. The expected dow6 (Saturday) must therefore be worked
  // out from the date.
  plat::SetFixedClock(SYSTEMTIME{2005, 1, 0, 1, 0, 0, 0, 0}, 5000);
  plat::SetMachineSetting("TimeZoneBias", u"-60");  // UTC+1
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ(Text(utc), "2005-01-01 00:00:00.000 dow6");
  EXPECT_EQ(Text(local), "2005-01-01 01:00:00.000 dow6");
  EXPECT_EQ(GetTickCount(), 5000u);
  // One advance moves both clocks: 5000 + 1500 gives tick 6500, and midnight becomes 00:00:01.500.
  plat::AdvanceFixedClock(1500);
  GetSystemTime(&utc);
  EXPECT_EQ(Text(utc), "2005-01-01 00:00:01.500 dow6");
  EXPECT_EQ(GetTickCount64(), 6500u);
  LARGE_INTEGER c{}, f{};
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // Whole-number division: 6.5 seconds of ticks give 6, whatever the frequency.
  EXPECT_EQ(c.QuadPart / f.QuadPart, 6);
  TIME_ZONE_INFORMATION tz{};
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, -60);
  // Local time is UTC minus the bias, so 330 minutes lead back over midnight into the previous
  // year.
  plat::SetMachineSetting("TimeZoneBias", u"330");
  GetLocalTime(&local);
  EXPECT_EQ(Text(local), "2004-12-31 18:30:01.500 dow5");
}

MFPTEST_CHILD(print_clock) {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  std::printf("%s tick=%u\n", Text(t).c_str(), GetTickCount());
  return 0;
}

TEST_F(Time, AChildProcessSeesTheFixedClock) {
  plat::SetFixedClock(SYSTEMTIME{2028, 2, 0, 29, 23, 59, 58, 250}, 42);
  const auto r = mfptest::RunChild("print_clock");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "2028-02-29 23:59:58.250 dow2 tick=42\n");
}

TEST_F(Time, FileTimesConvertBothWays) {
  FILETIME ft{};
  const SYSTEMTIME epoch{1970, 1, 4 /* ignored */, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  EXPECT_EQ((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
            static_cast<std::uint64_t>(plat::kUnixEpochFileTime));
  SYSTEMTIME back{};
  const SYSTEMTIME leap{2000, 2, 0, 29, 12, 34, 56, 789};
  ASSERT_TRUE(SystemTimeToFileTime(&leap, &ft));
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(Text(back), "2000-02-29 12:34:56.789 dow2");
  FILETIME zero{0, 0};
  // Zero is the start of the FILETIME scale, not an error.
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &back));
  EXPECT_EQ(Text(back), "1601-01-01 00:00:00.000 dow1");
  plat::SetMachineSetting("TimeZoneBias", u"120");
  FILETIME local{}, again{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &back));
  EXPECT_EQ(Text(back), "2000-02-29 10:34:56.789 dow2");
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &again));
  EXPECT_EQ(again.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(again.dwHighDateTime, ft.dwHighDateTime);
}

TEST_F(Time, OutOfRangeTimesAreRefused) {
  // Each row breaks one field, such as 29 February in a common year or a year before 1601.
  const SYSTEMTIME bad[] = {{2005, 13, 0, 1, 0, 0, 0, 0}, {2005, 2, 0, 29, 0, 0, 0, 0},   {2005, 1, 0, 1, 24, 0, 0, 0},
                            {2005, 1, 0, 1, 0, 60, 0, 0}, {2005, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0},
                            {2005, 4, 0, 31, 0, 0, 0, 0}, {2005, 1, 0, 0, 0, 0, 0, 0}};
  for (const auto& t : bad) {
    FILETIME ft{};
    // Cleared so that the code left by the previous row cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &ft)) << Text(t);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << Text(t);
  }
  // The top bit is set, which makes the 64-bit value negative when read as signed.
  const FILETIME huge{0, 0x80000000u};
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, nullptr));
}

}  // namespace
