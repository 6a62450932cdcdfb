// UTF-8 <-> UTF-16 conversion and the platform's case-insensitive comparison of UTF-16 text.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Invalid sequences become U+FFFD; these never fail.
std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);

// Length of a NUL-terminated UTF-16 text, 0 for a null pointer.
std::size_t U16Len(const char16_t* s);
inline std::u16string_view U16View(const char16_t* s) {
  return s ? std::u16string_view(s, U16Len(s)) : std::u16string_view();
}

// Upper-case mapping of one UTF-16 unit as the platform's CharUpperW does for the Latin,
// Greek and Cyrillic letters; other units map to themselves.
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// <0, 0, >0 comparing upper-cased units.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace plat
