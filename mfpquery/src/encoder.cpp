/*
 * Turns UCS-2 text, given as little-endian bytes, into the bytes of a code page and drops
 * characters that have no mapping. EncodeForCodePage picks the encoder; the four East Asian ones
 * share ByCharacter, which feeds a table encoder one character at a time, and the rest goes to a
 * plain Latin-1 copy. Lengths and capacities are in bytes, the output gets no terminator, and a
 * return of 1 does not mean that every character was kept.
 */
#include "mfpquery/encoder.h"

#include <codepage/convert.h>

namespace mfpq {
namespace {

using Single = int (*)(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*, std::uint8_t*);

// The table encoders of the address-book converters, one character at a time, so that a
// character without a mapping is left out instead of becoming the converter's replacement.
int ByCharacter(Single encode, std::uint16_t replacement, std::uint32_t in_len, const std::uint8_t* in,
                std::uint32_t cap, std::uint32_t* written, std::uint8_t* out, bool (*skip)(std::uint16_t) = nullptr) {
  std::uint32_t total = 0;
  *written = 0;
  // An odd last byte is ignored, as it is half a character.
  for (std::uint32_t i = 0; i + 1 < in_len; i += 2) {
    const std::uint16_t u = static_cast<std::uint16_t>(in[i] | (in[i + 1] << 8));
    if (skip && skip(u)) continue;
    std::uint8_t bytes[2];
    std::uint32_t n = 0;
    encode(2, in + i, sizeof bytes, &n, bytes);
    const std::uint16_t code = n == 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : bytes[0];
    // A replacement code counts as unmapped unless the source really was that character: a typed
    // question mark is kept, and so is U+3013, whose own Shift-JIS code is 0x81AC.
    if (n == 0 || (code == replacement && u != (replacement == '?' ? u'?' : u'\u3013'))) continue;
    // A double-byte character is written whole or not at all. With room for 3 bytes and two such
    // characters, 2 bytes are written, the count is 2 and the result is 0.
    if (total + n > cap) {
      *written = total;
      return 0;
    }
    for (std::uint32_t k = 0; k < n; ++k) out[total++] = bytes[k];
  }
  *written = total;
  return 1;
}

}  // namespace

int Ucs2ToCp936(std::uint32_t n, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* w, std::uint8_t* out) {
  return ByCharacter(codepage::EncodeGbk, '?', n, in, cap, w, out);
}
int Ucs2ToCp950(std::uint32_t n, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* w, std::uint8_t* out) {
  return ByCharacter(codepage::EncodeBig5, '?', n, in, cap, w, out);
}
int Ucs2ToCp949(std::uint32_t n, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* w, std::uint8_t* out) {
  return ByCharacter(codepage::EncodeHangul, '?', n, in, cap, w, out);
}
int Ucs2ToCp932(std::uint32_t n, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* w, std::uint8_t* out) {
  // U+FF60 is no half-width katakana and has no JIS mapping.
  return ByCharacter(codepage::EncodeShiftJis, 0x81AC, n, in, cap, w, out, [](std::uint16_t u) { return u == 0xFF60; });
}

// Unlike ByCharacter, this checks the room before writing anything and counts characters that
// would be dropped: 6 input bytes need a capacity of 3.
int Ucs2ToSingleByte(int row, std::uint32_t n, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* w,
                     std::uint8_t* out) {
  *w = 0;
  // Only the Latin-1 row is built in; the device queries use no other.
  if (row != 1 || cap < n / 2) return 0;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    const std::uint16_t u = static_cast<std::uint16_t>(in[i] | (in[i + 1] << 8));
    // Latin-1 codes equal the first 256 Unicode values, so U+00E9 becomes 0xE9 directly.
    if (u <= 0xFF) out[total++] = static_cast<std::uint8_t>(u);
  }
  *w = total;
  return 1;
}

int EncodeForCodePage(unsigned cp, std::uint32_t n, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* w,
                      std::uint8_t* out) {
  switch (cp) {
    case 936: return Ucs2ToCp936(n, in, cap, w, out);
    case 950: return Ucs2ToCp950(n, in, cap, w, out);
    case 932: return Ucs2ToCp932(n, in, cap, w, out);
    case 949: return Ucs2ToCp949(n, in, cap, w, out);
    // Any other code page number gets Latin-1, so with 1252 the euro sign, U+20AC, is dropped.
    default: return Ucs2ToSingleByte(1, n, in, cap, w, out);
  }
}

}  // namespace mfpq
