/*
 * Implements the two value types under the bindings: object identifiers as lists of 32-bit
 * numbers, and octet strings as plain bytes. Text and raw arrays are checked on the way into an
 * Oid; bad input empties it and marks it invalid, and the appends here do not bring it back. Both
 * types build their text in a member buffer, so a returned pointer lasts until the next printable
 * call on the same object.
 */
#include "snmpbase/octets.h"

#include <cstdio>
#include <cstring>

namespace {

// Parses "1.2.3" or ".1.2.3" into sub-identifiers; false for anything else.
bool ParseDotted(const char* text, std::vector<uint32_t>& out) {
  // On failure out may hold the numbers read so far, so callers must discard it: the constructor
  // clears it through Invalidate and the append parses into a temporary.
  out.clear();
  if (text == nullptr) return false;
  const char* p = text;
  if (*p == '.') ++p;
  if (*p == '\0') return false;
  while (*p != '\0') {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
      // the 64-bit value cannot overflow. 4294967295 passes and 4294967296 fails.
      if (v > 0xFFFFFFFFull) return false;
      ++p;
    }
    out.push_back(static_cast<uint32_t>(v));
    if (out.size() > Oid::kMaxLength) return false;
    if (*p == '.') {
      ++p;
      // A trailing dot is refused here. A doubled dot, as in "1..2", fails at the digit check on
      // the next round.
      if (*p == '\0') return false;
    } else if (*p != '\0') {
      return false;
    }
  }
  return true;
}

}  // namespace

Oid::Oid(const char* dotted) {
  if (dotted == nullptr || *dotted == '\0') return;  // the empty identifier
  if (!ParseDotted(dotted, ids_)) Invalidate();
}

// A count of 0 gives a valid empty identifier even with a null pointer; a null pointer with
// another count, or a count out of range, gives an invalid one.
Oid::Oid(const unsigned long* raw, int count) {
  if (raw == nullptr || count < 0 || static_cast<unsigned long>(count) > kMaxLength) {
    if (count != 0) Invalidate();
    return;
  }
  for (int i = 0; i < count; ++i) {
    // unsigned long can be wider than a sub-identifier, and cutting the value would silently name
    // another object.
    if (raw[i] > 0xFFFFFFFFul) {
      Invalidate();
      return;
    }
    ids_.push_back(static_cast<uint32_t>(raw[i]));
  }
}

void Oid::Invalidate() {
  ids_.clear();
  valid_ = false;
  printable_.clear();
}

// An index past the end reads as 0, which looks the same as a real 0, so callers that care must
// check len().
unsigned long Oid::operator[](unsigned long index) const { return index < ids_.size() ? ids_[index] : 0; }

const char* Oid::get_printable() const {
  printable_.clear();
  for (size_t i = 0; i < ids_.size(); ++i) {
    if (i) printable_ += '.';
    printable_ += std::to_string(ids_[i]);
  }
  return printable_.c_str();
}

// Text that does not parse, the empty string included, invalidates the whole identifier rather
// than leaving it as it was.
Oid& Oid::operator+=(const char* dotted) {
  std::vector<uint32_t> more;
  if (!valid_ || !ParseDotted(dotted, more) || ids_.size() + more.size() > kMaxLength) {
    Invalidate();
    return *this;
  }
  ids_.insert(ids_.end(), more.begin(), more.end());
  return *this;
}

Oid& Oid::operator+=(unsigned long id) {
  if (!valid_ || id > 0xFFFFFFFFul || ids_.size() + 1 > kMaxLength) {
    Invalidate();
    return *this;
  }
  ids_.push_back(static_cast<uint32_t>(id));
  return *this;
}

Oid& Oid::operator+=(const Oid& other) {
  if (!valid_ || !other.valid_ || ids_.size() + other.ids_.size() > kMaxLength) {
    Invalidate();
    return *this;
  }
  ids_.insert(ids_.end(), other.ids_.begin(), other.ids_.end());
  return *this;
}

void Oid::trim(unsigned long count) { ids_.resize(count >= ids_.size() ? 0 : ids_.size() - count); }

int Oid::nCompare(unsigned long n, const Oid& other) const {
  for (unsigned long i = 0; i < n; ++i) {
    bool a_end = i >= ids_.size(), b_end = i >= other.ids_.size();
    if (a_end || b_end) return a_end == b_end ? 0 : (a_end ? -1 : 1);
    if (ids_[i] != other.ids_[i]) return ids_[i] < other.ids_[i] ? -1 : 1;
  }
  return 0;
}

// The length test must come first, since std::equal would otherwise read past the end of the
// shorter list. An empty prefix matches.
bool Oid::starts_with(const Oid& prefix) const {
  return prefix.ids_.size() <= ids_.size() && std::equal(prefix.ids_.begin(), prefix.ids_.end(), ids_.begin());
}

OctetStr::OctetStr(const char* text) {
  if (text != nullptr) bytes_.assign(text, text + std::strlen(text));
}

OctetStr::OctetStr(const unsigned char* data, unsigned long length) { set_data(data, length); }

void OctetStr::set_data(const unsigned char* data, unsigned long length) {
  bytes_.clear();
  if (data != nullptr) bytes_.assign(data, data + length);
}

// Gives text when all bytes are printable, otherwise the hex form. The bytes 41 42 00 give "AB",
// while 41 00 42 gives "41 00 42".
const char* OctetStr::get_printable() const {
  size_t n = bytes_.size();
  if (n > 0 && bytes_[n - 1] == 0) --n;  // one terminating NUL is not part of the text
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = bytes_[i];
    // Bytes from 0x80 up are text of the device's code page; control bytes are not text.
    bool printable = (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r';
    // The hex form covers the whole value, including a final NUL that was left out of the text
    // check.
    if (!printable) return get_printable_hex();
  }
  printable_.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return printable_.c_str();
}

const char* OctetStr::get_printable_hex() const {
  printable_.clear();
  // Holds a space, two hex digits and the terminator, the longest piece written per byte.
  char b[4];
  for (size_t i = 0; i < bytes_.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes_[i]);
    printable_ += b;
  }
  return printable_.c_str();
}
