// The address texts: subnet range, the octet-wise range test, the IPv6 full, compressed and
// checked forms.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "address_text.h"

namespace disc {
namespace {

// For literals known to be good: value() throws on text that does not parse, so a mistyped table
// entry fails the test instead of being compared as some other address.
Ipv4 A(const char* text) { return ParseIpv4(text).value(); }

TEST(AddressText, ParseIpv4AcceptsDottedDecimalOnly) {
  struct Case {
    const char* text;
    std::optional<Ipv4> want;
  };
  // Nothing is trimmed or guessed: a trailing dot or space fails the whole text, and 0001 is
  // refused for its four digits although its value would fit an octet.
  const std::vector<Case> cases = {
      {"192.0.2.17", Ipv4{192, 0, 2, 17}},
      {"0.0.0.0", Ipv4{0, 0, 0, 0}},
      {"255.255.255.255", Ipv4{255, 255, 255, 255}},
      {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"", std::nullopt},
      {"1..2.3", std::nullopt},
      {"0001.2.3.4", std::nullopt},
      {"host", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.want) << c.text;
  EXPECT_EQ(FormatIpv4(Ipv4{10, 0, 1, 255}), "10.0.1.255");
}

TEST(AddressText, SubnetRangeIsOneBlockPerOctet) {
  struct Case {
    const char* mask;
    const char* address;
    const char* from;
    const char* to;
  };
  const std::vector<Case> cases = {
      {"255.255.254.0", "192.168.3.77", "192.168.2.0", "192.168.3.255"},
      {"0.0.0.0", "192.168.3.77", "0.0.0.0", "0.0.0.0"},
      {"255.255.255.0", "192.0.2.17", "192.0.2.0", "192.0.2.255"},
      {"255.255.255.255", "192.0.2.17", "192.0.2.17", "192.0.2.17"},
      // zero bits not at the end of an octet: the low zero bits alone make the block
      {"255.255.240.15", "10.1.37.200", "10.1.32.200", "10.1.47.200"},
      {"0.255.255.0", "10.1.2.3", "0.1.2.0", "255.1.2.255"},
  };
  for (const Case& c : cases) {
    const auto range = ComputeSubnetRange(A(c.mask), A(c.address));
    EXPECT_EQ(range.first, c.from) << c.mask << " " << c.address;
    EXPECT_EQ(range.second, c.to) << c.mask << " " << c.address;
  }
}

TEST(AddressText, RangeTestIsOctetByOctet) {
  struct Case {
    const char* address;
    const char* from;
    const char* to;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"10.0.0.30", "10.0.0.5", "10.0.1.20", false},  // last octet above 20
      {"10.0.1.3", "10.0.0.5", "10.0.1.20", false},   // last octet below 5
      {"10.0.0.10", "10.0.0.5", "10.0.1.20", true},  {"10.0.1.5", "10.0.0.200", "10.0.1.10", false},
      {"10.0.0.5", "10.0.0.5", "10.0.1.20", true},  // both ends inclusive
      {"10.0.1.20", "10.0.0.5", "10.0.1.20", true},  {"11.0.0.10", "10.0.0.5", "10.0.1.20", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsAddressAtLeast(A(c.address), A(c.from)) && IsAddressAtMost(A(c.address), A(c.to)), c.inside)
        << c.address;
}

TEST(AddressText, TrimSpacesDropsLeadingAndCutsAtTheNextSpace) {
  EXPECT_EQ(TrimSpaces("  fe80::1  x"), "fe80::1");
  EXPECT_EQ(TrimSpaces("abc"), "abc");
  EXPECT_EQ(TrimSpaces("   "), "");
  // Only the space character ends the text; a tab is kept as part of it.
  EXPECT_EQ(TrimSpaces("a\tb c"), "a\tb");
}

TEST(AddressText, ExpandIPv6Text) {
  // Seven zero groups, each with its colon, 35 characters in all. The first 30 are six groups,
  // which is what "1::" needs between its first and last group.
  const std::string z = "0000:0000:0000:0000:0000:0000:0000:";
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  // The result is lower case with four digits to a group. An embedded IPv4 part is refused here,
  // whereas FullIPv6Form converts it.
  const std::vector<Case> cases = {
      {"FE80::1", "fe80:0000:0000:0000:0000:0000:0000:0001"},
      {"::", z + "0000"},
      {"::1", z + "0001"},
      {"1::", "0001:" + z.substr(0, 30) + "0000"},
      {"  fe80::1 trailing", "fe80:0000:0000:0000:0000:0000:0000:0001"},
      {"2001:db8:0:0:1:0:0:1", "2001:0db8:0000:0000:0001:0000:0000:0001"},
      {"fe80:0000:0000:0000:0000:0000:0000:0001", "fe80:0000:0000:0000:0000:0000:0000:0001"},
      {"1::2::3", std::nullopt},
      {"12345::1", std::nullopt},
      {"fe80::g", std::nullopt},
      {"::ffff:1.2.3.4", std::nullopt},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},  // nine groups do not fit the full form
      {"0000:0000:0000:0000:0000:0000:0000:00001", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandIPv6Text(c.text), c.want) << (c.text ? c.text : "(null)");
  // The length limit of 60 applies before the spaces are trimmed: 58 spaces and "::1" make 61
  // characters and fail, while 57 make 60 and pass.
  EXPECT_EQ(ExpandIPv6Text((std::string(58, ' ') + "::1").c_str()), std::nullopt);  // 61 characters
  EXPECT_EQ(ExpandIPv6Text((std::string(57, ' ') + "::1").c_str()), z + "0001");
}

// The form range ends and answers are compared in: an embedded IPv4 part, which the entry
// check takes, becomes the last two groups, so such an end admits what it names.
TEST(AddressText, FullIPv6Form) {
  const std::string mapped = "0000:0000:0000:0000:0000:ffff:c0a8:010a";
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"::ffff:192.168.1.10", mapped},
      {"::FFFF:C0A8:10A", mapped},
      {" ::ffff:192.168.1.10 x", mapped},
      {"::0.0.0.1", "0000:0000:0000:0000:0000:0000:0000:0001"},
      {"1:2:3:4:5:6:255.255.255.255", "0001:0002:0003:0004:0005:0006:ffff:ffff"},
      {"0000:0000:0000:0000:0000:ffff:100.2.3.4", "0000:0000:0000:0000:0000:ffff:6402:0304"},  // 39 characters
      {"fe80::1", "fe80:0000:0000:0000:0000:0000:0000:0001"},
      {"FE80:0000:0000:0000:0000:0000:0000:0001", "FE80:0000:0000:0000:0000:0000:0000:0001"},  // full: as it is
      {"::192.168.01.256", std::nullopt},
      {"::1.2.3", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"fe80::g", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FullIPv6Form(c.text), c.want) << c.text;
}

TEST(AddressText, IsValidIPv6Text) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Leading spaces and anything after the next space are ignored, but a scope suffix such as %4 is
  // refused. Without "::" the groups must fill all sixteen bytes. The dotted part needs four
  // octets up to 255 with no leading zero, and it has to come last.
  const std::vector<Case> cases = {
      {"fe80::1", true},
      {"::1", true},
      {"::ffff:192.168.1.10", true},
      {"2001:db8:0:0:1:0:0:1", true},
      {"::", true},
      {" fe80::1", true},
      {"fe80::1 and more", true},
      {"::0.0.0.0", true},
      {"FE80:0000:0000:0000:0000:0000:0000:0001", true},
      {"1:2:3:4:5:6:7:8:9", false},
      {"12345::1", false},
      {"fe80::1%4", false},
      {"1::2::3", false},
      {"::192.168.01.256", false},
      {"1.2.3.4", false},
      {"1:2:3:4:5:6:7", false},  // fourteen bytes without "::"
      {"::1.2.3", false},        // two dots
      {"::00.1.1.1", false},
      {"::1.2.3.4:5", false},  // a colon after a dot
      {"abcd", false},         // no separator
      {"", false},
      {"   ", false},
      {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidIPv6Text(c.text), c.valid) << (c.text ? c.text : "(null)");
  // The limit counts the leading spaces here too: these 61 characters fail although "::1" alone is
  // valid.
  EXPECT_FALSE(IsValidIPv6Text((std::string(58, ' ') + "::1").c_str()));
}

TEST(AddressText, CompressIPv6Text) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  // The first run of zero groups becomes "::", even when it is a single group and a longer run
  // follows: 2001:0db8:0000:0001 and then three zero groups gives 2001:db8::1:0:0:0:1. The input
  // must already be in the full form of 39 characters; one leading space is tolerated, two are
  // not.
  const std::vector<Case> cases = {
      {"fe80:0000:0000:0000:0202:b3ff:fe1e:8329", "fe80::202:b3ff:fe1e:8329"},
      {"0000:0000:0000:0000:0000:0000:0000:0001", "::1"},
      {"2001:0db8:0000:0001:0000:0000:0000:0001", "2001:db8::1:0:0:0:1"},
      {"0000:0000:0000:0000:0000:0000:0000:0000", "::"},
      {"0001:0002:0003:0004:0005:0006:0007:0000", "1:2:3:4:5:6:7::"},
      {"FE80:0001:0002:0003:0004:0005:0006:0007", "fe80:1:2:3:4:5:6:7"},
      {" fe80:0000:0000:0000:0000:0000:0000:0001", "fe80::1"},
      {"fe80::1", std::nullopt},
      {"fe80:0000:0000:0000:0000:0000:0000:000g", std::nullopt},
      {"fe80-0000:0000:0000:0000:0000:0000:0001", std::nullopt},
      {"  fe80:0000:0000:0000:0000:0000:0000:0001", std::nullopt},  // 41 characters
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CompressIPv6Text(c.text), c.want) << (c.text ? c.text : "(null)");
}

// Colons alone decide, not validity: "a:b:c" passes with two although it is no complete address,
// and a text with a single colon does not.
TEST(AddressText, IsIPv6TextNeedsTwoColons) {
  EXPECT_TRUE(IsIPv6Text("fe80::1"));
  EXPECT_TRUE(IsIPv6Text("a:b:c"));
  EXPECT_FALSE(IsIPv6Text("0000000a:00aa00bb00cc"));
  EXPECT_FALSE(IsIPv6Text("192.0.2.17"));
}

}  // namespace
}  // namespace disc
