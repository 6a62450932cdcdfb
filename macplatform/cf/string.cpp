// Strings: UTF-16 texts, constants uniqued by their bytes, and the formats the plug-in uses.
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "cf/object.h"
#include <mactesting/controls.h>

namespace mac {

// Through iconv's table of the encoding.
char16_t MacRomanChar(unsigned char c) {
  // Mac Roman shares its lower half with ASCII, so just the upper 128 characters need the table.
  if (c < 0x80) return c;
  static char16_t table[128] = {};
  static std::once_flag once;
  // The table is filled on first use, once even with several threads. If iconv_open fails, the
  // entries stay '?'.
  std::call_once(once, [] {
    iconv_t cd = iconv_open("UTF-16LE", "MACINTOSH");
    for (int i = 0; i < 128; ++i) {
      table[i] = u'?';
      if (cd == reinterpret_cast<iconv_t>(-1)) continue;
      char in[1] = {static_cast<char>(0x80 + i)};
      unsigned char buf[4] = {};
      char* ip = in;
      char* op = reinterpret_cast<char*>(buf);
      std::size_t il = 1, ol = sizeof buf;
      // Two bytes left of four means exactly one UTF-16 unit was written. Byte 0x80 gives C4 00,
      // low byte first, so table[0] is U+00C4.
      if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && ol == 2)
        table[i] = static_cast<char16_t>(buf[0] | (buf[1] << 8));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  });
  return table[c - 0x80];
}

CFStringRef MakeString(std::u16string text) { return new __CFString(std::move(text)); }

const std::u16string& TextOf(CFStringRef s) {
  static const std::u16string empty;
  auto* str = As<__CFString>(s, kString);
  return str ? str->text : empty;
}

namespace {

std::u16string FromMacRoman(std::string_view bytes) {
  std::u16string out;
  // The unsigned loop variable matters: as a signed char, a byte from 0x80 up would be negative.
  for (unsigned char c : bytes) out += MacRomanChar(c);
  return out;
}

std::u16string Decode(const char* text, std::size_t n, CFStringEncoding enc) {
  std::string_view v(text, n);
  if (enc == kCFStringEncodingUTF8) return FromUtf8(v);
  if (enc == kCFStringEncodingASCII) {
    for (unsigned char c : v)
      if (c >= 0x80) return u"\xFFFF";  // marker: not ASCII
    return FromUtf8(v);
  }
  // Any encoding other than UTF-8 and ASCII is read as Mac Roman.
  return FromMacRoman(v);
}

}  // namespace
}  // namespace mac

using mac::kString;

extern "C" {

CFStringRef __CFStringMakeConstantString(const char* text) {
  static std::mutex m;
  static std::map<std::string, __CFString*>* table = new std::map<std::string, __CFString*>();
  std::lock_guard<std::mutex> lock(m);
  // Keyed by a copy of the bytes, so the caller's buffer need not outlive the call, but text must
  // not be null. Equal texts share one constant object, which may therefore be compared by
  // address.
  auto& s = (*table)[text];
  if (!s) s = new __CFString(mac::FromUtf8(text), true);
  return s;
}

const CFStringRef kCFRunLoopCommonModes = __CFStringMakeConstantString("kCFRunLoopCommonModes");
const CFStringRef kCFRunLoopDefaultMode = __CFStringMakeConstantString("kCFRunLoopDefaultMode");

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding enc) {
  if (!text) return nullptr;
  auto t = mac::Decode(text, std::strlen(text), enc);
  if (t == u"\xFFFF") return nullptr;
  return mac::MakeString(std::move(t));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param text, CFStringEncoding enc) {
  if (!text) return nullptr;
  // The first byte is the length, not a character: 3 'a' 'b' 'c' gives "abc". No terminator is
  // needed.
  auto t = mac::Decode(reinterpret_cast<const char*>(text + 1), text[0], enc);
  if (t == u"\xFFFF") return nullptr;
  return mac::MakeString(std::move(t));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex count) {
  if (count < 0 || (!chars && count)) return nullptr;
  return mac::MakeString(std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(count)));
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef s, CFRange r) {
  const auto& t = mac::TextOf(s);
  // Null needs its own test, since TextOf gives an empty text on which the range {0, 0} would
  // pass. Positions count UTF-16 units: {3, 3} of "Cancel" ends at 6, just within the text, and
  // gives "cel".
  if (!s || r.location < 0 || r.length < 0 || static_cast<std::size_t>(r.location + r.length) > t.size())
    return nullptr;
  return mac::MakeString(t.substr(r.location, r.length));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef s) {
  // Makes a separate counted object even from a constant string.
  return s ? mac::MakeString(mac::TextOf(s)) : nullptr;
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return new __CFString(u""); }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef s) {
  return s ? new __CFString(mac::TextOf(s)) : nullptr;
}

void CFStringAppend(CFMutableStringRef s, CFStringRef a) {
  // Constant strings are refused because each user of the same text shares the object. Any other
  // string can be changed, whichever function created it.
  if (auto* str = mac::As<__CFString>(s, kString); str && !str->constant) str->text += mac::TextOf(a);
}

void CFStringInsert(CFMutableStringRef s, CFIndex i, CFStringRef a) {
  auto* str = mac::As<__CFString>(s, kString);
  // An index equal to the length is valid and appends.
  if (!str || str->constant || i < 0 || static_cast<std::size_t>(i) > str->text.size()) return;
  str->text.insert(static_cast<std::size_t>(i), mac::TextOf(a));
}

CFIndex CFStringGetLength(CFStringRef s) { return static_cast<CFIndex>(mac::TextOf(s).size()); }

UniChar CFStringGetCharacterAtIndex(CFStringRef s, CFIndex i) {
  const auto& t = mac::TextOf(s);
  return i >= 0 && static_cast<std::size_t>(i) < t.size() ? t[i] : 0;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options) {
  std::u16string x = mac::TextOf(a), y = mac::TextOf(b);
  if (options & kCFCompareCaseInsensitive) {
    for (auto* t : {&x, &y})
      for (auto& c : *t)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  int r = x.compare(y);
  return r < 0 ? kCFCompareLessThan : r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringGetCString(CFStringRef s, char* buffer, CFIndex size, CFStringEncoding) {
  if (!s || !buffer || size <= 0) return false;
  std::string u = mac::ToUtf8(mac::TextOf(s));
  // All or nothing: the terminator must fit too, so a text of two UTF-8 bytes needs a size of 3.
  // On false the buffer is untouched.
  if (static_cast<CFIndex>(u.size()) + 1 > size) return false;
  std::memcpy(buffer, u.c_str(), u.size() + 1);
  return true;
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list args) {
  if (!format) return nullptr;
  const std::u16string& f = mac::TextOf(format);
  std::u16string out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') {
      out += f[i];
      continue;
    }
    // A conversion: flags, width, precision, length, kind.
    std::string spec = "%";
    std::size_t j = i + 1;
    // The test below 0x80 is needed because the cast drops the high byte: U+0130 would otherwise
    // pass for the digit 0.
    while (j < f.size() && std::strchr("-+ #0123456789.", static_cast<char>(f[j])) && f[j] < 0x80)
      spec += static_cast<char>(f[j++]);
    std::string length;
    while (j < f.size() && (f[j] == u'l' || f[j] == u'h' || f[j] == u'z' || f[j] == u'q'))
      length += static_cast<char>(f[j++]);
    // A format that ends inside a conversion loses that part: "50%" gives "50".
    if (j >= f.size()) break;
    char16_t kind = f[j];
    // The loop's own increment then steps past the kind. In the switch, continue goes on with the
    // next format character, while break leads to the append of buf below.
    i = j;
    // Numbers and pointers go through this buffer and are cut at 511 characters; %@ and %s append
    // directly and have no such limit.
    char buf[512];
    buf[0] = 0;
    switch (kind) {
      case u'%': out += u'%'; continue;
      case u'@': {
        CFTypeRef o = va_arg(args, CFTypeRef);
        // The object's own Description supplies the text, and the argument is not released.
        out += o ? mac::Obj(o)->Description() : u"(null)";
        continue;
      }
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'c': {
        // The specification is rebuilt for snprintf: "%05ld" becomes "%05lld", so 42 gives
        // "00042". Reading the argument as long long relies on long and size_t being equally wide.
        std::string s = spec + (length == "l" || length == "q" || length == "z" ? "ll" : "") +
                        static_cast<char>(kind);
        if (!length.empty() && length != "h") {
          std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, long long));
        } else {
          std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, int));
        }
        break;
      }
      case u'f': case u'g': case u'e':
        std::snprintf(buf, sizeof buf, (spec + static_cast<char>(kind)).c_str(), va_arg(args, double));
        break;
      case u's': {
        const char* t = va_arg(args, const char*);
        out += mac::FromUtf8(t ? t : "(null)");
        continue;
      }
      case u'p':
        std::snprintf(buf, sizeof buf, "%p", va_arg(args, void*));
        break;
      default:
        // An unknown kind is written out and takes no argument, so if the caller passed one for
        // it, later conversions read the wrong arguments.
        out += u'%';
        out += kind;
        continue;
    }
    out += mac::FromUtf8(buf);
  }
  return mac::MakeString(std::move(out));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef a, CFDictionaryRef o, CFStringRef format, ...) {
  va_list args;
  va_start(args, format);
  CFStringRef s = CFStringCreateWithFormatAndArguments(a, o, format, args);
  va_end(args);
  return s;
}

}  // extern "C"

std::string mactest::Text(CFStringRef s) { return mac::ToUtf8(mac::TextOf(s)); }
