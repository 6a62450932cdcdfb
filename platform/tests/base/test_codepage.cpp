/*
 * Checks the conversions between UTF-16 and code-page bytes, and which pages the machine's
 * settings select. Tables of cases drive the round trips, cut input, unmappable characters and bad
 * calls through a few parameterized tests, with small helpers that measure, convert and print
 * bytes as hex. The later tests change the machine settings and expect GetACP, GetOEMCP and the
 * CP_ACP conversions to follow at once. Those settings are shared state, so a test sets the pages
 * it depends on before it converts, or relies on the defaults 1252 and 437.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "mfptest/root.h"
#include "plat/codepage.h"
#include "plat/sysroot.h"
#include "plat/testing/machine.h"
#include "win/winnls.h"

namespace {

// Bytes are compared as hex so that a failure prints readable text; "\xA3\xF3" becomes "A3 F3".
// The unsigned type matters: a negative char would index outside the digit table.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The first call only measures, the second fills a string of exactly that size and must report the
// same count. The length is passed explicitly, so no terminator is converted or counted. A failed
// conversion measures 0 and comes back as an empty string.
std::string ToBytes(UINT cp, const std::u16string& text, BOOL* used = nullptr, DWORD flags = 0,
                    const char* def = nullptr) {
  const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, def, used);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, def, used), n);
  }
  return out;
}

// Works like ToBytes in the other direction. With MB_ERR_INVALID_CHARS an invalid byte makes the
// measuring call return 0, so the caller sees an empty string instead of a partial one.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

class CodePage : public mfptest::TestRoot {};

struct RoundTrip {
  UINT cp;
  std::u16string text;
  std::string bytes;
};

class CodePageRoundTrip : public mfptest::TestRoot, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CodePageRoundTrip, EncodesToTheKnownBytesAndBack) {
  const auto& c = GetParam();
  // The flag starts as TRUE so that the conversion has to clear it; left at FALSE, a call that
  // never wrote it would pass. UTF-8 gets a null pointer because it refuses this argument.
  BOOL used = TRUE;
  EXPECT_EQ(Hex(ToBytes(c.cp, c.text, c.cp == CP_UTF8 ? nullptr : &used)), Hex(c.bytes));
  if (c.cp != CP_UTF8) {
    EXPECT_FALSE(used);
  }
  // The strict flag means a byte the page cannot map gives an empty string here, not a replacement
  // character that might be overlooked.
  EXPECT_EQ(ToWide(c.cp, c.bytes, MB_ERR_INVALID_CHARS), c.text);
}

// The 932 row mixes widths: ASCII and the half-width U+FF71 take one byte, the other characters
// two. Its second bytes 7B and 41 are also ASCII codes, so a converter that looked at bytes one at
// a time would go wrong. In the UTF-8 row, U+1F600 is two UTF-16 units and four bytes.
INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageRoundTrip,
    ::testing::Values(RoundTrip{932, u"A日本ア\uFF71\\", "A\x93\xFA\x96\x7B\x83\x41\xB1\\"},
                      RoundTrip{936, u"中文x", "\xD6\xD0\xCE\xC4x"}, RoundTrip{949, u"한국", "\xC7\xD1\xB1\xB9"},
                      RoundTrip{950, u"中文", "\xA4\xA4\xA4\xE5"}, RoundTrip{1250, u"Łódź", "\xA3\xF3\x64\x9F"},
                      RoundTrip{1251, u"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
                      RoundTrip{1252, u"café €", "caf\xE9 \x80"}, RoundTrip{1253, u"Ωμέγα", "\xD9\xEC\xDD\xE3\xE1"},
                      RoundTrip{1254, u"İş", "\xDD\xFE"}, RoundTrip{1255, u"שלום", "\xF9\xEC\xE5\xED"},
                      RoundTrip{1256, u"سلام", "\xD3\xE1\xC7\xE3"}, RoundTrip{1257, u"Ąž", "\xC0\xFE"},
                      RoundTrip{437, u"é░", "\x82\xB0"}, RoundTrip{850, u"ß", "\xE1"}, RoundTrip{852, u"ł", "\x88"},
                      RoundTrip{866, u"Ж", "\x86"}, RoundTrip{1258, u"đ", "\xF0"}, RoundTrip{20127, u"abc", "abc"},
                      RoundTrip{28591, u"é", "\xE9"},
                      RoundTrip{CP_UTF8, u"é日\U0001F600", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"}));

struct Cut {
  UINT cp;
  std::string bytes;       // ends in a lead byte without its trail
  std::u16string lenient;  // what the cut character becomes without MB_ERR_INVALID_CHARS
};

class CodePageCut : public mfptest::TestRoot, public ::testing::WithParamInterface<Cut> {};

TEST_P(CodePageCut, ALeadByteAtTheEndIsTheDefaultCharacterOrAnError) {
  const auto& c = GetParam();
  // Without the strict flag the conversion carries on and puts the row's replacement where the cut
  // character was; the same bytes must fail below.
  EXPECT_EQ(ToWide(c.cp, c.bytes), c.lenient);
  WCHAR out[8] = {};
  // Cleared first, so the error checked afterwards must come from this call.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 8),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// The replacement depends on the page: 932 gives U+30FB, the other double-byte pages a question
// mark, UTF-8 U+FFFD. In the UTF-8 row two bytes of a three-byte form are present, and together
// they become one U+FFFD.
INSTANTIATE_TEST_SUITE_P(Pages, CodePageCut,
                         ::testing::Values(Cut{932, "a\x93", u"a\u30FB"}, Cut{936, "a\xD6", u"a?"},
                                           Cut{949, "a\xC7", u"a?"}, Cut{950, "a\xA4", u"a?"},
                                           Cut{CP_UTF8, "a\xE6\x97", u"a\uFFFD"}));

TEST_F(CodePage, AShortOutputNeverHoldsHalfADoubleByteCharacter) {
  // The text needs three bytes in page 932 and gets room for two. After the A one byte is left,
  // too little for the second character, so that byte must keep its marker x. The call returns 0
  // even though the A was written.
  char out[3] = {'x', 'x', 'x'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"A日", 2, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 'x');
  // With -1 the terminator is converted and counted.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"A日", -1, nullptr, 0, nullptr, nullptr), 4);
  // The A, one two-byte character and the terminator make three wide characters from four bytes.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "A\x93\xFA", -1, nullptr, 0), 3);
}

// A null default_char asks for the page's own replacement, which is a question mark in the rows
// that use it.
struct Unmappable {
  UINT cp;
  DWORD flags;
  std::u16string text;
  const char* default_char;
  std::string expected;
};

class CodePageUnmappable : public mfptest::TestRoot, public ::testing::WithParamInterface<Unmappable> {};

TEST_P(CodePageUnmappable, BecomesTheDefaultCharacterAndSetsTheFlag) {
  const auto& c = GetParam();
  // Starts as FALSE, the opposite of the round-trip test, so that the conversion has to set it.
  BOOL used = FALSE;
  EXPECT_EQ(Hex(ToBytes(c.cp, c.text, &used, c.flags, c.default_char)), Hex(c.expected));
  EXPECT_TRUE(used);
}

// The 1250 row turns best fit off, so the a with a macron must be replaced rather than changed to
// a similar letter, while the euro sign beside it still maps to 80. The 936 row shows that a
// default character may itself be two bytes. The last row holds half a surrogate pair, which has
// no character to map.
INSTANTIATE_TEST_SUITE_P(Cases, CodePageUnmappable,
                         ::testing::Values(Unmappable{1252, 0, u"a日b", nullptr, "a?b"},
                                           Unmappable{1251, 0, u"é", nullptr, "?"},
                                           Unmappable{1250, WC_NO_BEST_FIT_CHARS, u"ā€", nullptr, "?\x80"},
                                           Unmappable{932, 0, u"\u00E9", "*", "*"},
                                           Unmappable{936, 0, u"\u0E01", "\xA1\xF1", "\xA1\xF1"},
                                           Unmappable{1252, 0, u"\xD800z", nullptr, "?z"}));

TEST_F(CodePage, Utf8HasItsOwnRules) {
  BOOL used = FALSE;
  char out[8];
  SetLastError(0);
  // UTF-8 can encode every character, so a request to report use of the default character is
  // refused as a bad parameter.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A lone low surrogate is replaced by U+FFFD, whose UTF-8 form is EF BF BD; with
  // WC_ERR_INVALID_CHARS the same input fails instead.
  EXPECT_EQ(Hex(ToBytes(CP_UTF8, u"\xDC00")), "EF BF BD");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // The literal is split because a hex escape would otherwise take the b as one more digit. C0 and
  // AF are each replaced, hence two U+FFFD and not one.
  EXPECT_EQ(ToWide(CP_UTF8,
                   "a\xC0\xAF"
                   "b"),
            u"a\uFFFD\uFFFDb");  // an overlong form is invalid
  WCHAR w[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// The call is a plain function pointer, so the lambdas in the table cannot capture anything and
// must use constants or globals.
struct BadCall {
  const char* name;
  int (*call)();
  DWORD error;
};

class CodePageBad : public mfptest::TestRoot, public ::testing::WithParamInterface<BadCall> {};

TEST_P(CodePageBad, FailsWithThePlatformsError) {
  SetLastError(0);
  EXPECT_EQ(GetParam().call(), 0) << GetParam().name;
  EXPECT_EQ(GetLastError(), GetParam().error) << GetParam().name;
}

// Output buffers for the table's lambdas. They live at namespace scope to be reachable without a
// capture; their four elements are the limit the short-output rows exceed.
WCHAR g_w[4];
char g_a[4];

// Each row breaks one rule of the calls. A source length of 0 is an error, not an empty result,
// and -2 is no valid output size. The short-output rows need room for six and, since -1 includes
// the terminator, for seven characters in a buffer of four. WC_ERR_INVALID_CHARS is a bad flag for
// page 1252 although UTF-8 accepts it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageBad,
    ::testing::Values(
        BadCall{"null source", [] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 1, g_w, 4); },
                ERROR_INVALID_PARAMETER},
        BadCall{"empty source", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, g_w, 4); }, ERROR_INVALID_PARAMETER},
        BadCall{"negative size", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, g_w, -2); },
                ERROR_INVALID_PARAMETER},
        BadCall{"null output", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 4); },
                ERROR_INVALID_PARAMETER},
        BadCall{"unknown page", [] { return MultiByteToWideChar(12345, 0, "a", 1, g_w, 4); }, ERROR_INVALID_PARAMETER},
        BadCall{"bad flags", [] { return MultiByteToWideChar(1252, 0x100, "a", 1, g_w, 4); }, ERROR_INVALID_FLAGS},
        BadCall{"short output", [] { return MultiByteToWideChar(1252, 0, "abcdef", 6, g_w, 4); },
                ERROR_INSUFFICIENT_BUFFER},
        BadCall{"wide null source", [] { return WideCharToMultiByte(1252, 0, nullptr, 1, g_a, 4, nullptr, nullptr); },
                ERROR_INVALID_PARAMETER},
        BadCall{"wide short output",
                [] { return WideCharToMultiByte(1252, 0, u"abcdef", -1, g_a, 4, nullptr, nullptr); },
                ERROR_INSUFFICIENT_BUFFER},
        BadCall{"wide strict flag off UTF-8",
                [] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, g_a, 4, nullptr, nullptr); },
                ERROR_INVALID_FLAGS}));

TEST_F(CodePage, TheAnsiAndOemPagesFollowTheMachine) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  // The same byte is asked about again once the machine uses page 932, where it does start a
  // two-byte character.
  EXPECT_FALSE(IsDBCSLeadByte(0x93));
  plat::SetMachineSetting("LCID", u"1041");  // without ACP: the locale's pages
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x93));
  // A0 lies in the gap between the two lead-byte ranges of page 932, 81 to 9F and E0 to FC.
  EXPECT_FALSE(IsDBCSLeadByte(0xA0));
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA"), u"日");
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\x93\xFA"), u"日");
  // A thread that chose another locale converts CP_THREAD_ACP with that locale's page.
  ASSERT_TRUE(SetThreadLocale(1049));
  // C6 is this letter in page 1251, the page of the thread's locale. CP_ACP must not follow the
  // thread, which the next check shows with 932 bytes.
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\xC6"), u"Ж");
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA"), u"日");
  // Returning to the user's locale brings CP_THREAD_ACP back to 932.
  ASSERT_TRUE(SetThreadLocale(GetUserDefaultLCID()));
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\x93\xFA"), u"日");
  // Explicit ACP and OEMCP settings win over the pages that the LCID still in force would give.
  plat::SetMachineSetting("ACP", u"1251");
  plat::SetMachineSetting("OEMCP", u"866");
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(plat::ToAnsi(u"Ж"), "\xC6");
  EXPECT_EQ(plat::ToOem(u"Ж"), "\x86");
}

// The pages are worked out again whenever the machine settings change, however they change:
// replaced or edited by another program, removed, or set while another thread already
// converted with the old page.
TEST_F(CodePage, TheAnsiPageFollowsEveryChangeOfTheMachineSettings) {
  plat::SetMachineSetting("ACP", u"932");
  EXPECT_EQ(GetACP(), 932u);
  const auto path = plat::SystemRoot() / "machine.ini";
  // The stream is a temporary, closed at the end of the statement, so the text has left its buffer
  // before the next call asks for the page.
  auto write = [](const std::filesystem::path& to, const char* text) {
    std::ofstream(to, std::ios::binary | std::ios::trunc) << text;
  };
  // The new settings are written beside the file and renamed over it, so the path suddenly names a
  // different file. The step after this edits the file in place, the other way it can change.
  auto other = path;
  other += ".other";
  write(other, "ACP=1251\n");
  std::filesystem::rename(other, path);
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(plat::ToAnsi(u"Ж"), "\xC6");
  write(path, "LCID=1041\n");  // in place; without ACP the locale's page
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  // With the file gone neither ACP nor LCID is set, so both pages return to the defaults rather
  // than staying at 932.
  std::filesystem::remove(path);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  UINT seen = 0;
  // The join comes before the read of seen, so the result is complete. The thread must see the
  // same page as this one, first the default and then the newly set 1250.
  std::thread([&] { seen = GetACP(); }).join();
  EXPECT_EQ(seen, 1252u);
  plat::SetMachineSetting("ACP", u"1250");
  std::thread([&] { seen = GetACP(); }).join();
  EXPECT_EQ(seen, 1250u);
  EXPECT_EQ(GetACP(), 1250u);
}

// A cut to a byte field never keeps a lead byte without its trail byte.
TEST_F(CodePage, CutAtCharacterKeepsWholeCharacters) {
  // The two pages differ on purpose: CP_ACP cuts by the rules of 932 and CP_OEMCP by those of 936,
  // so a mix-up of the two would show.
  plat::SetMachineSetting("ACP", u"932");
  plat::SetMachineSetting("OEMCP", u"936");
  struct Case {
    UINT cp;
    std::string bytes;
    std::size_t max;
    std::string cut;
  };
  // In the first row the limit of 2 would keep 82 without A0, so the cut moves back to 1. The same
  // pair under page 1252 is two separate characters, and a limit of 1 keeps the 82.
  const Case cases[] = {
      {CP_ACP,
       "a\x82\xA0"
       "b",
       2, "a"},  // HIRAGANA A straddles the end: cut before it
      {CP_ACP,
       "a\x82\xA0"
       "b",
       3, "a\x82\xA0"},
      {CP_ACP,
       "a\x82\xA0"
       "b",
       4,
       "a\x82\xA0"
       "b"},                                    // fits: unchanged
      {CP_ACP, "abcdef", 4, "abcd"},            // ASCII: cut at the length
      {CP_ACP, "\x82\xA0", 1, ""},              // nothing whole fits
      {CP_ACP, "\xB1\xB2\xB3", 2, "\xB1\xB2"},  // half-width katakana: one byte each
      {CP_OEMCP,
       "\xD6\xD0"
       "a",
       1, ""},                        // the OEM page's own lead bytes
      {1252, "\x82\xA0", 1, "\x82"},  // single-byte page: any byte boundary
      {932, "ab", 0, ""},
  };
  for (const Case& k : cases) {
    // Names the case in a failure message by its bytes and limit, since the strings themselves are
    // often unprintable.
    SCOPED_TRACE(Hex(k.bytes) + " / " + std::to_string(k.max));
    EXPECT_EQ(Hex(k.cut), Hex(plat::CutAtCharacter(k.cp, k.bytes, k.max)));
  }
}

TEST_F(CodePage, CodePageFacts) {
  CPINFO info{};
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  // The lead bytes are listed as pairs of first and last values, closed by a pair of zeros: 81 to
  // 9F, then E0 to FC. A single-byte page has no pair, so its first entry is already 0.
  const BYTE leads[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(std::memcmp(info.LeadByte, leads, sizeof leads), 0);
  ASSERT_TRUE(GetCPInfo(1252, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  EXPECT_EQ(info.LeadByte[0], 0);
  EXPECT_FALSE(GetCPInfo(4242, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The answer depends on the page passed in, not on the machine's: 81 is a lead byte in 936 and
  // an ordinary byte in 1250.
  EXPECT_TRUE(IsDBCSLeadByteEx(936, 0x81));
  EXPECT_FALSE(IsDBCSLeadByteEx(1250, 0x81));
}

}  // namespace
