/*
 * Checks the Win32 string calls: wsprintf formatting, bounded copy, comparison, case conversion
 * and stepping through characters. A table drives most formatting cases, and separate tests cover
 * the output limit, the A form and plat::Format, which has no such limit. The comparison and copy
 * tests use no fixture, while those that derive from mfptest::TestRoot include the one that
 * changes the ANSI code page setting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "mfptest/root.h"
#include "base/format.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/winnls.h"
#include "win/winstring.h"

namespace {

struct FormatCase {
  const char* name;
  std::u16string expected;
  // Holds the whole wsprintfW call, because each row passes arguments of different number and type
  // through the variadic list.
  std::function<int(LPWSTR)> call;
};

class Wsprintf : public mfptest::TestRoot, public ::testing::WithParamInterface<FormatCase> {};

// Unlike the locale calls, wsprintfW returns the length without the terminator.
TEST_P(Wsprintf, FormatsAsThePlatform) {
  WCHAR buf[1100];
  const int n = GetParam().call(buf);
  EXPECT_EQ(std::u16string(buf), GetParam().expected) << GetParam().name;
  EXPECT_EQ(n, static_cast<int>(GetParam().expected.size())) << GetParam().name;
}

// Precision is applied before width: %5.3d turns 7 into 007 and then pads it with spaces to five.
// A zero flag pads between the sign and the digits, so -42 in width 5 is -0042. The alternate hex
// form adds no prefix to zero. An unknown conversion loses its percent sign and prints its letter,
// and a null string prints as (null).
INSTANTIATE_TEST_SUITE_P(
    Table, Wsprintf,
    ::testing::Values(
        FormatCase{"d", u"-5|7", [](LPWSTR b) { return wsprintfW(b, u"%d|%i", -5, 7); }},
        FormatCase{"width", u"   42|42   |", [](LPWSTR b) { return wsprintfW(b, u"%5d|%-5d|", 42, 42); }},
        FormatCase{"zero pad after sign", u"-0042", [](LPWSTR b) { return wsprintfW(b, u"%05d", -42); }},
        FormatCase{"precision digits", u"007|  007", [](LPWSTR b) { return wsprintfW(b, u"%.3d|%5.3d", 7, 7); }},
        FormatCase{"unsigned", u"4294967295", [](LPWSTR b) { return wsprintfW(b, u"%u", -1); }},
        FormatCase{"long is 32-bit", u"4000000000|-7",
                   [](LPWSTR b) { return wsprintfW(b, u"%lu|%ld", 4000000000u, -7); }},
        FormatCase{"hex", u"ff|FF|0xff|0XFF|0",
                   [](LPWSTR b) { return wsprintfW(b, u"%x|%X|%#x|%#X|%#x", 255, 255, 255, 255, 0); }},
        // A 32-bit conversion reads the low half of its slot only: no prefix for a zero there.
        FormatCase{"hex alternate of a zero low half", u"0|0X1",
                   [](LPWSTR b) { return wsprintfW(b, u"%#x|%#X", std::uint64_t{0xFFFFFFFF00000000}, std::uint64_t{0xFFFFFFFF00000001}); }},
        FormatCase{"hex width", u"0000BEEF", [](LPWSTR b) { return wsprintfW(b, u"%08lX", 0xBEEFu); }},
        FormatCase{"64-bit", u"-1234567890123|ffffffffff",
                   [](LPWSTR b) {
                     // 0xFFFFFFFFFF has 40 bits and prints ten f digits; a 32-bit conversion would
                     // give only eight.
                     return wsprintfW(b, u"%I64d|%I64x", std::int64_t{-1234567890123}, std::uint64_t{0xFFFFFFFFFF});
                   }},
        FormatCase{"wide text", u"wide|wi|  wi|long",
                   [](LPWSTR b) { return wsprintfW(b, u"%s|%.2s|%4.2s|%ls", u"wide", u"wide", u"wide", u"long"); }},
        FormatCase{"ANSI text", u"narrow|café", [](LPWSTR b) { return wsprintfW(b, u"%S|%hs", "narrow", "caf\xE9"); }},
        FormatCase{"null text", u"(null)", [](LPWSTR b) { return wsprintfW(b, u"%s", static_cast<LPCWSTR>(nullptr)); }},
        FormatCase{"characters", u"Z|q|Ж", [](LPWSTR b) { return wsprintfW(b, u"%c|%C|%c", u'Z', 'q', u'Ж'); }},
        FormatCase{"percent and unknown", u"100%|y", [](LPWSTR b) { return wsprintfW(b, u"100%%|%y"); }},
        FormatCase{"left text", u"ab   |", [](LPWSTR b) { return wsprintfW(b, u"%-5s|", u"ab"); }}));

TEST_F(Wsprintf, OutputStopsAt1024CharactersWithTheTerminator) {
  const std::u16string big(2000, u'x');
  WCHAR buf[1100];
  // The mark at index 1023 proves that the terminator is really written there: 1023 characters
  // plus the terminator make the limit of 1024.
  buf[1023] = u'!';
  EXPECT_EQ(wsprintfW(buf, u"%s", big.c_str()), 1023);
  EXPECT_EQ(buf[1023], 0);
  char narrow[1100];
  const std::string nbig(2000, 'y');
  // The text alone fills the output, so nothing of the number after it appears.
  EXPECT_EQ(wsprintfA(narrow, "%s%d", nbig.c_str(), 5), 1023);
}

// In the A form %s takes narrow text and %S takes wide text, the reverse of wsprintfW. The wide é
// becomes one byte, so the parts add up to 11.
TEST_F(Wsprintf, AnsiFormTakesNarrowTextAndWideWithCapitalS) {
  char buf[64];
  EXPECT_EQ(wsprintfA(buf, "%s-%S-%05u-%c", "a", u"é", 42u, 'z'), 11);
  EXPECT_STREQ(buf, "a-\xE9-00042-z");
}

TEST_F(Wsprintf, LayerFormatTakesStringsAndHasNoLimit) {
  const std::u16string name = u"tester";
  EXPECT_EQ(plat::Format(u"%s has %d jobs (%hs)", name, 3, std::string("ok")), u"tester has 3 jobs (ok)");
  EXPECT_EQ(plat::Format(u"%s", std::u16string(3000, u'z')).size(), 3000u);
}

struct CopyCase {
  std::u16string src;
  int max;
  std::u16string expected;
};

// The maximum counts the terminator, so "hello" with 3 gives "he" and with 1 gives an empty
// string. The buffer is filled with # first, so a missing terminator would show up in the
// comparison.
TEST(Strings, CopyNAlwaysTerminates) {
  const CopyCase cases[] = {{u"hello", 10, u"hello"}, {u"hello", 3, u"he"}, {u"hello", 1, u""}, {u"", 5, u""}};
  for (const auto& c : cases) {
    WCHAR buf[16];
    for (auto& w : buf) w = u'#';
    EXPECT_EQ(lstrcpynW(buf, c.src.c_str(), c.max), buf);
    EXPECT_EQ(std::u16string(buf), c.expected) << c.max;
  }
  WCHAR untouched[2] = {u'#', u'#'};
  // With a maximum of 0 there is no room even for the terminator, so nothing is written, yet the
  // destination is still returned.
  EXPECT_EQ(lstrcpynW(untouched, u"abc", 0), untouched);
  EXPECT_EQ(untouched[0], u'#');
  char a[4];
  EXPECT_STREQ(lstrcpynA(a, "abcdef", 4), "abc");
}

// Letters decide first and case only breaks ties: "a" sorts before "A", but "abd" sorts after
// "ABC". Null sorts before an empty string and equals another null.
TEST(Strings, ComparisonsOrderAsThePlatform) {
  EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
  EXPECT_LT(lstrcmpW(u"a", u"A"), 0);  // lower case first
  EXPECT_LT(lstrcmpW(u"A", u"b"), 0);  // but letters before case
  EXPECT_GT(lstrcmpW(u"abd", u"ABC"), 0);
  EXPECT_EQ(lstrcmpiW(u"Stra\u00DFe \u00C9t\u00E9", u"STRA\u00DFE \u00E9T\u00C9"), 0);
  EXPECT_LT(lstrcmpiW(u"ab", u"ABC"), 0);
  EXPECT_LT(lstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpiA("Hello", "hELLO"), 0);
  // A length of -1 means the text ends at its terminator, so it may be paired with a counted
  // length. CompareStringW reports equality as CSTR_EQUAL, which is not zero.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"ABC", -1, u"abc", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"ABC", -1, u"abd", -1), CSTR_LESS_THAN);
}

TEST(Strings, CaseConversionInPlaceAndAsOneCharacter) {
  WCHAR s[] = u"abc \u00E9\u0436 123";
  EXPECT_EQ(CharUpperW(s), s);
  EXPECT_EQ(std::u16string(s), u"ABC \u00C9\u0416 123");
  // Only the first three characters are converted, so the accented and Cyrillic capitals after
  // them stay.
  EXPECT_EQ(CharLowerBuffW(s, 3), 3u);
  EXPECT_EQ(std::u16string(s), u"abc \u00C9\u0416 123");
  // When the pointer argument holds just a character code, CharUpperW converts that character and
  // returns it in the same form instead of reading memory.
  const auto one = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(u'q')));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one), static_cast<std::uintptr_t>(u'Q'));
  const WCHAR* end = s + lstrlenW(s);
  // At the terminator CharNextW stays put, so a loop cannot run past the end.
  EXPECT_EQ(CharNextW(end), end);
  EXPECT_EQ(CharNextW(s), s + 1);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  WCHAR cat[16] = u"ab";
  EXPECT_EQ(std::u16string(lstrcatW(cat, u"cd")), u"abcd");
}

class AnsiStrings : public mfptest::TestRoot {};

TEST_F(AnsiStrings, CharNextStepsOverDoubleByteCharacters) {
  plat::SetMachineSetting("ACP", u"932");
  // The literal is split because a hex escape takes every hex digit that follows, and b is one. In
  // code page 932 byte 0x93 leads a two-byte character, so the offsets are a at 0, the pair at 1
  // and 2, b at 3, a lone lead byte at 4 and the terminator at 5.
  const char s[] =
      "a\x93\xFA"
      "b\x93";
  EXPECT_EQ(CharNextA(s), s + 1);
  EXPECT_EQ(CharNextA(s + 1), s + 3);
  EXPECT_EQ(CharNextA(s + 4), s + 5);  // a lead byte before the terminator stands alone
  EXPECT_EQ(CharNextA(s + 5), s + 5);
}

}  // namespace
