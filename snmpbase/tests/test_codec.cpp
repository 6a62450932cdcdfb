// SNMPv1 messages to and from bytes: golden bytes of the wire format, every syntax through a
// round trip, and hostile input that must give "no message", never a crash.
#include <gtest/gtest.h>

#include <random>

#include <snmpbase/codec.h>

namespace {

using Bytes = std::vector<unsigned char>;

// A response to request 0x1234 for sysName.0 = "ab", community "public".
const Bytes kResponse = {0x30, 0x29, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xa2, 0x1c,
                         0x02, 0x02, 0x12, 0x34, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x10, 0x30, 0x0e, 0x06,
                         0x08, 0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x04, 0x02, 'a',  'b'};

// Makes the bytes readable in failure messages. Two digits, a space and the terminating NUL fill t
// exactly.
std::string Hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (unsigned char c : b) {
    std::snprintf(t, sizeof t, "%02x ", c);
    s += t;
  }
  return s;
}

TEST(CodecTest, DecodesAnAgentsResponse) {
  auto m = snmpbase::DecodeMessage(kResponse.data(), kResponse.size());
  ASSERT_TRUE(m) << Hex(kResponse);
  // The wire carries 0 for SNMPv1; 1 would mean version 2c.
  EXPECT_EQ(m->version, 0);
  EXPECT_EQ(m->community, "public");
  EXPECT_EQ(m->pdu_type, sNMP_PDU_RESPONSE);
  EXPECT_EQ(m->request_id, 0x1234);
  EXPECT_EQ(m->error_status, 0);
  ASSERT_EQ(m->vbs.size(), 1u);
  // BER packs the first two sub-identifiers into one byte: 0x2b is 43, or 1 * 40 + 3, hence the
  // leading 1.3.
  EXPECT_STREQ(m->vbs[0].get_printable_oid(), "1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(m->vbs[0].get_syntax(), static_cast<SmiUINT32>(sNMP_SYNTAX_OCTETS));
  EXPECT_STREQ(m->vbs[0].get_printable_value(), "ab");
}

TEST(CodecTest, EveryValueSyntaxSurvivesARoundTrip) {
  snmpbase::Message m;
  m.community = "public";
  m.pdu_type = sNMP_PDU_RESPONSE;
  // The largest positive 32-bit integer, so the request id needs its full four bytes.
  m.request_id = 0x7FFFFFFF;
  m.error_status = 2;
  m.error_index = 3;
  // One binding per value syntax, all under the same name, so that only the values differ.
  std::vector<Vb> vbs(8, Vb(Oid("1.3.6.1.4.1.7261.1")));
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not give an int.
  vbs[0].set_value(-2147483647 - 1);
  // The explicit length keeps the NUL and the byte after it; taken as a C string, the value would
  // end after "a".
  vbs[1].set_value(OctetStr(reinterpret_cast<const unsigned char*>("a\0b"), 3));
  vbs[2].set_value(Oid("1.3.6.1.4.1.7261.2.3.18.1"));
  vbs[3].set_value(IpAddress("192.0.2.77"));
  // With its top bit set, this value needs a leading zero byte in BER, or it would read as
  // negative.
  vbs[4].set_unsigned(sNMP_SYNTAX_CNTR32, 4294967295u);
  vbs[5].set_unsigned(sNMP_SYNTAX_GAUGE32, 7);
  vbs[6].set_unsigned(sNMP_SYNTAX_TIMETICKS, 8640123);
  vbs[7].set_null();
  m.vbs = vbs;
  Bytes wire = snmpbase::EncodeMessage(m);
  ASSERT_FALSE(wire.empty());
  auto back = snmpbase::DecodeMessage(wire.data(), wire.size());
  ASSERT_TRUE(back) << Hex(wire);
  EXPECT_EQ(back->request_id, m.request_id);
  EXPECT_EQ(back->error_status, 2);
  EXPECT_EQ(back->error_index, 3);
  ASSERT_EQ(back->vbs.size(), vbs.size());
  for (size_t i = 0; i < vbs.size(); ++i) {
    EXPECT_EQ(back->vbs[i].get_syntax(), vbs[i].get_syntax()) << i;
    EXPECT_STREQ(back->vbs[i].get_printable_value(), vbs[i].get_printable_value()) << i;
  }
  OctetStr with_nul;
  back->vbs[1].get_value(with_nul);
  // Three bytes, with the embedded NUL counted, where strlen would stop at 1.
  EXPECT_EQ(with_nul.len(), 3u);
}

// An empty result is how the encoder refuses. Each step restores what the previous one spoiled, so
// every refusal has a single cause.
TEST(CodecTest, RefusesWhatCannotBeEncoded) {
  snmpbase::Message m;
  m.vbs.push_back(Vb(Oid("1.3.6.1.2.1.1.5.0")));
  m.community = std::string(256, 'c');
  EXPECT_TRUE(snmpbase::EncodeMessage(m).empty());
  m.community = "public";
  // The first two sub-identifiers share one byte, so a name with only one has no encoding.
  m.vbs.push_back(Vb(Oid("1")));  // too short for BER
  EXPECT_TRUE(snmpbase::EncodeMessage(m).empty());
  m.vbs.pop_back();
  // An SNMPv1 trap has a different layout, without the request id and error fields that the other
  // PDUs carry.
  m.pdu_type = sNMP_PDU_V1TRAP;
  EXPECT_TRUE(snmpbase::EncodeMessage(m).empty());
}

TEST(CodecTest, HostileBytesGiveNoMessage) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"no sequence", {0x04, 0x02, 'a', 'b'}},
      {"length past the data", {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01}},
      {"version 2c",
       [] {
         // Index 4 is the version's value: 30 29 opens the message and 02 01 announces a one-byte
         // integer.
         Bytes b = kResponse;
         b[4] = 0x01;
         return b;
       }()},
      {"trap PDU",
       [] {
         Bytes b = kResponse;
         // Index 13 is the PDU's tag, right behind the community text: 0xa2 marks a response, 0xa4
         // a trap.
         b[13] = 0xa4;
         return b;
       }()},
      {"value of an SNMPv2 exception",
       [] {
         // Index 39 is the value's tag, 0x04 for an octet string in the good message.
         Bytes b = kResponse;
         b[39] = 0x81;  // noSuchInstance is no SNMPv1 value
         return b;
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(snmpbase::DecodeMessage(c.bytes.data(), c.bytes.size())) << c.what;

  // Every cut of a good message, and many corrupted copies.
  for (size_t n = 0; n < kResponse.size(); ++n)
    EXPECT_FALSE(snmpbase::DecodeMessage(kResponse.data(), n)) << "cut at " << n;
  // The fixed seed makes each run corrupt the same bytes, so a failing round can be repeated.
  std::mt19937 rng(7261);
  for (int round = 0; round < 20000; ++round) {
    Bytes b = kResponse;
    for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<unsigned char>(rng());
    auto m = snmpbase::DecodeMessage(b.data(), b.size());
    // A corrupted copy can still be a well-formed message, so neither outcome is asserted.
    // Printing the values makes the library work through whatever it accepted, and a crash there
    // fails the test.
    if (m) {
      for (const Vb& vb : m->vbs) (void)vb.get_printable_value();
    }
  }
}

}  // namespace
