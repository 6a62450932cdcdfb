// The box-name encoders over code-page samples: ASCII, one double-byte character of each page,
// half-width katakana, characters a page cannot hold (left out) and output that would pass
// the capacity (what fits is kept, the result is 0).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mfpquery/encoder.h"

namespace {

std::vector<std::uint8_t> LowByteFirst(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

TEST(Encoder, CodePageSamples) {
  struct Row {
    unsigned code_page;
    std::u16string text;
    std::uint32_t cap;
    int result;
    std::vector<std::uint8_t> bytes;
  } rows[] = {
      {936, u"A\u4E2D", 260, 1, {0x41, 0xD6, 0xD0}},
      {950, u"A\u4E2D", 260, 1, {0x41, 0xA4, 0xA4}},
      {949, u"\uAC00b", 260, 1, {0xB0, 0xA1, 0x62}},
      {932, u"\u3042\uFF71", 260, 1, {0x82, 0xA0, 0xB1}},  // half-width katakana: low byte + 0x40
      {1252, u"\u00E9\u0085z", 260, 1, {0xE9, 0x85, 0x7A}},
      // Characters the page cannot hold are left out.
      {936, u"\uAC00x", 260, 1, {0x78}},
      {950, u"\u0E01x", 260, 1, {0x78}},
      {949, u"\u0E01x", 260, 1, {0x78}},
      {932, u"\uAC00\uFF60x", 260, 1, {0x78}},
      {1252, u"\u0100\u3042y", 260, 1, {0x79}},
      {437, u"\u00FC", 260, 1, {0xFC}},  // every other page: Latin-1
      // Output that would pass the capacity: what fits is kept.
      {936, u"A\u4E2D", 2, 0, {0x41}},
      {949, u"\uAC00\uAC00", 3, 0, {0xB0, 0xA1}},
      {932, u"\uFF71\u3042", 2, 0, {0xB1}},
      {1252, u"ab", 1, 0, {}},  // a capacity below half the input length
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.code_page << " row " << (&r - rows));
    const std::vector<std::uint8_t> in = LowByteFirst(r.text);
    std::vector<std::uint8_t> out(300, 0xEE);
    std::uint32_t written = 12345;
    EXPECT_EQ(r.result, mfpq::EncodeForCodePage(r.code_page, static_cast<std::uint32_t>(in.size()), in.data(), r.cap,
                                                &written, out.data()));
    ASSERT_EQ(written, r.bytes.size());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + written), r.bytes);
    EXPECT_EQ(out[written], 0xEE);  // nothing past what was written
  }
}

TEST(Encoder, SingleByteRowsWithoutATable) {
  const std::vector<std::uint8_t> in = LowByteFirst(u"ab");
  std::uint8_t out[8];
  for (int row : {0, 3, 4, 6, 7}) {
    std::uint32_t written = 9;
    EXPECT_EQ(0, mfpq::Ucs2ToSingleByte(row, 4, in.data(), sizeof out, &written, out)) << row;
    EXPECT_EQ(written, 0u);
  }
}

}  // namespace
