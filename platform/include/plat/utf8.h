// The one UTF-8 decoder of the layer and of the tools built beside it. Header only and without
// dependencies, so that build-time tools that do not link the layer (the resource compiler, the
// model writer) decode as the layer does.
//
// An ill-formed sequence becomes one U+FFFD per maximal subpart, as Unicode recommends: the
// longest start of a well-formed sequence found there, or a single byte where none starts.
// Overlong forms, surrogates (U+D800..U+DFFF), values past U+10FFFF, bytes C0, C1 and F5..FF,
// stray continuation bytes and sequences cut short are ill-formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

struct Utf8Char {
  char32_t code;       // the character, U+FFFD for an ill-formed sequence
  std::size_t length;  // bytes taken: the sequence, or the maximal subpart of an ill-formed one
  bool valid;
};

// Decodes the character at the start of `s`, which must not be empty.
constexpr Utf8Char DecodeUtf8Char(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t n = 0;
  char32_t v = 0;
  // The second byte's range, narrower after E0, ED, F0 and F4 (Unicode's table of well-formed
  // sequences); later bytes are 80..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, v = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, v = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, v = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (k >= s.size()) return {0xFFFD, k, false};
    const auto b = static_cast<unsigned char>(s[k]);
    if (b < lo || b > hi) return {0xFFFD, k, false};
    v = (v << 6) | (b & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {v, n, true};
}

// Appends a character (at most U+10FFFF) as UTF-16, a surrogate pair past U+FFFF.
inline void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// UTF-8 -> UTF-16, each maximal subpart of an ill-formed sequence one U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8Char(s.substr(i));
    AppendUtf16(out, c.code);
    i += c.length;
  }
  return out;
}

}  // namespace plat
