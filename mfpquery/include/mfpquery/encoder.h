// The box-name encoders: UTF-16 text (low byte first) to the ANSI code page of the process.
// Lengths and capacities are in bytes. Each returns 1, or 0 as soon as the next output would
// pass the capacity (the output then holds what was written so far); `written` gets the
// number of bytes written either way. Characters a table cannot hold are left out.
#pragma once

#include <cstdint>

namespace mfpq {

int Ucs2ToCp936(std::uint32_t in_len, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* written,
                std::uint8_t* out);
int Ucs2ToCp950(std::uint32_t in_len, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* written,
                std::uint8_t* out);
int Ucs2ToCp949(std::uint32_t in_len, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* written,
                std::uint8_t* out);
// Half-width katakana U+FF61..U+FF9F become one byte (low byte + 0x40).
int Ucs2ToCp932(std::uint32_t in_len, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* written,
                std::uint8_t* out);
// Row 1 is ISO 8859-1 (U+00A0..U+00FF as themselves); rows 0, 3, 4 and 6 or more have no table
// here (0), nor does a capacity below half the input length. Characters up to U+009F are their
// low byte; from U+3000 up they are left out.
int Ucs2ToSingleByte(int row, std::uint32_t in_len, const std::uint8_t* in, std::uint32_t cap, std::uint32_t* written,
                     std::uint8_t* out);

// The encoder of `code_page` (936, 950, 932, 949; every other page: single-byte row 1).
int EncodeForCodePage(unsigned code_page, std::uint32_t in_len, const std::uint8_t* in, std::uint32_t cap,
                      std::uint32_t* written, std::uint8_t* out);

}  // namespace mfpq
