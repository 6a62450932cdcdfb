// The layer's formatter: the conversions of wsprintfW without its 1024-character limit.
// Texts may be given as std::u16string or std::string (ANSI for %hs) as well as pointers.
#pragma once

#include <cstdarg>
#include <string>
#include <type_traits>

namespace plat {

std::u16string FormatV(const char16_t* format, va_list args);
std::u16string FormatC(const char16_t* format, ...);

namespace format_detail {
template <class T>
const T& Arg(const T& v) {
  static_assert(!std::is_floating_point_v<T>, "the platform's formatter has no floating point");
  static_assert(std::is_trivially_copyable_v<T>, "pass texts as pointers or std::u16string/std::string");
  return v;
}
inline const char16_t* Arg(const std::u16string& s) { return s.c_str(); }
inline const char* Arg(const std::string& s) { return s.c_str(); }
}  // namespace format_detail

template <class... A>
std::u16string Format(const char16_t* format, const A&... args) {
  return FormatC(format, format_detail::Arg(args)...);
}

}  // namespace plat
