// Table-driven converters between the devices' and directories' character sets and UTF-16
// (little-endian, two bytes a character), independent of the code pages installed on the
// machine. Every converter takes (source length in bytes, source, destination capacity in
// bytes, out: bytes written, destination), sets *written to 0 first and to the total on
// success, and returns 1, or 0 when the destination capacity would be exceeded. None writes
// a terminator. A multibyte sequence cut short by the end of the source is never read past.
#pragma once

#include <cstdint>

namespace codepage {

using Converter = int (*)(std::uint32_t source_bytes, const std::uint8_t* source, std::uint32_t capacity,
                          std::uint32_t* written, std::uint8_t* destination);

// Decoders, a code page to UTF-16. An invalid pair gives U+0000 (Shift_JIS: U+3013).
int DecodeGb2312(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                 std::uint8_t* dst);
int DecodeHangul(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                 std::uint8_t* dst);
int DecodeBig5(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written, std::uint8_t* dst);
int DecodeEucJp(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written, std::uint8_t* dst);
int DecodeShiftJis(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                   std::uint8_t* dst);
int DecodeUtf8(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written, std::uint8_t* dst);

// Encoders, UTF-16 to a code page. `row` of EncodeSingleByte is code page - 1250 (0..7; the
// rows of 1255 and 1256 are empty). Characters without a mapping: skipped by the single-byte
// encoder, the geta mark (0x81 0xAC) in Shift_JIS, '?' in the other double-byte encoders.
int EncodeSingleByte(int row, std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                     std::uint8_t* dst);
int EncodeShiftJis(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                   std::uint8_t* dst);
int EncodeGbk(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written, std::uint8_t* dst);
int EncodeHangul(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written,
                 std::uint8_t* dst);
int EncodeBig5(std::uint32_t n, const std::uint8_t* src, std::uint32_t cap, std::uint32_t* written, std::uint8_t* dst);

// Directory character sets of ConvertCharset.
enum CharsetKind { kUtf8 = 1, kShiftJis = 2, kEucJp = 3, kNoConversion = 4, kGb2312 = 5, kBig5 = 6, kKorean = 7 };
inline constexpr std::uint32_t kCharsetBufferSize = 512;

// Converts the zero-terminated `source` of `kind` into `target_code_page` (the machine's ANSI
// code page) in `destination`, a cleared buffer of kCharsetBufferSize bytes; the text always
// stays terminated (at most 511 bytes are written). Nonzero on success, 0 on failure.
int ConvertCharset(int kind, const char* source, char* destination, unsigned target_code_page);

}  // namespace codepage
