// Object identifiers and octet strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snmpbase/status.h"

// An object identifier: at most 128 sub-identifiers of 32 bits. Built from dotted text
// ("1.3.6.1.2.1.1.2.0", a leading "." allowed); text that is not a valid identifier gives an
// invalid, empty Oid.
class SNMPBASE_API Oid {
 public:
  static constexpr unsigned long kMaxLength = 128;

  Oid() = default;
  Oid(const char* dotted);  // NOLINT: implicit, as callers write Oid o = "1.3...";
  Oid(const std::string& dotted) : Oid(dotted.c_str()) {}
  Oid(const unsigned long* raw, int count);

  bool valid() const { return valid_; }
  unsigned long len() const { return static_cast<unsigned long>(ids_.size()); }
  // The sub-identifier at `index` (0 for an index outside the identifier).
  unsigned long operator[](unsigned long index) const;
  // Dotted text without a leading dot; empty for an empty or invalid identifier.
  const char* get_printable() const;
  operator const char*() const { return get_printable(); }

  // Appending: "1.2" or ".1.2" text, one sub-identifier, or another identifier. An append
  // that would pass 128 sub-identifiers or is not valid text makes the identifier invalid.
  Oid& operator+=(const char* dotted);
  Oid& operator+=(unsigned long id);
  Oid& operator+=(const Oid& other);
  // Removes the last `count` sub-identifiers (all when there are fewer).
  void trim(unsigned long count = 1);
  // Compares the first `n` sub-identifiers: -1, 0 or 1.
  int nCompare(unsigned long n, const Oid& other) const;
  // True when `prefix` is a prefix of this identifier (sub-identifier by sub-identifier).
  bool starts_with(const Oid& prefix) const;

  const std::vector<uint32_t>& ids() const { return ids_; }

  friend bool operator==(const Oid& a, const Oid& b) { return a.ids_ == b.ids_; }
  friend bool operator!=(const Oid& a, const Oid& b) { return !(a == b); }
  // Lexicographic order by sub-identifier, as agents order their objects.
  friend bool operator<(const Oid& a, const Oid& b) { return a.ids_ < b.ids_; }
  friend bool operator>(const Oid& a, const Oid& b) { return b < a; }
  friend bool operator<=(const Oid& a, const Oid& b) { return !(b < a); }
  friend bool operator>=(const Oid& a, const Oid& b) { return !(a < b); }

 private:
  void Invalidate();
  std::vector<uint32_t> ids_;
  bool valid_ = true;
  mutable std::string printable_;
};

// An octet string, any bytes, NUL included.
class SNMPBASE_API OctetStr {
 public:
  OctetStr() = default;
  OctetStr(const char* text);  // NOLINT: implicit, as callers write OctetStr c = "public";
  OctetStr(const unsigned char* data, unsigned long length);
  OctetStr(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}

  bool valid() const { return true; }
  unsigned long len() const { return static_cast<unsigned long>(bytes_.size()); }
  const unsigned char* data() const { return bytes_.data(); }
  unsigned char operator[](unsigned long index) const { return index < bytes_.size() ? bytes_[index] : 0; }
  void set_data(const unsigned char* data, unsigned long length);

  // The text when no byte is a control byte (tab, line feed and carriage return are text,
  // and so are bytes from 0x80 up, a code page's characters; one terminating NUL is
  // dropped); otherwise the hexadecimal form, as for UTF-16 or binary values.
  const char* get_printable() const;
  // Bytes in upper-case hexadecimal separated by blanks ("41 0A FF").
  const char* get_printable_hex() const;
  operator const char*() const { return get_printable(); }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

  friend bool operator==(const OctetStr& a, const OctetStr& b) { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const OctetStr& a, const OctetStr& b) { return !(a == b); }

 private:
  std::vector<unsigned char> bytes_;
  mutable std::string printable_;
};
