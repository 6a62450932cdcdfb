// The pure address rules: literal tests, port-name rules, channel choice, SID text.
#include <gtest/gtest.h>

#include "mfpquery/address.h"

namespace {

using namespace mfpq;

// Fewer than four groups are accepted, and so is an empty group between others, as in "1..2". A
// fifth group, a value above 255, a four-digit group, a letter, or text with no digit at all is
// refused.
TEST(AddressRules, DottedAddress) {
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {{"1.2.3.4", true},    {"1.2.3", true},     {"7", true}, {"1..2", true},    {"1.2.3.4.5", false},
               {"256.1.1.1", false}, {"1a.2.3.4", false}, {"", false}, {"1234.1", false}, {"...", false}};
  for (const Case& c : cases) EXPECT_EQ(IsDottedAddress(c.text), c.dotted) << c.text;
}

// Hyphens are turned into colons only under the ".ipv6-literal.net" suffix, which is then dropped:
// "fd00-77--11s4" becomes "fd00:77::11s4", with the "s4" part kept. Without the suffix the text
// comes back unchanged.
TEST(AddressRules, Ipv6LiteralsAndHyphenForms) {
  struct Case {
    const char* text;
    bool literal;
    const char* normalised;
  } cases[] = {
      {"fe80::1", true, "fe80::1"},
      {"::ffff:127.0.0.15", true, "::ffff:127.0.0.15"},  // IPv4-mapped: a literal stays whole
      {"64:ff9b::10.1.2.3", true, "64:ff9b::10.1.2.3"},
      {"fe80--1.ipv6-literal.net", true, "fe80::1"},
      {"fd00-77--11s4.ipv6-literal.net", true, "fd00:77::11s4"},
      {"my-print-srv.corp", false, "my-print-srv.corp"},  // a host name keeps its hyphens
      {"a-b-c", false, "a-b-c"},
      {"10.1.1.5", false, "10.1.1.5"},
      {"host1", false, "host1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIpv6AddressText(c.text), c.literal) << c.text;
    EXPECT_EQ(NormaliseIpv6Form(c.text), c.normalised) << c.text;
  }
  // A NUL inside is not read past: the part before it would be a literal, the text is not one.
  EXPECT_FALSE(IsIpv6AddressText(std::string("fe80--1\0x.ipv6-literal.net", 26)));
}

TEST(AddressRules, PortNameRules) {
  EXPECT_EQ(UncServerPart("\\\\server1\\queue"), "server1");
  EXPECT_EQ(UncServerPart("\\\\127.0.0.1\\queue"), "127.0.0.1");
  EXPECT_EQ(HostAndPortHost("LPT1:"), "LPT1");
  EXPECT_EQ(HostAndPortHost("host:9100"), "host");
  EXPECT_EQ(UrlHost("http://host1:631/ipp/x"), "host1");
  // The brackets are removed, and the colons between them do not end the host as a port's colon
  // does.
  EXPECT_EQ(UrlHost("http://[fe80::1]/x"), "fe80::1");
  EXPECT_EQ(UrlHost("https://10.0.0.7/printers/a"), "10.0.0.7");
  // A URL without a slash has no host, whereas FirstComponent returns a text without backslashes
  // whole.
  EXPECT_EQ(UrlHost("no-slash"), "");
  EXPECT_EQ(FirstComponent("\\\\srv\\queue"), "srv");
  EXPECT_EQ(FirstComponent("srv"), "srv");
}

TEST(AddressRules, ChannelChoice) {
  EXPECT_EQ(ClassifyDeviceAddress("fe80::1"), Channel::kUdp6);
  // At 35 characters this is longer than the 21-character IPX form below, so being an IPv6 literal
  // has to win over length.
  EXPECT_EQ(ClassifyDeviceAddress("2001:db8:aaaa:bbbb:cccc:dddd:eeee:1"), Channel::kUdp6);
  EXPECT_EQ(ClassifyDeviceAddress("0000000a-00c0a8010203"), Channel::kIpx);
  EXPECT_EQ(ClassifyDeviceAddress("printer-host.corp1"), Channel::kIpx);  // 18 characters
  EXPECT_EQ(ClassifyDeviceAddress("10.1.1.5"), Channel::kUdp4);
  EXPECT_EQ(ClassifyDeviceAddress(""), Channel::kUdp4);
}

TEST(AddressRules, PortKindsInOrder) {
  auto yes = [] { return true; };
  auto no = [] { return false; };
  // Fails the test when called, which pins the order: the forms passed with it must be decided
  // before that lookup is made.
  auto never = [] {
    ADD_FAILURE() << "asked";
    return false;
  };
  EXPECT_EQ(ClassifyLocalPort("http://IP_x", never, never), LocalPortKind::kHttp);
  EXPECT_EQ(ClassifyLocalPort("ipp://h/ipp", never, never), LocalPortKind::kIpp);
  EXPECT_EQ(ClassifyLocalPort("IP_10.1.2.3", never, never), LocalPortKind::kTcpIp);
  EXPECT_EQ(ClassifyLocalPort("WSD-1234", never, never), LocalPortKind::kWsd);
  // The first lookup outranks the second, which is not asked once the first says yes.
  EXPECT_EQ(ClassifyLocalPort("Office", yes, never), LocalPortKind::kTcpKey);
  EXPECT_EQ(ClassifyLocalPort("\\\\s\\q", no, never), LocalPortKind::kUnc);
  EXPECT_EQ(ClassifyLocalPort("LPT1:", no, never), LocalPortKind::kHostPort);
  EXPECT_EQ(ClassifyLocalPort("10.1.1.5", no, never), LocalPortKind::kAddress);
  // Only a name that matches no textual form gets as far as the second lookup; its answer
  // separates kAddress from kUnknown.
  EXPECT_EQ(ClassifyLocalPort("USB001", no, yes), LocalPortKind::kAddress);
  EXPECT_EQ(ClassifyLocalPort("USB001", no, no), LocalPortKind::kUnknown);
  EXPECT_EQ(ClassifyNetworkPort("WSD-1", never), NetworkPortKind::kWsd);
  EXPECT_EQ(ClassifyNetworkPort("IP_1.2.3.4", never), NetworkPortKind::kTcpIp);
  EXPECT_EQ(ClassifyNetworkPort("\\\\s\\q", no), NetworkPortKind::kUnc);
  EXPECT_EQ(ClassifyNetworkPort("h:1", no), NetworkPortKind::kHostPort);
  // On a network port a plain name ends as kPrintServer, where a local port would end as kUnknown.
  EXPECT_EQ(ClassifyNetworkPort("Queue", no), NetworkPortKind::kPrintServer);
  // PortValue in server.cpp relies on this refusal, because it appends the port name to a registry
  // path.
  EXPECT_FALSE(IsPlainKeyName("a\\..\\b"));
  EXPECT_TRUE(IsPlainKeyName("IP_10.1.2.3"));
}

// Leading blanks are skipped and reading stops at the first character that is not a digit. Null,
// empty or non-numeric text gives 0, and a number that is too large stops at INT32_MAX.
TEST(AddressRules, FamilyTextAsInteger) {
  EXPECT_EQ(TextToInt("  7"), 7);
  EXPECT_EQ(TextToInt("-3x"), -3);
  EXPECT_EQ(TextToInt(""), 0);
  EXPECT_EQ(TextToInt("abc"), 0);
  EXPECT_EQ(TextToInt(nullptr), 0);
  EXPECT_EQ(TextToInt("99999999999"), INT32_MAX);
}

TEST(AddressRules, SidText) {
  const std::uint8_t nt[6] = {0, 0, 0, 0, 0, 5};
  EXPECT_EQ(SidText(1, nt, {21, 1004336348, 1177238915, 682003330, 1001}),
            "S-1-5-21-1004336348-1177238915-682003330-1001");
  // The six authority bytes are big-endian. With the upper two at zero the value is printed in
  // decimal, as the 5 above; here they are not, so all six appear as twelve hex digits.
  const std::uint8_t wide[6] = {0, 1, 0, 0, 0, 2};
  EXPECT_EQ(SidText(1, wide, {7}), "S-1-0x000100000002-7");
  EXPECT_EQ(SidTextSize(5), 88u);
}

}  // namespace
