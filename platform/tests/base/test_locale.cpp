/*
 * Checks the Win32 locale calls against fixed expected text: items from GetLocaleInfo, the
 * default-locale getters, and the date and time formatters. Two table-driven suites cover one item
 * or one picture per row, while the tests on the Locale fixture cover the machine setting, buffer
 * sizes, error codes and custom pictures. Rows that use LOCALE_USER_DEFAULT expect U.S. English,
 * so they rely on the LCID setting not having been changed; the one test that changes it does so
 * through plat::SetMachineSetting and sees the effect in the very next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/winnls.h"

namespace {

// Returns one locale item as a string. The count from GetLocaleInfoW includes the terminator, so
// "." gives n = 2 and a string of one character. A failed call records a test failure and returns
// a marker text, so the caller's comparison fails as well.
std::u16string Info(LCID lcid, LCTYPE type) {
  WCHAR buf[128] = {};
  const int n = GetLocaleInfoW(lcid, type, buf, 128);
  EXPECT_GT(n, 0) << lcid << " " << type;
  return n > 0 ? std::u16string(buf, static_cast<std::size_t>(n - 1)) : u"<failed>";
}

struct InfoCase {
  LCID lcid;
  LCTYPE type;
  std::u16string expected;
};

class LocaleInfo : public mfptest::TestRoot, public ::testing::WithParamInterface<InfoCase> {};

// Both sides are turned into UTF-8 first, so a mismatch is reported as narrow text.
TEST_P(LocaleInfo, ReportsTheLocalesItem) {
  EXPECT_EQ(plat::ToUtf8(Info(GetParam().lcid, GetParam().type)), plat::ToUtf8(GetParam().expected));
}

// Numeric items come back as text too, such as "932" for a code page and "0409" for the language
// id, which is 1033 in four hex digits. The last two rows pass ids that name no specific locale:
// the user default must resolve to en-US, and German with a neutral sublanguage to de-DE.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleInfo,
    ::testing::Values(InfoCase{1033, LOCALE_SDECIMAL, u"."}, InfoCase{1031, LOCALE_SDECIMAL, u","},
                      InfoCase{1036, LOCALE_STHOUSAND, u"\u00A0"}, InfoCase{1041, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
                      InfoCase{2052, LOCALE_IDEFAULTANSICODEPAGE, u"936"},
                      InfoCase{1028, LOCALE_IDEFAULTANSICODEPAGE, u"950"},
                      InfoCase{1042, LOCALE_IDEFAULTANSICODEPAGE, u"949"},
                      InfoCase{1045, LOCALE_IDEFAULTANSICODEPAGE, u"1250"},
                      InfoCase{1049, LOCALE_IDEFAULTCODEPAGE, u"866"}, InfoCase{1049, LOCALE_SISO639LANGNAME, u"ru"},
                      InfoCase{1028, LOCALE_SISO3166CTRYNAME, u"TW"}, InfoCase{1045, LOCALE_SENGLANGUAGE, u"Polish"},
                      InfoCase{1033, LOCALE_SSHORTDATE, u"M/d/yyyy"}, InfoCase{1031, LOCALE_SDATE, u"."},
                      InfoCase{1033, LOCALE_STIMEFORMAT, u"h:mm:ss tt"}, InfoCase{1041, LOCALE_STIME, u":"},
                      InfoCase{1033, LOCALE_ILANGUAGE, u"0409"}, InfoCase{1031, LOCALE_IDATE, u"1"},
                      InfoCase{1041, LOCALE_IDATE, u"2"}, InfoCase{1031, LOCALE_ITIME, u"1"},
                      InfoCase{LOCALE_USER_DEFAULT, LOCALE_SNAME, u"en-US"},
                      InfoCase{MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL), LOCALE_SNAME, u"de-DE"}));

class Locale : public mfptest::TestRoot {};

// 1041 is 0x0411, whose low ten bits are 0x11, the primary language Japanese. The system default
// and the thread locale must follow the same setting as the user default.
TEST_F(Locale, TheMachineSettingChoosesTheUserLocale) {
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  plat::SetMachineSetting("LCID", u"1041");
  EXPECT_EQ(GetUserDefaultLCID(), 1041u);
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_JAPANESE);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0411);
  EXPECT_EQ(GetThreadLocale(), 1041u);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), u"ja");
  // The A form speaks the locale's code page.
  char a[16] = {};
  // The name has three characters of two bytes each in code page 932, and the terminator makes 7.
  ASSERT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME, a, 16), 7);
  EXPECT_STREQ(a, "\x93\xFA\x96\x7B\x8C\xEA");
  plat::SetMachineSetting("LCID", u"99999");  // unknown: U.S. English
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
}

TEST_F(Locale, SizesNumbersAndErrors) {
  // A null buffer with size 0 asks for the size needed: "M/d/yyyy" is 8 characters, plus the
  // terminator. The 3-character buffer below is therefore too small.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SSHORTDATE, nullptr, 0), 9);
  WCHAR small[3];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SSHORTDATE, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // With LOCALE_RETURN_NUMBER the value is written as a binary DWORD instead of text. Sizes still
  // count WCHARs, so the four bytes are passed as 2 and reported as 2.
  DWORD number = 0;
  EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number),
                           sizeof number / sizeof(WCHAR)),
            2);
  EXPECT_EQ(number, 932u);
  // The decimal separator is not a numeric item, so asking for it as a number is a flag error.
  EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  WCHAR buf[16];
  EXPECT_EQ(GetLocaleInfoW(0x0437, LOCALE_SDECIMAL, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLocaleInfoW(1033, 0x7777, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A null buffer is accepted only together with size 0, as in the first call of this test.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SDECIMAL, nullptr, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

struct DateCase {
  LCID lcid;
  DWORD flags;
  bool time;  // GetTimeFormatW, else GetDateFormatW
  std::u16string expected;
};

class LocaleDates : public mfptest::TestRoot, public ::testing::WithParamInterface<DateCase> {};

TEST_P(LocaleDates, FollowTheLocalesPictures) {
  // The third field is the day of the week and says Wednesday, but 1 January 2005 was a Saturday.
  // The long dates expect Saturday, so the name must be worked out from year, month and day.
  const SYSTEMTIME t{2005, 1, 3 /* ignored */, 1, 13, 5, 9, 0};
  WCHAR buf[128] = {};
  const auto& c = GetParam();
  const int n = c.time ? GetTimeFormatW(c.lcid, c.flags, &t, nullptr, buf, 128)
                       : GetDateFormatW(c.lcid, c.flags, &t, nullptr, buf, 128);
  EXPECT_EQ(plat::ToUtf8(buf), plat::ToUtf8(c.expected));
  // The returned count includes the terminator: "1/1/2005" has 8 characters and gives 9.
  EXPECT_EQ(n, static_cast<int>(c.expected.size()) + 1);
}

// Flags of 0 select the short date or the full time. The Russian and Polish rows expect the month
// in the inflected form used beside a day number, not the form used alone. The rows for 1028 and
// 1042 put the day-half marker before the hour, and dropping minutes or seconds must drop their
// separators too. Forcing the 24-hour clock turns 1:05:09 PM into 13:05:09 once the marker is left
// out.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleDates,
    ::testing::Values(
        DateCase{1033, 0, false, u"1/1/2005"}, DateCase{1033, DATE_LONGDATE, false, u"Saturday, January 1, 2005"},
        DateCase{1031, 0, false, u"01.01.2005"}, DateCase{1031, DATE_LONGDATE, false, u"Samstag, 1. Januar 2005"},
        DateCase{1036, DATE_LONGDATE, false, u"samedi 1 janvier 2005"}, DateCase{1041, 0, false, u"2005/01/01"},
        DateCase{1041, DATE_LONGDATE, false, u"2005年1月1日"},
        DateCase{1049, DATE_LONGDATE, false, u"1 января 2005 г."},
        DateCase{1045, DATE_LONGDATE, false, u"1 stycznia 2005"},
        DateCase{1042, DATE_LONGDATE, false, u"2005년 1월 1일 토요일"}, DateCase{1033, 0, true, u"1:05:09 PM"},
        DateCase{1033, TIME_NOSECONDS, true, u"1:05 PM"},
        DateCase{1033, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, true, u"13:05:09"},
        DateCase{1031, TIME_NOSECONDS, true, u"13:05"}, DateCase{1028, TIME_NOSECONDS, true, u"下午 01:05"},
        DateCase{1042, TIME_NOMINUTESORSECONDS, true, u"오후 1"}));

TEST_F(Locale, PicturesAndBadDates) {
  const SYSTEMTIME t{2024, 2, 0, 29, 7, 3, 0, 0};
  WCHAR buf[64];
  // Outside quoted text, a doubled quote gives one quote character and leaves the y after it
  // active. So ''y'' becomes '24', while 'at' is copied literally. The weekday field holds 0, yet
  // the expected name is Thu, the real weekday of 29 February 2024.
  ASSERT_GT(GetDateFormatW(1033, 0, &t, u"ddd dd MMM yy 'at' ''y''", buf, 64), 0);
  EXPECT_EQ(std::u16string(buf), u"Thu 29 Feb 24 at '24'");  // '' is a quote, not quoting
  // A single t takes just the first letter of the marker, and hh pads the hour to two digits.
  ASSERT_GT(GetTimeFormatW(1033, 0, &t, u"hh:mm t", buf, 64), 0);
  EXPECT_EQ(std::u16string(buf), u"07:03 A");
  SYSTEMTIME bad = t;
  bad.wYear = 2023;  // no 29 February
  SetLastError(0);
  EXPECT_EQ(GetDateFormatW(1033, 0, &bad, nullptr, buf, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A picture of the caller's own cannot be combined with a flag that picks one of the locale's
  // pictures.
  EXPECT_EQ(GetDateFormatW(1033, DATE_LONGDATE, &t, u"d", buf, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // "2/29/2024" needs 10 characters with its terminator, so 4 cannot hold it.
  EXPECT_EQ(GetDateFormatW(1033, 0, &t, nullptr, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char a[64];
  // "7:03 AM" is 7 bytes, and the terminator makes 8.
  EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, a, 64), 8);
  EXPECT_STREQ(a, "7:03 AM");
}

}  // namespace
