/*
 * Supplies tests with texts of awkward lengths and contents, and with a buffer that reveals writes
 * beyond its end. The text lists are built on first use from one shared set of lengths and then
 * handed out by reference. GuardedBuffer puts a patterned guard zone behind the usable bytes,
 * which AddressSanitizer also watches when it is built in. The capability check combines a size
 * query with such a buffer to see whether a printer driver's answers fit the space it asked for.
 */
#include "mfptest/edge_texts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mfptest/asan.h"
#include "win/winddiui.h"

#if MFPTEST_ASAN
#include <sanitizer/asan_interface.h>
#define MFPTEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MFPTEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the arguments are still evaluated, which avoids unused warnings; the byte
// pattern alone then guards the buffer.
#define MFPTEST_POISON(p, n) ((void)(p), (void)(n))
#define MFPTEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace mfptest {

namespace {

constexpr char kGuardByte = '\xC7';

bool IsLead932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string Ascii(std::size_t n) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

// Pairs 82 A0 after `offset` ASCII bytes, `n` bytes in all.
std::string DoubleByte(std::size_t n, std::size_t offset) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < offset) s.push_back('x');
    else s.push_back((i - offset) % 2 == 0 ? '\x82' : '\xA0');
  }
  return s;
}

}  // namespace

const std::vector<std::size_t>& EdgeLengths() {
  // 255 with 256 and 259 with 260 are neighbours, one odd and one even, so double-byte pairs end
  // both whole and cut.
  static const std::vector<std::size_t> lengths = {0, 1, 255, 256, 259, 260, 1024, 65536};
  return lengths;
}

const std::vector<EdgeText>& EdgeTexts() {
  static const std::vector<EdgeText> texts = [] {
    std::vector<EdgeText> t;
    for (std::size_t n : EdgeLengths()) {
      t.push_back({"ascii " + std::to_string(n), Ascii(n)});
      t.push_back({"dbcs " + std::to_string(n), DoubleByte(n, 0)});
      // For every length above 1, exactly one of the two double-byte texts ends on a lone 82. At
      // 256 the unshifted text ends on a whole pair, while the shifted one has 255 bytes of pairs
      // and is cut.
      t.push_back({"dbcs+1 " + std::to_string(n), DoubleByte(n, n ? 1 : 0)});
      // A line break in the middle and the ',' that ends a server name ("name," names one).
      std::string sep = Ascii(n);
      // From 3 characters on, the middle is not the last place. At 2 it would be index 1, which
      // the comma takes.
      if (n >= 3) sep[n / 2] = '\n';
      if (n) sep.back() = ',';
      t.push_back({"sep " + std::to_string(n), sep});
    }
    return t;
  }();
  return texts;
}

const std::vector<EdgeWideText>& EdgeWideTexts() {
  static const std::vector<EdgeWideText> texts = [] {
    std::vector<EdgeWideText> t;
    for (std::size_t n : EdgeLengths()) {
      std::u16string a, j;
      for (std::size_t i = 0; i < n; ++i) {
        a.push_back(static_cast<char16_t>(u'A' + i % 26));
        // Lengths count UTF-16 units here, so 260 means 520 bytes. This character is the one that
        // 82 A0 encodes in code page 932.
        j.push_back(u'\u3042');
      }
      t.push_back({"ascii " + std::to_string(n), a});
      t.push_back({"wide " + std::to_string(n), j});
    }
    return t;
  }();
  return texts;
}

GuardedBuffer::GuardedBuffer(std::size_t size, char fill) : data_(new char[size + kGuard]), size_(size) {
  std::memset(data_, fill, size);
  std::memset(data_ + size, kGuardByte, kGuard);
  // With the sanitizer, a stray write in instrumented code is reported where it happens; otherwise
  // it shows up only when Overrun compares the pattern.
  MFPTEST_POISON(data_ + size, kGuard);
}

GuardedBuffer::~GuardedBuffer() {
  // The poison is lifted before the block goes back to the allocator.
  MFPTEST_UNPOISON(data_ + size_, kGuard);
  delete[] data_;
}

bool GuardedBuffer::Overrun() const {
  // Lifted so that this method's own reads are not reported, and put back afterwards so that later
  // writes are still caught.
  MFPTEST_UNPOISON(data_ + size_, kGuard);
  bool changed = false;
  for (std::size_t i = 0; i < kGuard; ++i) changed |= data_[size_ + i] != kGuardByte;
  MFPTEST_POISON(data_ + size_, kGuard);
  return changed;
}

std::string GuardedBuffer::Text() const {
  // The search stops at `size_`, so a buffer without a terminator gives all its bytes and the
  // guard is never read.
  const void* nul = std::memchr(data_, 0, size_);
  return std::string(data_, nul ? static_cast<const char*>(nul) - data_ : size_);
}

bool GuardedBuffer::Terminated() const { return std::memchr(data_, 0, size_) != nullptr; }

bool EndsInLeadByte932(const std::string& bytes) {
  bool lead = false;
  // The byte after a lead is taken as its trail whatever its value: 82 82 is one whole pair and
  // gives false, while 82 A0 82 gives true.
  for (unsigned char c : bytes) lead = lead ? false : IsLead932(c);
  return lead;
}

void ExpectCapabilityListsFit(DeviceCapabilitiesFn caps, HANDLE printer, std::u16string name) {
  // `entry` is the size of one item in bytes, names being counted in 2-byte characters: a
  // DC_BINNAMES item has 24 characters, hence 48.
  const struct {
    WORD cap;
    std::size_t entry;
  } lists[] = {{DC_PAPERS, 2},       {DC_PAPERSIZE, 8},        {DC_BINS, 2},         {DC_BINNAMES, 48},
               {DC_PAPERNAMES, 128}, {DC_ENUMRESOLUTIONS, 8},  {DC_PERSONALITY, 64}, {DC_MEDIAREADY, 128},
               {DC_NUP, 4},          {DC_MEDIATYPENAMES, 128}, {DC_MEDIATYPES, 4},   {DC_FILEDEPENDENCIES, 128}};
  for (const auto& l : lists) {
    SCOPED_TRACE("cap " + std::to_string(l.cap));
    const DWORD count = caps(printer, name.data(), l.cap, nullptr, nullptr);
    // -1 reports a failed or unsupported query and 0 an empty list; neither leaves anything to
    // fetch.
    if (count == static_cast<DWORD>(-1) || count == 0) continue;
    // Stops an absurd count before it becomes an allocation. A failed ASSERT returns from this
    // function only, so the calling test goes on.
    ASSERT_LT(count, 1000u);
    // Exactly the size asked for, with no slack: 3 paper sizes get 24 bytes, and a 25th written
    // byte would land in the guard.
    GuardedBuffer out(count * l.entry, 0);
    EXPECT_EQ(count, caps(printer, name.data(), l.cap, out.data(), nullptr));
    EXPECT_FALSE(out.Overrun());
  }
}

}  // namespace mfptest
