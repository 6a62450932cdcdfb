// The frame's text helpers and the exchange-line readers.
#include <gtest/gtest.h>

#include <mfptest/root.h>

#include <string>
#include <vector>

#include "abmanager/frame.h"
#include "import.h"
#include "plat/testing/machine.h"

namespace {

class ManagerText : public mfptest::TestRoot {};

TEST_F(ManagerText, BlankTextIsOnlySpacesSingleOrDoubleByte) {
  // Under code page 932 the byte 0x81 leads a two-byte character, so the pairs in the table are
  // judged as one character each. Empty text, null and a tab do not count as blank.
  plat::SetMachineSetting("ACP", u"932");
  struct Case {
    const char* text;
    bool blank;
  } const cases[] = {
      {"", false},          {" ", true},   {"   ", true},       {"\x81\x40", true},  {"\x81\xC0", true},
      {" \x81\x40 ", true}, {" a", false}, {"\x82\xA0", false}, {"\x81\x41", false}, {"\t", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.blank, abmanager::IsBlankText(c.text)) << "[" << c.text << "]";
  EXPECT_FALSE(abmanager::IsBlankText(nullptr));
}

// Two colons decide, not a valid address: "a:b:c" passes, while the single colon of
// "0000000A:00C0DF123456" is not enough.
TEST_F(ManagerText, IpRule) {
  struct Case {
    const char* text;
    bool v6;
  } const cases[] = {
      {"192.168.0.1", false}, {"fe80::1", true}, {"0000000A:00C0DF123456", false}, {"a:b:c", true}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(c.v6, abmanager::IsIPv6Literal(c.text)) << c.text;
}

TEST_F(ManagerText, LongLinesComeInPiecesAndFieldsNeedTheirSeparators) {
  // The lines are views into the text, so the text outlives them.
  const std::string text = std::string(1500, 'x') + "\nab\n";
  // The limit counts one byte more than a piece can hold, so 1500 characters split into 1047 and
  // 453, and the line end stays with the second piece.
  auto lines = abmanager::ReadLines(text, 1048);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(1047u, lines[0].size());
  EXPECT_EQ(std::string(453, 'x') + "\n", lines[1]);
  EXPECT_EQ("ab\n", lines[2]);

  std::vector<std::string_view> f;
  // Every requested field needs a separator after it; what follows the last one is ignored.
  EXPECT_TRUE(abmanager::CutFields("a/*/b/*/rest", 2, &f));
  EXPECT_EQ((std::vector<std::string_view>{"a", "b"}), f);
  EXPECT_FALSE(abmanager::CutFields("a/*/b", 2, &f));
  // A separator that starts inside a double-byte character is not one: the lead byte 0x81
  // takes the '/' after it.
  plat::SetMachineSetting("ACP", u"932");
  EXPECT_TRUE(abmanager::CutFields("\x81/*/x/*/", 1, &f));
  EXPECT_EQ("\x81/*/x", std::string(f[0]));
}

TEST_F(ManagerText, NumbersAndEscapes) {
  struct Case {
    const char* text;
    int value;
  } const cases[] = {{"12", 12}, {"  -3x", -3}, {"+7", 7}, {"", 0}, {"x1", 0}, {"99999999999", 2147483647}};
  // Reading stops at the first character that is no digit, and a number too large is held at the
  // int maximum.
  for (const Case& c : cases) EXPECT_EQ(c.value, abmanager::NumberOf(c.text)) << c.text;
  EXPECT_EQ("a/*/b", abmanager::Unescape("a/ */b"));
  EXPECT_EQ("/*/x/*/", abmanager::Unescape("/ */x/ */"));
}

}  // namespace
