// Little-endian fields at fixed byte offsets of a record that a peer lays out (a device mode,
// a job record): a scalar, an array of scalars and a zero-ended text, each a view over bytes
// that may sit at any alignment. Byte is BYTE for a writable view, const BYTE for a read-only one.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "plat/codepage.h"
#include "win/winnls.h"

namespace devmode_detail {

template <typename Byte>
using Ptr = Byte*;

// A little-endian scalar at a byte address. Assignable when the view is writable.
template <typename T, typename Byte>
class Scalar {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit Scalar(Byte* p) : p_(p) {}
  operator T() const {
    T v;
    std::memcpy(&v, p_, sizeof v);
    return v;
  }
  T get() const { return *this; }
  template <typename B = Byte, typename = std::enable_if_t<!std::is_const_v<B>>>
  const Scalar& operator=(T v) const {
    std::memcpy(p_, &v, sizeof v);
    return *this;
  }
  const Scalar& operator=(const Scalar& other) const { return *this = other.get(); }
  Byte* data() const { return p_; }

 private:
  Byte* p_;
};

// N scalars back to back.
template <typename T, std::size_t N, typename Byte>
class Array {
 public:
  explicit Array(Byte* p) : p_(p) {}
  static constexpr std::size_t size() { return N; }
  // An index outside the array is refused by clamping to the last element: callers index
  // with constants and loop bounds, never with outside data, but a slip must not write past.
  Scalar<T, Byte> operator[](std::size_t i) const { return Scalar<T, Byte>(p_ + (i < N ? i : N - 1) * sizeof(T)); }
  Byte* data() const { return p_; }

 private:
  Byte* p_;
};

// A zero-ended text of at most N code units (N - 1 characters and the zero). Char is char16_t
// for UTF-16 fields and char for ANSI fields.
template <typename Char, std::size_t N, typename Byte>
class Text {
 public:
  explicit Text(Byte* p) : p_(p) {}
  static constexpr std::size_t capacity() { return N; }
  // The text up to its first zero, or all N units when none is zero.
  std::basic_string<Char> Get() const {
    std::basic_string<Char> s;
    for (std::size_t i = 0; i < N; ++i) {
      Char c;
      std::memcpy(&c, p_ + i * sizeof(Char), sizeof c);
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  // Writes at most `max_chars` (and at most N - 1) characters, then zero-fills the field. ANSI
  // texts count bytes and are cut at a character's boundary of the ANSI code page.
  template <typename B = Byte, typename = std::enable_if_t<!std::is_const_v<B>>>
  void Set(std::basic_string_view<Char> s, std::size_t max_chars = N - 1) const {
    std::size_t n = s.size();
    if (n > max_chars) n = max_chars;
    if (n > N - 1) n = N - 1;
    if constexpr (std::is_same_v<Char, char>) n = plat::CutAtCharacter(CP_ACP, std::string(s), n).size();
    std::memset(p_, 0, N * sizeof(Char));
    if (n) std::memcpy(p_, s.data(), n * sizeof(Char));
  }
  template <typename B = Byte, typename = std::enable_if_t<!std::is_const_v<B>>>
  void Clear() const {
    std::memset(p_, 0, N * sizeof(Char));
  }
  Byte* data() const { return p_; }

 private:
  Byte* p_;
};

}  // namespace devmode_detail

// Declares one field of a record view: its offset constant k<Name> and its accessor <Name>().
#define DRVBASE_FIELD(T, Name, Off)             \
  static constexpr std::size_t k##Name = (Off); \
  devmode_detail::Scalar<T, BYTE> Name() const { return devmode_detail::Scalar<T, BYTE>(p_ + (Off)); }
// Declares one zero-ended UTF-16 text field of N units of a record view over BYTE.
#define DRVBASE_TEXT(N, Name, Off)              \
  static constexpr std::size_t k##Name = (Off); \
  devmode_detail::Text<char16_t, N, BYTE> Name() const { return devmode_detail::Text<char16_t, N, BYTE>(p_ + (Off)); }
