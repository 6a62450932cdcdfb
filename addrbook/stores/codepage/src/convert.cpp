/*
 * Converts text between the character sets of address data and ANSI code pages, always through
 * UTF-16 held as little-endian byte pairs. ConvertCharset picks one decoder by source kind and one
 * encoder by target page, with a fixed stack buffer between them; equal sets are copied straight
 * through. The converters share one contract: input length in bytes, output capacity in bytes, 1
 * on success, and 0 with a written count of 0 on failure. Bad input does not fail a conversion; it
 * becomes a substitute or is left out, by rules that differ per set. No converter writes a
 * terminator.
 */
#include "codepage/convert.h"

#include <cstring>
#include <string>

#include "tables.h"
#include "win/winnls.h"

namespace codepage {
namespace {

namespace t = tables;

// Appends one UTF-16 unit; false when it would exceed the capacity.
bool PutUnit(std::uint16_t u, std::uint32_t cap, std::uint32_t* total, std::uint8_t* dst) {
  // The check comes before either byte is written, so a unit is stored whole or not at all. A unit
  // that ends exactly at the capacity still fits.
  if (*total + 2 > cap) return false;
  dst[(*total)++] = static_cast<std::uint8_t>(u & 0xFF);
  dst[(*total)++] = static_cast<std::uint8_t>(u >> 8);
  return true;
}

// Stores a code of one or two bytes, the high byte first, as double-byte sets put the lead byte in
// front. With count 1 the high half of the code is ignored.
bool PutBytes(std::uint16_t code, int count, std::uint32_t cap, std::uint32_t* total, std::uint8_t* dst) {
  if (*total + count > cap) return false;
  if (count == 2) dst[(*total)++] = static_cast<std::uint8_t>(code >> 8);
  dst[(*total)++] = static_cast<std::uint8_t>(code & 0xFF);
  return true;
}

// The decoders of the plain double-byte sets share one shape: a lead range, a trail range,
// a table of rows by lead and columns by trail.
int DecodeDoubleByte(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                     std::uint8_t* dst, unsigned lead_lo, unsigned lead_hi, unsigned trail_lo, unsigned trail_hi,
                     const std::uint16_t* table) {
  *written = 0;
  std::uint32_t total = 0;
  // The row width follows from the trail range, so the bounds a caller passes must match the
  // table's dimensions: 0xA1..0xFE gives 94 columns, 0x41..0xFE gives 190.
  const unsigned columns = trail_hi - trail_lo + 1;
  for (std::uint32_t i = 0; i < n;) {
    unsigned b = src[i];
    std::uint16_t u = 0;
    if (b < 0x80) {
      u = static_cast<std::uint16_t>(b);
      i += 1;
    } else if (b >= lead_lo && b <= lead_hi && i + 1 < n) {
      unsigned tr = src[i + 1];
      // For GB2312 the pair B0 A1 reads cell (0xB0 - 0xA1) * 94 + 0 = 1410, which holds U+554A. A
      // trail byte out of range leaves u at 0, and both bytes are consumed all the same.
      if (tr >= trail_lo && tr <= trail_hi) u = table[(b - lead_lo) * columns + (tr - trail_lo)];
      i += 2;
    } else {
      i += 1;  // any other byte (or a lead byte at the end): U+0000
    }
    if (!PutUnit(u, cap, &total, dst)) return 0;
  }
  *written = total;
  return 1;
}

// Two-step lookup: the high byte picks a page, the low byte the word in it. The kNoPage test must
// come first, because 0xFFFF is no index into the pages. 0 means no mapping.
std::uint16_t JisEncode(const std::uint16_t* rows, std::uint16_t u) {
  std::uint16_t page = rows[u >> 8];
  return page == t::kNoPage ? 0 : t::kJisEncodePages[page][u & 0xFF];
}

int EncodeFlat(const std::uint16_t* table, std::uint32_t n, const std::uint8_t* src, std::uint32_t cap,
               std::uint32_t* written, std::uint8_t* dst) {
  *written = 0;
  std::uint32_t total = 0;
  // An odd byte at the end is ignored, since only whole pairs form a unit. Surrogate halves are
  // looked up one by one like other units.
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    std::uint16_t u = static_cast<std::uint16_t>(src[i] | (src[i + 1] << 8));
    bool ok;
    if (u < 0x80) {
      ok = PutBytes(u, 1, cap, &total, dst);
    } else if (std::uint16_t code = table[u]; code != 0) {
      ok = PutBytes(code, 2, cap, &total, dst);
    } else {
      ok = PutBytes('?', 1, cap, &total, dst);  // no mapping: never two zero bytes
    }
    if (!ok) return 0;
  }
  *written = total;
  return 1;
}

}  // namespace

int DecodeGb2312(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  return DecodeDoubleByte(n, s, cap, w, d, 0xA1, 0xF7, 0xA1, 0xFE, t::kGbDecode);
}
int DecodeHangul(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  return DecodeDoubleByte(n, s, cap, w, d, 0x81, 0xFD, 0x41, 0xFE, t::kHangulDecode);
}
int DecodeBig5(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  return DecodeDoubleByte(n, s, cap, w, d, 0xA1, 0xF9, 0x40, 0xFE, t::kBig5Decode);
}

// The three-byte and kana prefixes 0x8F and 0x8E lie outside the 0xA1..0xFE lead range, so each
// byte matches one form only. A complete sequence with a bad trail byte is consumed at full length
// and gives a single U+0000.
int DecodeEucJp(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  *w = 0;
  std::uint32_t total = 0;
  auto in = [](unsigned b) { return b >= 0xA1 && b <= 0xFE; };
  for (std::uint32_t i = 0; i < n;) {
    unsigned b = s[i];
    std::uint16_t u = 0;
    if (b < 0x80) {
      u = static_cast<std::uint16_t>(b);
      i += 1;
    } else if (b == 0x8E && i + 1 < n) {
      unsigned k = s[i + 1];
      if (k >= 0xA1 && k <= 0xDF) u = static_cast<std::uint16_t>(k + 0xFEC0);  // half-width katakana
      i += 2;
    } else if (b == 0x8F && i + 2 < n) {
      if (in(s[i + 1]) && in(s[i + 2])) u = t::kJis0212Decode[(s[i + 1] - 0xA1) * 94 + (s[i + 2] - 0xA1)];
      i += 3;
    } else if (in(b) && i + 1 < n) {
      if (in(s[i + 1])) u = t::kJis0208Decode[(b - 0xA1) * 94 + (s[i + 1] - 0xA1)];
      i += 2;
    } else {
      // Setting i to n drops what is left after a cut prefix: 8F 41 at the end gives one U+0000
      // and no 'A'.
      i = (b == 0x8E || b == 0x8F) ? n : i + 1;  // a sequence cut short ends the text
    }
    if (!PutUnit(u, cap, &total, d)) return 0;
  }
  *w = total;
  return 1;
}

int DecodeShiftJis(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  *w = 0;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < n;) {
    unsigned b = s[i];
    std::uint16_t u;
    if (b < 0x80) {
      u = static_cast<std::uint16_t>(b);
      i += 1;
    } else if (b >= 0xA1 && b <= 0xDF) {
      u = static_cast<std::uint16_t>(b + 0xFEC0);
      i += 1;
    } else if (i + 1 >= n) {
      u = 0x3013;  // a lead byte without its trail byte
      i += 1;
    } else {
      unsigned tr = s[i + 1];
      // Each lead byte covers two JIS rows, so it is doubled and cut to 8 bits: leads 0x81..0x9F
      // become 0x02..0x3E and 0xE0 becomes 0xC0, which is why 0x3F separates the two lead ranges
      // below. For 82 A0 the value is 0x04, then row 0x24 and column 0x22, cell 3 * 94 + 1 = 283,
      // U+3042.
      std::uint8_t row = static_cast<std::uint8_t>(b * 2);
      unsigned col;
      if (tr < 0x9F) {
        row = static_cast<std::uint8_t>(row + (row < 0x3F ? 0x1F : 0x9F));
        // Trail bytes above 0x7E move down by one more because Shift_JIS leaves out 0x7F: 0x7E
        // gives column 0x5F and 0x80 gives 0x60.
        col = tr > 0x7E ? tr - 0x20 : tr - 0x1F;
      } else {
        row = static_cast<std::uint8_t>(row + (row < 0x3F ? 0x20 : 0xA0));
        col = tr - 0x7E;
      }
      // A trail byte below 0x1F wraps to 0xE1..0xFF here and so fails the column check.
      col &= 0xFF;
      if (row < 0x21 || row > 0x7E || col < 0x21 || col > 0x7E) {
        u = 0x3013;
      } else {
        unsigned cell = (row - 0x21) * 94 + (col - 0x21);
        // JIS X 0208 wins; JIS X 0212 serves only cells that 0208 leaves unassigned. The pair 85
        // 40 gives row 0x29, column 0x21, and U+00C6 from the second table. A cell empty in both
        // gives U+0000, not the geta mark.
        u = t::kJis0208Decode[cell] ? t::kJis0208Decode[cell] : t::kJis0212Decode[cell];
      }
      i += 2;
    }
    if (!PutUnit(u, cap, &total, d)) return 0;
  }
  *w = total;
  return 1;
}

// Builds units from one- to three-byte forms: E3 81 82 gives 0x3000 | 0x40 | 0x02 = U+3042. Unlike
// the other decoders it stores nothing for bytes it cannot use, so the output has no placeholder
// for them.
int DecodeUtf8(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  *w = 0;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < n;) {
    unsigned b = s[i];
    std::uint16_t u;
    if (b < 0x80) {
      u = static_cast<std::uint16_t>(b);
      i += 1;
    } else if (b >= 0xC0 && b <= 0xDF && i + 1 < n) {
      u = static_cast<std::uint16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
      u = static_cast<std::uint16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 3;
    } else {
      i += 1;  // continuation bytes alone, four-byte forms, sequences cut short: skipped
      continue;
    }
    if (!PutUnit(u, cap, &total, d)) return 0;
  }
  *w = total;
  return 1;
}

int EncodeSingleByte(int row, std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w,
                     std::uint8_t* d) {
  *w = 0;
  // Each unit yields at most one byte, so this single capacity check covers the unchecked writes
  // in the loop. It counts input units, so it can refuse a text whose unmapped characters would
  // have been left out.
  if (row < 0 || row >= 8 || !t::kSingleByteRowPresent[row] || cap < n / 2) return 0;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    std::uint16_t u = static_cast<std::uint16_t>(s[i] | (s[i + 1] << 8));
    if (u < 0x80) {
      d[total++] = static_cast<std::uint8_t>(u);
      continue;
    }
    if (u > 0x2FFF) continue;
    std::uint16_t page = t::kSingleByteRows[row][u >> 8];
    if (page == t::kNoPage) continue;
    std::uint8_t byte = static_cast<std::uint8_t>(t::kSingleBytePages[page][u & 0xFF] & 0xFF);
    // Unmapped characters vanish from the output; storing the 0 instead would end the text early
    // for a reader of C strings.
    if (byte != 0) d[total++] = byte;
  }
  *w = total;
  return 1;
}

int EncodeShiftJis(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  *w = 0;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    std::uint16_t u = static_cast<std::uint16_t>(s[i] | (s[i + 1] << 8));
    bool ok;
    if (u < 0x80) {
      ok = PutBytes(u, 1, cap, &total, d);
    } else if (u >= 0xFF60 && u <= 0xFF9F) {
      // Reverses the decoders' half-width katakana offset: 0xFF71 - 0xFEC0 = 0xB1.
      ok = PutBytes(static_cast<std::uint16_t>(u - 0xFEC0), 1, cap, &total, d);
    } else {
      std::uint16_t jis = JisEncode(t::kJis0208EncodeRows, u);
      if (jis == 0) jis = JisEncode(t::kJis0212EncodeRows, u);
      if (jis == 0) jis = 0x222E;  // the geta mark
      unsigned j1 = jis >> 8, j2 = jis & 0xFF;
      // Reverses the decoder's row pairing; odd is the first row of the pair that shares a lead
      // byte. U+3042 is JIS 0x2422, so odd is 0x23, lead 0x12 + 0x70 = 0x82 and trail 0x22 + 0x7E
      // = 0xA0. In odd rows, columns from 0x60 gain one to step over 0x7F.
      unsigned odd = (j1 & 1) ? j1 : j1 - 1;
      unsigned lead = (odd + 1) / 2 + (odd < 0x5F ? 0x70 : 0xB0);
      unsigned trail = (j1 & 1) ? j2 + 0x1F + (j2 >= 0x60 ? 1 : 0) : j2 + 0x7E;
      ok = PutBytes(static_cast<std::uint16_t>((lead << 8) | (trail & 0xFF)), 2, cap, &total, d);
    }
    if (!ok) return 0;
  }
  *w = total;
  return 1;
}

int EncodeGbk(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  return EncodeFlat(t::kGbkEncode, n, s, cap, w, d);
}
int EncodeHangul(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  return EncodeFlat(t::kHangulEncode, n, s, cap, w, d);
}
int EncodeBig5(std::uint32_t n, const std::uint8_t* s, std::uint32_t cap, std::uint32_t* w, std::uint8_t* d) {
  return EncodeFlat(t::kBig5Encode, n, s, cap, w, d);
}

namespace {

// UTF-16 to the ANSI code page for the single-byte targets of a UTF-8 source, through the
// platform's wide-to-multibyte conversion ('?' for a character without mapping). Returns the
// byte count, 0 on failure.
int WideToAnsi(const std::uint8_t* utf16, std::uint32_t bytes, char* dst, std::uint32_t cap, unsigned cp) {
  std::u16string wide(bytes / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(utf16[2 * i] | (utf16[2 * i + 1] << 8));
  if (wide.empty()) return 0;
  // With an explicit length that excludes a terminator, the platform call writes none either.
  return WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), dst, static_cast<int>(cap), nullptr,
                             nullptr);
}

}  // namespace

// The destination needs room for kCharsetBufferSize bytes and must be zero-filled beforehand,
// since no path terminates the text. Success is any nonzero value: WideToAnsi answers with a byte
// count, the other paths with 1.
int ConvertCharset(int kind, const char* source, char* destination, unsigned target) {
  if (!source || !destination) return 0;
  const std::uint32_t cap = kCharsetBufferSize - 1;  // the text stays terminated
  std::uint32_t length = static_cast<std::uint32_t>(std::strlen(source));
  auto* src = reinterpret_cast<const std::uint8_t*>(source);
  auto* dst = reinterpret_cast<std::uint8_t*>(destination);
  if (kind == kNoConversion || (kind == kShiftJis && target == 932) || (kind == kGb2312 && target == 936) ||
      (kind == kBig5 && target == 950) || (kind == kKorean && target == 949)) {
    // This path shortens a long text and still succeeds, whereas a conversion that does not fit
    // returns 0.
    std::memcpy(destination, source, std::min(length, cap));
    return 1;
  }
  std::uint8_t wide[kCharsetBufferSize] = {};
  std::uint32_t wide_bytes = 0;
  Converter decode = nullptr;
  switch (kind) {
    case kUtf8: decode = DecodeUtf8; break;
    case kShiftJis: decode = DecodeShiftJis; break;
    case kEucJp: decode = DecodeEucJp; break;
    case kGb2312: decode = DecodeGb2312; break;
    case kBig5: decode = DecodeBig5; break;
    case kKorean: decode = DecodeHangul; break;
    default: break;
  }
  // A kind without a decoder leaves wide_bytes at 0, so the encoder has nothing to write.
  if (decode && !decode(length, src, sizeof wide, &wide_bytes, wide)) return 0;
  bool cjk = target == 932 || target == 936 || target == 949 || target == 950;
  if (kind == kUtf8 && !cjk) return WideToAnsi(wide, wide_bytes, destination, cap, target);
  std::uint32_t written = 0;
  switch (target) {
    case 932: return EncodeShiftJis(wide_bytes, wide, cap, &written, dst);
    case 936: return EncodeGbk(wide_bytes, wide, cap, &written, dst);
    case 949: return EncodeHangul(wide_bytes, wide, cap, &written, dst);
    case 950: return EncodeBig5(wide_bytes, wide, cap, &written, dst);
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    // The row is the distance from 1250, so 1257 uses row 7. Pages 1255 and 1256 have empty rows
    // and take the default, row 2, which is 1252.
    case 1257: return EncodeSingleByte(static_cast<int>(target) - 1250, wide_bytes, wide, cap, &written, dst);
    default: return EncodeSingleByte(2, wide_bytes, wide, cap, &written, dst);
  }
}

}  // namespace codepage
