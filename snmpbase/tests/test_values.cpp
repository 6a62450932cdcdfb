// Object identifiers, octet strings, addresses, bindings and PDUs: parsing, printed forms
// and the bounds every getter keeps.
#include <gtest/gtest.h>

#include <cstring>

#include <snmpbase/snmpbase.h>

namespace {

// Text that does not parse gives an invalid Oid that prints as an empty string. One leading dot is
// accepted and dropped, and 4294967295 is the largest sub-identifier that fits.
TEST(OidTest, ParsesDottedTextAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    bool valid;
    const char* printed;
  } cases[] = {
      {"1.3.6.1.2.1.1.2.0", true, "1.3.6.1.2.1.1.2.0"},
      {".1.3.6.1", true, "1.3.6.1"},
      {"1.3.6.4294967295", true, "1.3.6.4294967295"},
      {"1.3.6.4294967296", false, ""},  // sub-identifier past 32 bits
      {"1..3", false, ""},
      {"1.3.", false, ""},
      {"1.3a", false, ""},
      {"-1.3", false, ""},
  };
  for (const Case& c : cases) {
    Oid o(c.text);
    EXPECT_EQ(o.valid(), c.valid) << c.text;
    EXPECT_STREQ(o.get_printable(), c.printed) << c.text;
  }
  // One sub-identifier plus 127 more makes 128, the most a name may have; adding another is
  // refused.
  std::string long_text = "1";
  for (int i = 1; i < 128; ++i) long_text += ".1";
  EXPECT_TRUE(Oid(long_text).valid());
  EXPECT_FALSE(Oid(long_text + ".1").valid());  // 129 sub-identifiers
}

TEST(OidTest, OrdersAndAppendsAsAgentsDo) {
  EXPECT_LT(Oid("1.3.6.1.2"), Oid("1.3.6.1.10"));  // by number, not by text
  // A name sorts before its own extensions, which is why a GET-NEXT on a table column finds its
  // first row.
  EXPECT_LT(Oid("1.3.6.1"), Oid("1.3.6.1.0"));
  EXPECT_TRUE(Oid("1.3.6.1.4.1.7261.2.3.18.1").starts_with(Oid("1.3.6.1.4.1.7261")));
  // Whole sub-identifiers are compared: 72610 begins with the digits of 7261 but is a different
  // number.
  EXPECT_FALSE(Oid("1.3.6.1.4.1.72610").starts_with(Oid("1.3.6.1.4.1.7261")));
  Oid name("1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1");
  name += ".1";
  EXPECT_STREQ(name.get_printable(), "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1");
  name += 7ul;
  // Drops the last two sub-identifiers, the 1 and the 7 just added, which brings back the starting
  // name.
  name.trim(2);
  EXPECT_STREQ(name.get_printable(), "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1");
  // Only the first three sub-identifiers count, so the differing fourth, 9 against 1, is not
  // looked at.
  EXPECT_EQ(Oid("1.3.6.9").nCompare(3, Oid("1.3.6.1")), 0);
  // Appending text that does not parse spoils the whole name instead of leaving it as it was.
  name += "x";
  EXPECT_FALSE(name.valid());
}

// A single byte that is not text turns the whole string into hexadecimal: "a" followed by 0x01
// prints as "61 01". Line ends and the high bytes used here still pass as text.
TEST(OctetStrTest, PrintsTextOrHexadecimal) {
  EXPECT_STREQ(OctetStr("Floor 2\r\n").get_printable(), "Floor 2\r\n");
  const unsigned char with_nul[] = {'A', 'B', 0};
  EXPECT_STREQ(OctetStr(with_nul, 3).get_printable(), "AB");  // one terminating NUL dropped
  const unsigned char utf16[] = {0x00, 0x42, 0x00, 0x6f};
  EXPECT_STREQ(OctetStr(utf16, 4).get_printable(), "00 42 00 6F");
  // The length counts the stored bytes, whatever form is printed.
  EXPECT_EQ(OctetStr(utf16, 4).len(), 4u);
  EXPECT_STREQ(OctetStr("").get_printable(), "");
  EXPECT_STREQ(OctetStr("\x93\xfa\x96\x7b").get_printable(), "\x93\xfa\x96\x7b");  // code-page text
  EXPECT_STREQ(OctetStr("a\x01").get_printable(), "61 01");
}

// A port makes an address a UDP one, written after ":" or "/" but printed after "/". IPv6 comes
// out shortened and in lower case, with brackets when a port follows, while an IPX address keeps
// the separator it was given.
TEST(AddressTest, GenericAddressFindsTheKindAndPrintsIt) {
  struct Case {
    const char* text;
    Address::addr_type type;
    const char* printed;
  } cases[] = {
      {"192.0.2.7", Address::type_ip, "192.0.2.7"},
      {"192.0.2.7:1161", Address::type_udp, "192.0.2.7/1161"},
      {"192.0.2.7/161", Address::type_udp, "192.0.2.7/161"},
      {"FE80:0000:0000:0000:0202:B3FF:FE1E:8329", Address::type_ip, "fe80::202:b3ff:fe1e:8329"},
      {"::1", Address::type_ip, "::1"},
      {"fe80::1%3", Address::type_ip, "fe80::1%3"},
      {"[fd00:77::11]:161", Address::type_udp, "[fd00:77::11]/161"},
      {"FF02::1/161", Address::type_udp, "[ff02::1]/161"},
      {"0000000a:00C0A8010203", Address::type_ipx, "0000000a:00c0a8010203"},
      {"0000000a-00c0a8010203", Address::type_ipx, "0000000a-00c0a8010203"},
      {"00000000:ffffffffffff/36879", Address::type_ipxsock, "00000000:ffffffffffff/36879"},
      {"192.0.2.300", Address::type_invalid, ""},
      {"192.0.2.7:99999", Address::type_invalid, ""},
      {"0000000a:00c0a80102", Address::type_invalid, ""},  // node too short; no name lookup either
      {"", Address::type_invalid, ""},
  };
  for (const Case& c : cases) {
    GenAddress g(c.text);
    EXPECT_EQ(g.get_type(), c.type) << c.text;
    EXPECT_EQ(g.valid(), c.type != Address::type_invalid) << c.text;
    EXPECT_STREQ(g.get_printable(), c.printed) << c.text;
  }
}

TEST(AddressTest, IpAddressGivesItsBytesAndUdpItsPort) {
  IpAddress a("10.0.1.5");
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.get_length(), 4);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[3], 5);
  // An index past either end gives 0 instead of reading outside the address; an IPv4 address has
  // indexes 0 to 3.
  EXPECT_EQ(a[4], 0);  // outside the address
  EXPECT_EQ(a[-1], 0);
  UdpAddress u("255.255.255.255:161");
  EXPECT_EQ(u.get_port(), 161);
  EXPECT_STREQ(u.get_printable(), "255.255.255.255/161");
  // Converting a generic address to an IpAddress drops the port, so the two compare equal.
  EXPECT_EQ(IpAddress(GenAddress("[fd00::5]/161")), IpAddress("fd00::5"));
  EXPECT_FALSE(IpAddress("not an address").valid());
  // A null text is accepted and gives an invalid address that prints as empty.
  IpxSockAddress any(nullptr);
  EXPECT_FALSE(any.valid());
  EXPECT_STREQ(any.get_printable(), "");
}

TEST(VbTest, GettersKeepToTheirSyntaxAndBuffers) {
  Vb vb(Oid("1.3.6.1.2.1.1.5.0"));
  vb.set_value("Front office");
  int i = 17;
  // A getter of the wrong type reports the mismatch and leaves the caller's variable alone, so a
  // default set beforehand survives.
  EXPECT_EQ(vb.get_value(i), SNMP_CLASS_INVALID);
  EXPECT_EQ(i, 17);
  // Room for five characters and the NUL, so "Front office" is cut to "Front" and still counts as
  // success.
  char small[6];
  EXPECT_EQ(vb.get_value(small, sizeof small), SNMP_CLASS_SUCCESS);
  EXPECT_STREQ(small, "Front");
  unsigned char raw[4];
  unsigned long n = 0;
  EXPECT_EQ(vb.get_value(raw, n, sizeof raw), SNMP_CLASS_SUCCESS);
  // The byte getter adds no NUL, so all four bytes hold data and n gives the number copied.
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::memcmp(raw, "Fron", 4), 0);

  vb.set_value(-2147483647 - 1);
  long l = 0;
  EXPECT_EQ(vb.get_value(l), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(l, -2147483647L - 1);
  EXPECT_STREQ(vb.get_printable_value(), "-2147483648");
  unsigned long u = 5;
  EXPECT_EQ(vb.get_value(u), SNMP_CLASS_INVALID);  // an integer is no counter

  // The unit is a hundredth of a second: 8640000 make one day, and the remaining 123 are 1.23
  // seconds.
  vb.set_unsigned(sNMP_SYNTAX_TIMETICKS, 8640123);
  EXPECT_STREQ(vb.get_printable_value(), "1 days, 00h:00m:01s.23");
  vb.set_null();
  EXPECT_STREQ(vb.get_printable_value(), "");
  // A null prints like an empty string, so only the syntax tells them apart.
  EXPECT_EQ(vb.get_syntax(), static_cast<SmiUINT32>(sNMP_SYNTAX_NULL));
}

TEST(PduTest, HoldsUpToFiftyBindingsAndTrimsFromTheEnd) {
  Pdu pdu;
  // The names end in 0 to 49 in the order added, so a trim from the end must leave the one ending
  // in .0.
  for (int k = 0; k < PDU_MAX_VBS; ++k) pdu += Vb(Oid(("1.3.6.1." + std::to_string(k)).c_str()));
  EXPECT_TRUE(pdu.valid());
  pdu += Vb(Oid("1.3.6.1.99"));
  // The binding over the limit is not stored, but it marks the whole PDU invalid, so the overflow
  // is noticed later.
  EXPECT_FALSE(pdu.valid());
  EXPECT_EQ(pdu.get_vb_count(), PDU_MAX_VBS);
  // Removes 49 of the 50 bindings, and a successful trim also makes the PDU valid again.
  EXPECT_TRUE(pdu.trim(PDU_MAX_VBS - 1));
  EXPECT_TRUE(pdu.valid());
  ASSERT_EQ(pdu.get_vb_count(), 1);
  Vb vb;
  EXPECT_TRUE(pdu.get_vb(vb, 0));
  EXPECT_STREQ(vb.get_printable_oid(), "1.3.6.1.0");
  EXPECT_FALSE(pdu.get_vb(vb, 1));
  EXPECT_FALSE(pdu.trim(0));
  // Asking for more than the one binding left is no error: the PDU simply becomes empty, whereas
  // trimming nothing reports false.
  EXPECT_TRUE(pdu.trim(5));
  EXPECT_EQ(pdu.get_vb_count(), 0);
}

TEST(TargetTest, DefaultsAreVersionOnePublicOneSecondOneRetry) {
  CTarget t{IpAddress("192.0.2.7")};
  EXPECT_TRUE(t.valid());
  EXPECT_EQ(t.get_version(), version1);
  // Hundredths of a second, so 100 is one second.
  EXPECT_EQ(t.get_timeout(), 100u);
  EXPECT_EQ(t.get_retry(), 1);
  EXPECT_EQ(t.get_readcommunity(), OctetStr("public"));
  t.set_retry(-3);
  // A negative count is taken as no retries, which still leaves the first try.
  EXPECT_EQ(t.get_retry(), 0);
  // set_address stores even an invalid address, so the target loses the good one it had.
  t.set_address(GenAddress("no such address!"));
  EXPECT_FALSE(t.valid());
}

TEST(SocketsTest, StartupAndCleanupAreCounted) {
  // The count is shared by the whole process, so the first check is made relative to its value on
  // entry.
  int before = Snmp::socket_users();
  Snmp::socket_startup();
  Snmp::socket_startup();
  EXPECT_EQ(Snmp::socket_users(), before + 2);
  Snmp::socket_cleanup();
  Snmp::socket_cleanup();
  Snmp::socket_cleanup();  // one too many does not go below zero
  // From 0 users, two startups and three cleanups would give -1, and the count is held at 0. From
  // 1 user the sum is exactly 0, so this check expects at most one user on entry.
  EXPECT_EQ(Snmp::socket_users(), 0);
}

}  // namespace
