// The mapping tables of the converters, generated at build time (gen/cpgen.cpp) from the
// published mappings that the C library's iconv carries. Every entry is a 16-bit word;
// 0 marks an unassigned position.
#pragma once

#include <cstdint>

namespace codepage::tables {

inline constexpr std::uint16_t kNoPage = 0xFFFF;

extern const std::uint16_t kGbDecode[87 * 94];       // lead 0xA1..0xF7 x trail 0xA1..0xFE
extern const std::uint16_t kJis0208Decode[94 * 94];  // JIS row - 0x21 x column - 0x21
extern const std::uint16_t kJis0212Decode[94 * 94];
extern const std::uint16_t kHangulDecode[125 * 190];  // lead 0x81..0xFD x trail 0x41..0xFE
extern const std::uint16_t kBig5Decode[89 * 191];     // lead 0xA1..0xF9 x trail 0x40..0xFE

// Single-byte encoders: kSingleByteRows[row][high byte] is a page of kSingleBytePages (or
// kNoPage); the page's word for the low byte holds the code-page byte (0 = no mapping).
// Rows are code pages 1250..1257; the rows of 1255 and 1256 are empty.
extern const std::uint16_t kSingleByteRows[8][256];
extern const std::uint16_t kSingleBytePages[][256];
extern const bool kSingleByteRowPresent[8];

// JIS encoders: pages by the high byte of the UTF-16 code, words = first byte x 256 + second.
extern const std::uint16_t kJis0208EncodeRows[256];
extern const std::uint16_t kJis0212EncodeRows[256];
extern const std::uint16_t kJisEncodePages[][256];

// Double-byte encoders indexed by the UTF-16 code: lead byte in the high half.
extern const std::uint16_t kGbkEncode[65536];
extern const std::uint16_t kHangulEncode[65536];
extern const std::uint16_t kBig5Encode[65536];

}  // namespace codepage::tables
