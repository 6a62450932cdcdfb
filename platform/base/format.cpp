// The platform's small printf: wsprintfW/wsprintfA and the layer's plat::Format.
#include <cstdint>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "base/format.h"
#include "plat/unicode.h"
#include "win/winnls.h"
#include "win/winstring.h"

namespace {

// Each variadic argument occupies one 64-bit slot; the conversion decides how much of it counts.
class VaArgs {
 public:
  // The list is copied, so reading arguments here leaves the caller's va_list where it was, and
  // the caller still ends its own.
  explicit VaArgs(va_list src) { va_copy(ap_, src); }
  ~VaArgs() { va_end(ap_); }
  VaArgs(const VaArgs&) = delete;
  VaArgs& operator=(const VaArgs&) = delete;
  // Reads a whole slot even for a narrower argument, so the upper bits may be leftovers. Each
  // conversion must cut the value to its own size before using it.
  std::uint64_t Next() { return va_arg(ap_, std::uint64_t); }

 private:
  va_list ap_;
};

// Turns wide, ANSI and plain ASCII text into the output's character type, so that Format is
// written once for both forms.
template <class Ch>
struct Texts;
template <>
struct Texts<char16_t> {
  static std::u16string FromWide(const char16_t* s, std::size_t max) {
    std::u16string_view v = plat::U16View(s);
    return std::u16string(v.substr(0, max));
  }
  static std::u16string FromNarrow(const char* s, std::size_t max) {
    // Converts first and cuts afterwards, so the precision counts UTF-16 units of the result, not
    // ANSI bytes.
    std::u16string v = plat::FromAnsi(s);
    return v.substr(0, max);
  }
  static std::u16string Ascii(const char* s) {
    std::u16string out;
    while (*s) out += static_cast<char16_t>(*s++);
    return out;
  }
};
template <>
struct Texts<char> {
  static std::string FromWide(const char16_t* s, std::size_t max) {
    // Here the cut comes before the conversion: the precision counts UTF-16 units of the source,
    // not the bytes that come out.
    return plat::ToAnsi(plat::U16View(s).substr(0, max));
  }
  static std::string FromNarrow(const char* s, std::size_t max) {
    const std::size_t n = std::strlen(s);
    return std::string(s, n < max ? n : max);
  }
  static std::string Ascii(const char* s) { return s; }
};

// Widths and precisions past this are cut (the platform's own output stops at 1024 anyway).
constexpr std::size_t kMaxField = 4096;

// One argument from a known 64-bit slot (FormatMessage's inserts).
class SlotArgs {
 public:
  explicit SlotArgs(std::uint64_t v) : v_(v) {}
  // Only the first call yields the value. A second conversion in the same spec gets 0, which
  // prints as a zero number or as "(null)".
  std::uint64_t Next() {
    const std::uint64_t v = v_;
    v_ = 0;
    return v;
  }

 private:
  std::uint64_t v_;
};

// Appends to `out` until it holds `limit` characters. `args` is taken by reference and advances
// one slot per conversion that needs a value, so the order of the conversions must match the order
// of the arguments.
template <class Ch, class Args>
void Format(const Ch* fmt, Args& args, std::basic_string<Ch>& out, std::size_t limit) {
  using Str = std::basic_string<Ch>;
  constexpr bool kWide = sizeof(Ch) == 2;
  auto emit = [&](const Str& s) {
    for (Ch c : s) {
      // Checked per character, so a field that crosses the limit is cut in the middle rather than
      // dropped whole.
      if (out.size() >= limit) return;
      out += c;
    }
  };
  for (const Ch* p = fmt; *p && out.size() < limit;) {
    if (*p != Ch('%')) {
      out += *p++;
      continue;
    }
    ++p;
    if (*p == Ch('%')) {
      out += *p++;
      continue;
    }
    // Flags may come in any order and repeat. A leading 0 is taken here, before the width is read:
    // "%08x" gives zero fill and width 8.
    bool left = false, zero = false, alt = false;
    for (;; ++p) {
      if (*p == Ch('-')) left = true;
      else if (*p == Ch('0')) zero = true;
      else if (*p == Ch('#')) alt = true;
      else break;
    }
    std::size_t width = 0;
    while (*p >= Ch('0') && *p <= Ch('9')) width = width * 10 + static_cast<std::size_t>(*p++ - Ch('0'));
    if (width > kMaxField) width = kMaxField;
    bool has_precision = false;
    // A dot without digits leaves the precision at 0, so "%.s" prints no text.
    std::size_t precision = 0;
    if (*p == Ch('.')) {
      has_precision = true;
      ++p;
      while (*p >= Ch('0') && *p <= Ch('9')) precision = precision * 10 + static_cast<std::size_t>(*p++ - Ch('0'));
      if (precision > kMaxField) precision = kMaxField;
    }
    enum { kDefault, kShort, kLong, k64 } size = kDefault;
    if (*p == Ch('h')) {
      size = kShort, ++p;
    } else if (*p == Ch('l')) {
      ++p;
      size = kLong;
      if (*p == Ch('l')) size = k64, ++p;
    } else if (p[0] == Ch('I') && p[1] == Ch('6') && p[2] == Ch('4')) {
      size = k64, p += 3;
    }
    const Ch type = *p;
    // The format ended inside a conversion: "50%" prints "50", and no argument is read.
    if (!type) break;
    ++p;
    Str body;
    Str prefix;
    bool numeric = false;
    switch (type) {
      case Ch('c'):
      case Ch('C'): {
        const std::uint64_t v = args.Next();
        // In the W form %c is a WCHAR and %C an ANSI char; the A form the reverse; h and l force.
        bool narrow = (type == Ch('c')) != kWide;
        if (size == kShort) narrow = true;
        if (size == kLong) narrow = false;
        if (narrow) {
          // The second element is the terminator the text helpers look for. In the A form a zero
          // character therefore yields an empty body, and only the padding is printed.
          const char c[2] = {static_cast<char>(v & 0xFF), 0};
          body = Texts<Ch>::FromNarrow(c, 1);
        } else {
          const char16_t c[2] = {static_cast<char16_t>(v & 0xFFFF), 0};
          body = Texts<Ch>::FromWide(c, 1);
        }
        break;
      }
      case Ch('s'):
      case Ch('S'): {
        const void* ptr = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(args.Next()));
        // For "%S" in the W form, false != true makes it narrow; for "%s", true != true keeps it
        // wide.
        bool narrow = (type == Ch('s')) != kWide;
        if (size == kShort) narrow = true;
        if (size == kLong) narrow = false;
        const std::size_t max = has_precision ? precision : static_cast<std::size_t>(-1);
        if (!ptr) {
          body = Texts<Ch>::Ascii("(null)").substr(0, max);
        } else if (narrow) {
          body = Texts<Ch>::FromNarrow(static_cast<const char*>(ptr), max);
        } else {
          body = Texts<Ch>::FromWide(static_cast<const char16_t*>(ptr), max);
        }
        break;
      }
      case Ch('d'):
      case Ch('i'):
      case Ch('u'):
      case Ch('x'):
      case Ch('X'): {
        numeric = true;
        const std::uint64_t raw = args.Next();
        const bool is_signed = type == Ch('d') || type == Ch('i');
        std::uint64_t mag;
        bool negative = false;
        if (size == k64) {
          mag = raw;
          // Negating the unsigned value also works for the lowest 64-bit number, whose magnitude
          // does not fit a signed one.
          if (is_signed && static_cast<std::int64_t>(raw) < 0) negative = true, mag = 0 - raw;
        } else if (size == kShort) {
          // Only the low 16 bits count: for "%hd" with 0xFFFF, the magnitude is 0x10000 - 0xFFFF =
          // 1, printed as -1.
          const auto v16 = static_cast<std::uint16_t>(raw);
          mag = v16;
          if (is_signed && static_cast<std::int16_t>(v16) < 0) negative = true, mag = 0x10000u - v16;
        } else {
          const auto v32 = static_cast<std::uint32_t>(raw);  // long is 32-bit on the platform
          mag = v32;
          if (is_signed && static_cast<std::int32_t>(v32) < 0) negative = true, mag = 0x100000000ull - v32;
        }
        // Zero or not at the argument's size: the rest of its slot is not the caller's.
        const bool nonzero = mag != 0;
        const unsigned base = (type == Ch('x') || type == Ch('X')) ? 16 : 10;
        const char* digits = type == Ch('X') ? "0123456789ABCDEF" : "0123456789abcdef";
        Str d;
        // Digits come out lowest first, so each goes to the front. The body runs before the test
        // so that zero still gives "0".
        do {
          d.insert(d.begin(), static_cast<Ch>(digits[mag % base]));
          mag /= base;
        } while (mag);
        if (has_precision) {
          // An explicit precision of 0 prints no digit for the value 0; otherwise the precision is
          // a minimum digit count, so "%.4x" of 0xAB gives "00ab".
          if (precision == 0 && d == Str(1, Ch('0'))) d.clear();
          while (d.size() < precision) d.insert(d.begin(), Ch('0'));
        }
        if (negative) prefix = Str(1, Ch('-'));
        // This cannot overwrite a minus sign, since only d and i set `negative` and both are base
        // 10.
        if (alt && base == 16 && nonzero) prefix = Texts<Ch>::Ascii(type == Ch('X') ? "0X" : "0x");
        body = d;
        break;
      }
      default:
        // No argument is consumed here, so the next conversion reads the slot this one might have
        // been meant for.
        body = Str(1, type);  // an unknown conversion prints its letter
        break;
    }
    // The prefix is kept apart from the digits so that zero fill goes between them: "%#06x" of
    // 0x1f has length 4 and pad 2, giving "0x001f". A minus flag wins over zero fill, and a
    // precision turns zero fill off, so "%08.3d" of 5 is padded with spaces to "     005".
    const std::size_t len = prefix.size() + body.size();
    const std::size_t pad = width > len ? width - len : 0;
    if (left) {
      emit(prefix + body + Str(pad, Ch(' ')));
    } else if (zero && numeric && !has_precision) {
      emit(prefix + Str(pad, Ch('0')) + body);
    } else {
      emit(Str(pad, Ch(' ')) + prefix + body);
    }
  }
}

constexpr std::size_t kPlatformLimit = 1024;  // characters, the terminator included

}  // namespace

int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
  if (!lpOut || !lpFmt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::u16string out;
  VaArgs args(arglist);
  // At most 1023 characters are made, which leaves room for the terminator. The function gets no
  // buffer size, so the caller's buffer must hold whatever the format can produce, up to 1024
  // characters.
  Format<char16_t>(lpFmt, args, out, kPlatformLimit - 1);
  // The text is complete in `out` before the buffer is touched, so an argument that points into
  // the buffer is still read unchanged.
  std::memcpy(lpOut, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  const int r = wvsprintfW(lpOut, lpFmt, ap);
  va_end(ap);
  return r;
}

int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  if (!lpOut || !lpFmt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::string out;
  VaArgs args(arglist);
  Format<char>(lpFmt, args, out, kPlatformLimit - 1);
  std::memcpy(lpOut, out.c_str(), out.size() + 1);
  // Counts bytes without the terminator, so 0 means empty output and -1 is left for null pointers.
  return static_cast<int>(out.size());
}

int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  const int r = wvsprintfA(lpOut, lpFmt, ap);
  va_end(ap);
  return r;
}

namespace plat {

// `slot` is the raw argument: the number itself, or for a string conversion the pointer to its
// text, which must stay valid during the call.
std::u16string FormatOneW(const char16_t* spec, std::uint64_t slot) {
  std::u16string out;
  SlotArgs a(slot);
  Format<char16_t>(spec, a, out, 0xFFFF);
  return out;
}

std::string FormatOneA(const char* spec, std::uint64_t slot) {
  std::string out;
  SlotArgs a(slot);
  Format<char>(spec, a, out, 0xFFFF);
  return out;
}

std::u16string FormatV(const char16_t* format, va_list args) {
  std::u16string out;
  if (!format) return out;
  VaArgs a(args);
  // The limit is so large that the output is in effect not cut, unlike in the wsprintf family.
  Format<char16_t>(format, a, out, static_cast<std::size_t>(-1) / 4);
  return out;
}

std::u16string FormatC(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = FormatV(format, ap);
  va_end(ap);
  return s;
}

}  // namespace plat
