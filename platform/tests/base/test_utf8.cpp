// The one UTF-8 decoder: each maximal subpart of an ill-formed sequence is one U+FFFD, the
// same through every way the layer decodes UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "plat/utf8.h"
#include "win/winnls.h"
#include "win/winerror.h"

namespace {

// The label names the row in a failure trace. The bytes come from a plain literal, so a row with a
// zero byte would end there.
struct Case {
  const char* label;
  std::string bytes;
  std::u16string text;
};

// Some literals are split before "b" because a hex escape takes in the hex digits that follow it:
// "\x82b" would be read as one escape. The "edges" row holds the first and last characters of the
// encoded lengths and both neighbours of the surrogate range.
const Case kCases[] = {
    {"ascii", "abc", u"abc"},
    {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
    {"edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     u"\u0080\u07FF\u0800\uD7FF\uE000\U00010000\U0010FFFF"},
    // Cut: the valid start of a sequence is one subpart.
    {"cut_two_at_end", "a\xC3", u"a\uFFFD"},
    {"cut_three_at_end", "a\xE2\x82", u"a\uFFFD"},
    {"cut_four_at_end", "a\xF0\x9F\x98", u"a\uFFFD"},
    {"cut_before_ascii",
     "\xE2\x82"
     "b",
     u"\uFFFDb"},
    {"cut_four_before_ascii",
     "\xF0\x9F\x98"
     "b",
     u"\uFFFDb"},
    {"cut_then_new_lead", "\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC"},
    // Overlong: the lead byte alone, then each continuation byte.
    {"overlong_two", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"overlong_c1", "\xC1\xBF", u"\uFFFD\uFFFD"},
    {"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong_four", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    // Surrogates and values past U+10FFFF.
    {"surrogate_high", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"surrogate_low", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"past_10ffff", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead_f5", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead_ff",
     "a\xFF"
     "b",
     u"a\uFFFDb"},
    // Stray continuation bytes.
    {"stray_one",
     "a\x80"
     "b",
     u"a\uFFFDb"},
    {"stray_run", "\x80\xBF\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"after_complete", "\xC3\xA9\xA9", u"\u00E9\uFFFD"},
    // The example of Unicode's chapter 3: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
    {"unicode_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
};

TEST(Utf8, EachMaximalSubpartOfAnIllFormedSequenceIsOneReplacement) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(plat::Utf8ToUtf16(c.bytes), c.text);
    EXPECT_EQ(plat::FromUtf8(c.bytes), c.text);
    EXPECT_EQ(plat::DecodeCodePage(CP_UTF8, c.bytes), c.text);
    // Judged from the expected text, so a row with a correctly encoded U+FFFD would be taken for
    // ill-formed here.
    const bool well_formed = c.text.find(u'\uFFFD') == std::u16string::npos;
    // With the strict flag, ill-formed input gives no value instead of replacements.
    EXPECT_EQ(plat::DecodeCodePage(CP_UTF8, c.bytes, true).has_value(), well_formed);
    // The longest expected text has ten units, so 32 leave room.
    WCHAR out[32] = {};
    // The byte count is passed without a terminator, so none is written and the result is cut by
    // the returned count.
    const int n = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 32);
    EXPECT_EQ(std::u16string(out, static_cast<std::size_t>(n > 0 ? n : 0)), c.text);
  }
}

TEST(Utf8, OneStepGivesTheCharacterAndTheBytesItTakes) {
  struct Step {
    std::string bytes;
    char32_t code;
    std::size_t length;
    bool valid;
  };
  // For ill-formed input the length is that of the maximal subpart, which tells a caller where to
  // go on. E0 must be followed by A0 to BF, so in E0 9F 80 the lead stands alone and the length is
  // 1. F4 8F is a valid start that 41 breaks off, so the length is 2.
  const Step steps[] = {
      {"A", U'A', 1, true},
      {"\xE2\x82\xAC"
       "x",
       U'\u20AC', 3, true},
      {"\xF0\x9F\x98", 0xFFFD, 3, false},
      {"\xE0\x9F\x80", 0xFFFD, 1, false},
      {"\xF4\x8F\x41", 0xFFFD, 2, false},
      {"\x80", 0xFFFD, 1, false},
  };
  for (const Step& s : steps) {
    const plat::Utf8Char c = plat::DecodeUtf8Char(s.bytes);
    EXPECT_EQ(c.code, s.code) << s.bytes;
    EXPECT_EQ(c.length, s.length) << s.bytes;
    EXPECT_EQ(c.valid, s.valid) << s.bytes;
  }
}

}  // namespace
