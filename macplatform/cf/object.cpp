/*
 * Keeps the reference count behind Core Foundation handles and converts text between UTF-8 and
 * UTF-16. An object starts with a count of one, CFRetain adds to it, and the CFRelease that brings
 * it to zero deletes it through the virtual destructor. Constant objects skip the counting and are
 * left out of the live-object total as well. Where a conversion meets a unit it can't decode, it
 * puts U+FFFD and goes on.
 */
#include "cf/object.h"

#include <mactesting/controls.h>

#include <mutex>
#include <unordered_map>

namespace {
std::atomic<long> g_live{0};
}

namespace mac {

Object::Object(CFTypeID t, bool c) : type(t), constant(c) {
  if (!constant) ++g_live;
}
Object::~Object() {
  if (!constant) --g_live;
}
std::u16string Object::Description() const { return u"<object>"; }

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    // The lead byte's top bits give the sequence length; 0 marks a byte that can't start one, such
    // as a stray continuation byte.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;
    } else {
      cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
      bool ok = true;
      for (int k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      // Only the lead byte is consumed, so what follows is read afresh: C3 41 becomes U+FFFD and
      // then "A".
      if (!ok) cp = 0xFFFD, n = 1;
      i += n;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // The increment consumes the low half too, so D83D DE00 becomes the single code point 1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace mac

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef cf) {
  if (auto* o = mac::Obj(cf); o && !o->constant) ++o->count;
  return cf;
}

void CFRelease(CFTypeRef cf) {
  auto* o = mac::Obj(cf);
  if (!o || o->constant) return;
  // The test uses the result of the atomic decrement, so just one thread can see zero and delete.
  if (--o->count == 0) delete o;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  auto* o = mac::Obj(cf);
  return o ? (o->constant ? 0x7FFFFFFF : o->count.load()) : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return false;
  // Types are compared first because some Equal overrides cast the other object without checking.
  // Arrays and dictionaries don't override Equal, so they are equal only to themselves.
  return mac::Obj(a)->type == mac::Obj(b)->type && mac::Obj(a)->Equal(*mac::Obj(b));
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? mac::Obj(cf)->type : 0; }
CFTypeID CFStringGetTypeID(void) { return mac::kString; }
CFTypeID CFArrayGetTypeID(void) { return mac::kArray; }
CFTypeID CFDictionaryGetTypeID(void) { return mac::kDictionary; }
CFTypeID CFDataGetTypeID(void) { return mac::kData; }

}  // extern "C"

long mactest::LiveObjects() { return g_live.load(); }
