// Converter vectors, the rules where they differ from iconv, capacities, and agreement with
// iconv over whole tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codepage/convert.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fn = std::function<int(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*, std::uint8_t*)>;

// Lays units out low byte first, as the converters store them: 0x3042 becomes 42 30.
Bytes U16(std::initializer_list<std::uint16_t> units) {
  Bytes b;
  for (auto u : units) b.push_back(u & 0xFF), b.push_back(u >> 8);
  return b;
}

// Runs a converter with a roomy destination; returns nullopt-like empty + false on failure.
bool Convert(const Fn& f, const Bytes& in, Bytes* out, std::uint32_t cap = 256) {
  // The nonzero fill makes a byte that was counted as written but never stored show up in the
  // comparison.
  out->assign(cap, 0xEE);
  // Starting from a value no case produces proves that a failing converter sets the count to 0
  // itself, which the check below relies on.
  std::uint32_t written = 12345;
  int r = f(static_cast<std::uint32_t>(in.size()), in.data(), cap, &written, out->data());
  if (r != 1) {
    EXPECT_EQ(0u, written);
    return false;
  }
  out->resize(written);
  return true;
}

// Binds the row number so that EncodeSingleByte fits the common converter signature; row 0 is code
// page 1250.
Fn Row(int row) {
  return [row](std::uint32_t n, const std::uint8_t* s, std::uint32_t c, std::uint32_t* w, std::uint8_t* d) {
    return codepage::EncodeSingleByte(row, n, s, c, w, d);
  };
}

struct Vector {
  const char* what;
  Fn fn;
  Bytes in, out;
};

TEST(Converters, Vectors) {
  using namespace codepage;
  // Malformed input shows how many bytes each decoder consumes. In "gb bad trail", B0 41 is taken
  // as a pair and gives one U+0000, then F8, above the last lead 0xF7, gives the second. In "sjis
  // row outside", lead 0x80 leads to row 0x1F and 0xF0 to row 0x7F, just outside 0x21..0x7E on
  // either side.
  const Vector cases[] = {
      {"sjis hiragana", DecodeShiftJis, {0x82, 0xA0}, U16({0x3042})},
      {"sjis half-width kana", DecodeShiftJis, {0xB1, 0x41}, U16({0xFF71, 0x41})},
      {"sjis JIS X 0212 fallback", DecodeShiftJis, {0x85, 0x40}, U16({0x00C6})},
      {"sjis row outside: geta", DecodeShiftJis, {0x80, 0x40, 0xF0, 0x40}, U16({0x3013, 0x3013})},
      {"sjis column outside: geta", DecodeShiftJis, {0x81, 0x30}, U16({0x3013})},
      {"sjis lead at the end", DecodeShiftJis, {0x41, 0x82}, U16({0x41, 0x3013})},
      {"euc hiragana", DecodeEucJp, {0xA4, 0xA2}, U16({0x3042})},
      {"euc half-width kana", DecodeEucJp, {0x8E, 0xB1}, U16({0xFF71})},
      {"euc bad trail: U+0000, two bytes", DecodeEucJp, {0xA4, 0x41, 0x42}, U16({0, 0x42})},
      {"euc JIS X 0212 bad: three bytes", DecodeEucJp, {0x8F, 0xA2, 0x41, 0x43}, U16({0, 0x43})},
      {"euc stray byte", DecodeEucJp, {0x80, 0x41}, U16({0, 0x41})},
      {"gb", DecodeGb2312, {0xB0, 0xA1, 0x41}, U16({0x554A, 0x41})},
      {"gb bad trail", DecodeGb2312, {0xB0, 0x41, 0xF8}, U16({0, 0})},
      {"hangul", DecodeHangul, {0xB0, 0xA1, 0x81, 0x41}, U16({0xAC00, 0xAC02})},
      {"big5", DecodeBig5, {0xA4, 0x40}, U16({0x4E00})},
      {"utf8", DecodeUtf8, {0x41, 0xC3, 0xA9, 0xE3, 0x81, 0x82}, U16({0x41, 0xE9, 0x3042})},
      {"utf8 skips four-byte forms and stray bytes",
       DecodeUtf8,
       {0xF0, 0x9F, 0x98, 0x80, 0x80, 0x42, 0xE3, 0x81},
       U16({0x42})},
      {"enc sjis", EncodeShiftJis, U16({0x3042, 0x41, 0xFF71}), {0x82, 0xA0, 0x41, 0xB1}},
      {"enc sjis geta for an unknown character", EncodeShiftJis, U16({0xAC00}), {0x81, 0xAC}},
      {"enc sjis odd row", EncodeShiftJis, U16({0x4E9C}), {0x88, 0x9F}},
      {"enc 1250", Row(0), U16({0x0104, 0x41}), {0xA5, 0x41}},
      {"enc 1251", Row(1), U16({0x0410}), {0xC0}},
      {"enc 1257", Row(7), U16({0x0100}), {0xC2}},
      {"enc 1250 leaves out unmapped and high characters", Row(0), U16({0x0410, 0x3042, 0x42}), {0x42}},
      {"enc gbk", EncodeGbk, U16({0x554A, 0x41}), {0xB0, 0xA1, 0x41}},
      {"enc hangul", EncodeHangul, U16({0xAC00}), {0xB0, 0xA1}},
      {"enc big5", EncodeBig5, U16({0x4E00}), {0xA4, 0x40}},
      {"enc big5 without mapping", EncodeBig5, U16({0xAC00, 0x41}), {'?', 0x41}},
  };
  for (const Vector& v : cases) {
    SCOPED_TRACE(v.what);
    Bytes out;
    // A failed conversion ends the whole test, as there is no output to compare; a wrong result
    // lets the later cases run.
    ASSERT_TRUE(Convert(v.fn, v.in, &out));
    EXPECT_EQ(v.out, out);
  }
}

TEST(Converters, CapacityIsExact) {
  using namespace codepage;
  const Vector cases[] = {
      {"decode", DecodeShiftJis, {0x82, 0xA0, 0x41}, U16({0x3042, 0x41})},
      {"decode utf8", DecodeUtf8, {0xE3, 0x81, 0x82}, U16({0x3042})},
      {"encode pair", EncodeShiftJis, U16({0x41, 0x3042}), {0x41, 0x82, 0xA0}},
      {"encode gbk", EncodeGbk, U16({0x554A}), {0xB0, 0xA1}},
  };
  for (const Vector& v : cases) {
    SCOPED_TRACE(v.what);
    Bytes out;
    // The expected size is the exact capacity: it must succeed, and one byte less must fail. For
    // "encode pair" with 2 bytes, 0x41 is stored first, then the pair would need 3, so the call
    // fails although it has already written a byte.
    auto cap = static_cast<std::uint32_t>(v.out.size());
    ASSERT_TRUE(Convert(v.fn, v.in, &out, cap));
    EXPECT_EQ(v.out, out);
    EXPECT_FALSE(Convert(v.fn, v.in, &out, cap - 1));
  }
  Bytes out;
  EXPECT_FALSE(Convert(Row(0), U16({0x41, 0x42}), &out, 1));  // below the number of characters
  EXPECT_FALSE(Convert(Row(5), U16({0x41}), &out));           // 1255: an empty row
  EXPECT_FALSE(Convert(Row(8), U16({0x41}), &out));
}

// One UTF-16 unit from iconv, or -1.
struct Iconv {
  // The object owns this handle and closes it on destruction, so instances stay local and are not
  // copied.
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() { iconv_close(cd); }
  // Takes the bytes by value because iconv wants a non-const input pointer. An empty result means
  // that iconv rejected the input.
  Bytes Run(Bytes in) {
    // A call without buffers returns the descriptor to its initial state, so one conversion cannot
    // affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    Bytes out(16);
    char* ip = reinterpret_cast<char*>(in.data());
    char* op = reinterpret_cast<char*>(out.data());
    size_t il = in.size(), ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return {};
    // iconv lowers ol by what it writes, so the difference is the output length.
    out.resize(out.size() - ol);
    return out;
  }
};

// Every valid cell of a double-byte set decodes as iconv decodes it, where iconv gives one
// character.
void CompareDecoder(const char* charset, const Fn& fn, unsigned lead_lo, unsigned lead_hi, unsigned trail_lo,
                    unsigned trail_hi, int* compared) {
  Iconv ic("UTF-16LE", charset);
  // A charset name unknown to iconv stops here. The assertion leaves only this function, and the
  // calling test goes on with the next set.
  ASSERT_NE(reinterpret_cast<iconv_t>(-1), ic.cd) << charset;
  int mismatches = 0;
  for (unsigned l = lead_lo; l <= lead_hi; ++l) {
    for (unsigned t = trail_lo; t <= trail_hi; ++t) {
      Bytes in{static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(t)};
      Bytes want = ic.Run(in);
      // Skips pairs that iconv rejects or turns into more than one unit; nothing is checked for
      // those.
      if (want.size() != 2) continue;
      Bytes got;
      ASSERT_TRUE(Convert(fn, in, &got));
      ++*compared;
      // The counter rises only on a mismatch, so at most five are printed per charset even when a
      // whole table is off.
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << charset << " " << std::hex << l << " " << t << ": " << int(got[0] | got[1] << 8)
                      << " != " << int(want[0] | want[1] << 8);
    }
  }
}

TEST(Converters, DecodersAgreeWithIconv) {
  using namespace codepage;
  int n = 0;
  CompareDecoder("GB2312", DecodeGb2312, 0xA1, 0xF7, 0xA1, 0xFE, &n);
  CompareDecoder("CP949", DecodeHangul, 0x81, 0xFD, 0x41, 0xFE, &n);
  CompareDecoder("CP950", DecodeBig5, 0xA1, 0xF9, 0x40, 0xFE, &n);
  // Covers only the two-byte JIS X 0208 area of EUC-JP; the 0x8E and 0x8F forms are left to the
  // vectors above.
  CompareDecoder("EUC-JP", DecodeEucJp, 0xA1, 0xFE, 0xA1, 0xFE, &n);
  // Keeps the test from passing by skipping everything. The four ranges hold 8178 + 23750 + 16999
  // + 8836 = 57763 pairs, and more than 40000 must really have been compared.
  EXPECT_GT(n, 40000);
}

TEST(Converters, ShiftJisRuleAgreesWithIconvOverJisX0208) {
  // The Shift_JIS decoder and encoder reach the JIS X 0208 cells through the byte rule;
  // iconv's EUC-JP gives the same cells by plain offsets.
  Iconv euc("UTF-16LE", "EUC-JP");
  Iconv sjis("UTF-16LE", "SHIFT_JIS");
  int checked = 0;
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned col = 0x21; col <= 0x7E; ++col) {
      // EUC-JP bytes are the JIS row and column plus 0x80, so row 0x24, column 0x22 becomes A4 A2.
      Bytes want = euc.Run({static_cast<std::uint8_t>(row + 0x80), static_cast<std::uint8_t>(col + 0x80)});
      if (want.size() != 2) continue;
      // Works out the Shift_JIS pair independently of the encoder. Integer division puts rows 0x23
      // and 0x24 on the same lead, 0x12 + 0x70 = 0x82; from row 0x5F the leads continue at 0xE0.
      unsigned lead = (row + 1) / 2 + (row < 0x5F ? 0x70 : 0xB0);
      unsigned trail = (row & 1) ? col + 0x1F + (col >= 0x60) : col + 0x7E;
      Bytes sj{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      Bytes got;
      ASSERT_TRUE(Convert(codepage::DecodeShiftJis, sj, &got));
      EXPECT_EQ(want, got) << std::hex << row << col;
      Bytes back;
      ASSERT_TRUE(Convert(codepage::EncodeShiftJis, got, &back));
      // The round trip must return to the same cell, not merely to some cell with that character.
      EXPECT_EQ(sj, back) << std::hex << row << col;
      // iconv's own Shift_JIS agrees wherever it maps the pair to the same character.
      Bytes theirs = sjis.Run(sj);
      // A difference from iconv's own Shift_JIS is no failure by itself; it only lowers the count,
      // which must stay above 6000.
      if (theirs == want) ++checked;
    }
  }
  EXPECT_GT(checked, 6000);
}

TEST(Converters, DoubleByteEncodersAgreeWithIconv) {
  const std::pair<const char*, codepage::Converter> sets[] = {
      {"CP936", codepage::EncodeGbk}, {"CP949", codepage::EncodeHangul}, {"CP950", codepage::EncodeBig5}};
  for (auto& [cp, fn] : sets) {
    Iconv ic(cp, "UTF-16LE");
    int compared = 0;
    // The step of 7 samples 9344 units up to 0xFFFF, which keeps the run short while still
    // reaching all parts of the table.
    for (unsigned u = 0x80; u < 0x10000; u += 7) {
      // Surrogate halves are not characters on their own.
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      Bytes in = U16({static_cast<std::uint16_t>(u)});
      Bytes want = ic.Run(in);
      // Only double-byte results are compared. Characters iconv cannot map are skipped, since the
      // encoder writes '?' for them.
      if (want.size() != 2) continue;
      Bytes got;
      ASSERT_TRUE(Convert(fn, in, &got));
      EXPECT_EQ(want, got) << cp << " " << std::hex << u;
      ++compared;
    }
    EXPECT_GT(compared, 1000) << cp;
  }
}

TEST(ConvertCharset, ChoosesTheConversionByKindAndTarget) {
  struct Case {
    const char* what;
    int kind;
    std::string in;
    unsigned target;
    std::string out;
  };
  // Kinds are given as plain numbers, so these cases also pin their values. The literal with "a"
  // after \xA1 is split because a hex escape would otherwise swallow the letter as another digit.
  const Case cases[] = {
      {"same set copies byte for byte", 2, "\x82\xA0\xB1", 932, "\x82\xA0\xB1"},
      {"no conversion", 4, "\xFF\xFE", 1252, "\xFF\xFE"},
      {"EUC-JP to Shift_JIS", 3, "\xA4\xA2\x8E\xB1", 932, "\x82\xA0\xB1"},
      {"UTF-8 to Shift_JIS", 1, "\xE3\x81\x82", 932, "\x82\xA0"},
      {"UTF-8 to 1252 through the ANSI conversion", 1, "caf\xC3\xA9", 1252, "caf\xE9"},
      {"UTF-8 to 1252, unmapped", 1, "\xE3\x81\x82!", 1252, "?!"},
      {"GB to 1250 leaves out what 1250 lacks", 5,
       "\xB0\xA1"
       "a",
       1250, "a"},
      {"Korean to GBK", 7, "A", 936, "A"},
      {"unknown target uses 1252", 2,
       "\x82\xA0"
       "x",
       437, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The zero fill supplies the terminator, which ConvertCharset does not write.
    char dst[512] = {};
    // Checks for nonzero rather than 1, because the UTF-8 to 1252 path returns a byte count, 4 for
    // the "caf\xE9" case.
    EXPECT_NE(0, codepage::ConvertCharset(c.kind, c.in.c_str(), dst, c.target));
    EXPECT_EQ(c.out, std::string(dst));
  }
}

TEST(ConvertCharset, LongTextsStayTerminatedOrFail) {
  std::string copy(700, 'a');
  char dst[512] = {};
  EXPECT_EQ(1, codepage::ConvertCharset(4, copy.c_str(), dst, 1252));
  EXPECT_EQ(511u, std::strlen(dst));
  // 256 two-byte characters decode to 512 bytes and just fill the intermediate buffer, so it is
  // the encoder that fails, on the last pair.
  std::string kana(256 * 2, '\0');
  for (std::size_t i = 0; i < kana.size(); i += 2) kana[i] = '\xA4', kana[i + 1] = '\xA2';
  char dst2[512] = {};
  EXPECT_EQ(0, codepage::ConvertCharset(3, kana.c_str(), dst2, 932));  // 512 bytes do not fit in 511
  // Here the decoder fails instead: 300 units need 600 bytes.
  std::string too_long(300, 'b');
  char dst3[512] = {};
  EXPECT_EQ(0, codepage::ConvertCharset(3, too_long.c_str(), dst3, 932));  // 300 characters > 256
}

}  // namespace
