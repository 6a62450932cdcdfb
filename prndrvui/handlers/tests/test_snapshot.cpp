// The snapshot's base64: the RFC 4648 vectors, the lenient decoder and the device mode's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prndriver/devmode.h"
#include "prnhandlers/snapshot.h"

namespace {

std::vector<BYTE> Bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

TEST(Snapshot, EncodesTheStandardVectors) {
  struct Case {
    const char* plain;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    const std::vector<BYTE> b = Bytes(c.plain);
    EXPECT_EQ(c.text, Base64Encode(b.data(), static_cast<std::uint32_t>(b.size()))) << c.plain;
    EXPECT_EQ(b, Base64Decode(c.text)) << c.text;
  }
  // These 24 bits split into 62, 63, 62 and 63, the two alphabet places that the text vectors
  // above do not reach.
  const std::vector<BYTE> high = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ("+/+/", Base64Encode(high.data(), 3));
}

TEST(Snapshot, DecoderStopsAtTheFirstCharacterOutsideTheAlphabet) {
  struct Case {
    std::string text;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"=Zm9v", {}},
      {"Zm9vY", Bytes("foo")},      // a single leftover character gives nothing
      {"Zm9vYg", Bytes("foob")},    // no fill needed
      {"Zm8=Zm9v", Bytes("fo")},    // nothing after the first fill
      {"Zm9v Zm9v", Bytes("foo")},  // a space ends it
      {"Zm9v\xC3\xA9Zm9v", Bytes("foo")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, Base64Decode(c.text)) << c.text;

  // A line break after 76 characters: only those 76 characters, 57 bytes.
  std::vector<BYTE> data(120);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 37 + 11);
  std::string text = Base64Encode(data.data(), 120);
  // 120 bytes encode to 160 characters, so the break falls inside the text after 19 whole groups:
  // 76 / 4 * 3 = 57 bytes.
  text.insert(76, "\r\n");
  const std::vector<BYTE> first = Base64Decode(text);
  ASSERT_EQ(57u, first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
}

TEST(Snapshot, TheWholeDeviceModeRoundTrips) {
  DevmodeBuffer dm;
  // i * 131 alone repeats every 256 bytes; adding i >> 8 shifts each further block, so a lost or
  // swapped block shows up.
  for (std::size_t i = 0; i < kDevmodeSize; ++i) dm.bytes[i] = static_cast<BYTE>(i * 131 + (i >> 8));
  const std::string text = Base64Encode(dm.bytes.data(), kDevmodeSize);
  // 5452 characters are 1363 groups; with exactly one fill character at the end that makes 1363 *
  // 3 - 1 = 4088 bytes.
  ASSERT_EQ(5452u, text.size());
  EXPECT_EQ('=', text.back());
  EXPECT_NE('=', text[text.size() - 2]);
  const std::vector<BYTE> back = Base64Decode(text);
  // The size has to be asserted first: std::equal takes its length from back alone and would read
  // past the other buffer if back were longer.
  ASSERT_EQ(kDevmodeSize, back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), dm.bytes.begin()));
}

}  // namespace
