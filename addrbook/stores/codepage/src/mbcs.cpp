/*
 * Walks ANSI text one character at a time so that trail bytes are never taken for letters or cut
 * from their lead byte. The walk must start at a character boundary, because a trail byte alone
 * can look like a lead byte.
 */
#include "codepage/mbcs.h"

#include "win/winnls.h"

namespace codepage {

unsigned AnsiCodePage() { return GetACP(); }

bool IsLeadByte(unsigned code_page, unsigned char b) {
  switch (code_page) {
    // The gap 0xA0..0xDF holds the single-byte half-width katakana.
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

std::size_t CharLength(unsigned code_page, std::string_view s, std::size_t pos) {
  if (pos + 1 < s.size() && IsLeadByte(code_page, static_cast<unsigned char>(s[pos]))) return 2;
  return 1;
}

void LowerInPlace(unsigned code_page, char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(code_page, c) && i + 1 < n) {
      ++i;  // keep the trail byte, which may look like an ASCII letter
    } else if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 32);
    }
  }
}

std::string Lower(unsigned code_page, std::string_view s) {
  std::string out(s);
  LowerInPlace(code_page, out.data(), out.size());
  return out;
}

bool EqualsNoCase(unsigned code_page, std::string_view a, std::string_view b) {
  // Lowering keeps the length, so unequal sizes settle the answer without building copies.
  return a.size() == b.size() && Lower(code_page, a) == Lower(code_page, b);
}

std::string_view CutToBytes(unsigned code_page, std::string_view s, std::size_t max_bytes) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t n = CharLength(code_page, s, pos);
    // With two double-byte characters and a limit of 3, the cut falls at 2.
    if (pos + n > max_bytes) break;
    pos += n;
  }
  return s.substr(0, pos);
}

}  // namespace codepage
