// Byte-string helpers for ANSI text in a given code page: lead-byte tests of the double-byte
// pages 932, 936, 949 and 950, and case handling that never touches a trail byte.
// Case folding covers the ASCII letters (the double-byte pages have no other single-byte
// letters; single-byte pages keep their other letters as they are).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace codepage {

// The machine's ANSI code page (GetACP).
unsigned AnsiCodePage();

bool IsLeadByte(unsigned code_page, unsigned char b);
// Length in bytes of the character starting at `pos` (1 or 2; 1 for a lead byte at the end).
std::size_t CharLength(unsigned code_page, std::string_view s, std::size_t pos);
// Lower-cases the ASCII letters in place, skipping the trail bytes of double-byte characters.
void LowerInPlace(unsigned code_page, char* s, std::size_t n);
std::string Lower(unsigned code_page, std::string_view s);
bool EqualsNoCase(unsigned code_page, std::string_view a, std::string_view b);
// The longest prefix of at most `max_bytes` bytes that does not split a double-byte character.
std::string_view CutToBytes(unsigned code_page, std::string_view s, std::size_t max_bytes);

}  // namespace codepage
