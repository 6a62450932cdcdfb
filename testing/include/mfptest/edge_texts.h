// Texts at the edges of the sizes exports are given, and buffers that catch a write past their
// end: for the tables that call every export taking text with each of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/windef.h"
#include "win/wingdi.h"

namespace mfptest {

// One text of the table: "ascii 256", "dbcs 259" (double-byte characters of code page 932,
// each 82 A0), "dbcs+1 259" (one ASCII byte first, so the lead bytes fall on the other cut
// positions). The double-byte texts of an odd length end in a lone lead byte: between the two
// forms a lead byte stands at every position a text may be cut. "sep 259": ASCII with a line
// break in the middle and a ',' at the end.
struct EdgeText {
  std::string label;
  std::string bytes;
};

// Lengths in bytes: 0, 1, 255, 256, 259, 260, 1,024 and 65,536.
const std::vector<std::size_t>& EdgeLengths();
// Every length in the four forms (32 texts).
const std::vector<EdgeText>& EdgeTexts();
// The same as UTF-16 texts of that many code units: ASCII and U+3042 (no lone halves).
struct EdgeWideText {
  std::string label;
  std::u16string text;
};
const std::vector<EdgeWideText>& EdgeWideTexts();

// A heap buffer of exactly `size` bytes followed by guard bytes. Under the address sanitizer
// the guard is poisoned, so a write past `size` is reported where it happens; in every build
// Overrun() tells whether any guard byte changed.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size, char fill = '\x5A');
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool Overrun() const;
  // The bytes up to the first NUL within the buffer, or all of them when there is none.
  std::string Text() const;
  // Whether a NUL stands within the buffer.
  bool Terminated() const;

 private:
  static constexpr std::size_t kGuard = 64;
  char* data_;
  std::size_t size_;
};

// Whether `bytes` ends in the middle of a double-byte character of code page 932.
bool EndsInLeadByte932(const std::string& bytes);

// A driver's DrvDeviceCapabilities asked, for the device `name`, for every capability that
// fills a list: first the count, then a buffer of exactly that many entries, which it must
// fill with the same count and nothing past (checked in the current test).
using DeviceCapabilitiesFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*);
void ExpectCapabilityListsFit(DeviceCapabilitiesFn caps, HANDLE printer, std::u16string name);

}  // namespace mfptest
