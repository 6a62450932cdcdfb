/*
 * Gives arrays, dictionaries, byte blocks and UUIDs the C interface of Core Foundation on top of
 * counted C++ objects. Accessors check the handle's type through As, so a null handle or one of
 * another type yields zero, null or no effect. The containers retain what goes in and release it
 * when it is replaced, removed or destroyed with them, while the getters hand out pointers without
 * a retain. What a Create function returns belongs to the caller, who must release it.
 */
#include "cf/collections.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

using mac::As;

extern "C" {

// These tables stay empty because the create functions ignore them: retaining and comparing is
// fixed to CFRetain, CFRelease and CFEqual.
const CFArrayCallBacks kCFTypeArrayCallBacks = {};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {};

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks*) { return new __CFArray(); }

void CFArrayAppendValue(CFMutableArrayRef a, const void* v) {
  // CFRetain returns its argument, so the array takes its own reference in the same step. A null
  // value is dropped and leaves the count unchanged.
  if (auto* arr = As<__CFArray>(a, mac::kArray); arr && v) arr->values.push_back(CFRetain(v));
}

CFIndex CFArrayGetCount(CFArrayRef a) {
  auto* arr = As<__CFArray>(a, mac::kArray);
  return arr ? static_cast<CFIndex>(arr->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef a, CFIndex i) {
  auto* arr = As<__CFArray>(a, mac::kArray);
  return arr && i >= 0 && static_cast<std::size_t>(i) < arr->values.size() ? arr->values[i] : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
  return new __CFDictionary();
}

// Linear search by CFEqual, so two separate string objects with the same text are the same key.
// The result points into the vector and holds only until an entry is added or removed.
static std::pair<CFTypeRef, CFTypeRef>* Find(CFDictionaryRef d, const void* key) {
  auto* dict = As<__CFDictionary>(d, mac::kDictionary);
  if (!dict || !key) return nullptr;
  for (auto& e : dict->entries)
    if (CFEqual(e.first, key)) return &e;
  return nullptr;
}

void CFDictionarySetValue(CFMutableDictionaryRef d, const void* key, const void* value) {
  auto* dict = As<__CFDictionary>(d, mac::kDictionary);
  if (!dict || !key || !value) return;
  // Retained before the old value is released: if the same object is set again, releasing it first
  // could destroy it.
  CFRetain(value);
  if (auto* e = Find(d, key)) {
    CFRelease(e->second);
    // The entry keeps its first key object; the equal key passed now is not retained.
    e->second = value;
    return;
  }
  dict->entries.emplace_back(CFRetain(key), value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef d, const void* key) {
  auto* dict = As<__CFDictionary>(d, mac::kDictionary);
  if (!dict) return;
  for (auto it = dict->entries.begin(); it != dict->entries.end(); ++it) {
    if (CFEqual(it->first, key)) {
      CFRelease(it->first);
      CFRelease(it->second);
      dict->entries.erase(it);
      // SetValue never adds a second equal key, so there is nothing more to find, and the iterator
      // is invalid after the erase.
      return;
    }
  }
}

const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key) {
  auto* e = Find(d, key);
  return e ? e->second : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef d, const void* key) { return Find(d, key) != nullptr; }

CFIndex CFDictionaryGetCount(CFDictionaryRef d) {
  auto* dict = As<__CFDictionary>(d, mac::kDictionary);
  return dict ? static_cast<CFIndex>(dict->entries.size()) : 0;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef d, const void** keys, const void** values) {
  auto* dict = As<__CFDictionary>(d, mac::kDictionary);
  if (!dict) return;
  for (std::size_t i = 0; i < dict->entries.size(); ++i) {
    // Both arrays need room for CFDictionaryGetCount items, and either may be null. Index i names
    // the same entry in both.
    if (keys) keys[i] = dict->entries[i].first;
    if (values) values[i] = dict->entries[i].second;
  }
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  // Null bytes are accepted with a length of 0, which gives an empty data object.
  if (length < 0 || (!bytes && length)) return nullptr;
  auto* d = new __CFData();
  d->bytes.assign(bytes, bytes + length);
  return d;
}

CFIndex CFDataGetLength(CFDataRef d) {
  auto* data = As<__CFData>(d, mac::kData);
  return data ? static_cast<CFIndex>(data->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef d) {
  auto* data = As<__CFData>(d, mac::kData);
  return data ? data->bytes.data() : nullptr;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef text) {
  std::array<UInt8, 16> b{};
  if (!mac::ParseUUID(mac::TextOf(text), b)) return nullptr;
  return new __CFUUID(b);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
  std::array<UInt8, 16> b{};
  std::memcpy(b.data(), &bytes, 16);
  return new __CFUUID(b);
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4,
                                         UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11,
                                         UInt8 b12, UInt8 b13, UInt8 b14, UInt8 b15) {
  static std::mutex m;
  static auto* table = new std::map<std::array<UInt8, 16>, __CFUUID*>();
  std::array<UInt8, 16> b{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
  std::lock_guard<std::mutex> lock(m);
  // A new key gets a null pointer here, which the next line fills. Later calls with the same 16
  // bytes return the same object, which is constant and so needs no release.
  auto& u = (*table)[b];
  if (!u) u = new __CFUUID(b, true);
  return u;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
  CFUUIDBytes out{};
  if (auto* u = As<__CFUUID>(uuid, mac::kUUID)) std::memcpy(&out, u->bytes.data(), 16);
  return out;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
  auto* u = As<__CFUUID>(uuid, mac::kUUID);
  return u ? mac::MakeString(u->Description()) : nullptr;
}

}  // extern "C"

std::u16string __CFUUID::Description() const {
  // 32 digits, 4 hyphens and the terminator take 37 chars.
  char t[40];
  std::snprintf(t, sizeof t, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return mac::FromUtf8(t);
}

bool mac::ParseUUID(const std::u16string& text, std::array<UInt8, 16>& out) {
  if (text.size() != 36) return false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != u'-') return false;
      ++i;
      continue;
    }
    auto hex = [](char16_t c) -> int {
      if (c >= u'0' && c <= u'9') return c - u'0';
      if (c >= u'A' && c <= u'F') return c - u'A' + 10;
      if (c >= u'a' && c <= u'f') return c - u'a' + 10;
      return -1;
    };
    // The groups have 8, 4, 4, 4 and 12 digits, all even, so a pair never straddles a hyphen and i
    // + 1 stays below 36. "7F" gives 7 * 16 + 15 = 127. On a bad digit, out may already be partly
    // written.
    int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[n++] = static_cast<UInt8>(hi * 16 + lo);
    i += 2;
  }
  return n == 16;
}
