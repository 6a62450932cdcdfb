// Printer-data bytes of UTF-16 strings for the device sheet's tests.
#pragma once

#include <string>
#include <vector>

#include "win/windef.h"

namespace devtest {

// UTF-16LE bytes of the strings, each with its NUL, then `tail` (by default the NUL of the
// closing empty string).
inline std::vector<BYTE> MultiString(const std::vector<std::u16string>& strings, std::vector<BYTE> tail = {0, 0}) {
  std::vector<BYTE> b;
  for (const std::u16string& s : strings) {
    for (char16_t ch : s) {
      b.push_back(static_cast<BYTE>(ch & 0xFF));
      b.push_back(static_cast<BYTE>(ch >> 8));
    }
    b.push_back(0);
    b.push_back(0);
  }
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

}  // namespace devtest
