// Arrays, dictionaries, data and UUIDs as the shim keeps them.
#pragma once
#include <array>
#include <utility>
#include <vector>

#include "cf/object.h"

struct __CFArray : mac::Object {
  __CFArray() : Object(mac::kArray) {}
  ~__CFArray() override {
    for (auto v : values) CFRelease(v);
  }
  std::vector<CFTypeRef> values;
};

struct __CFDictionary : mac::Object {
  __CFDictionary() : Object(mac::kDictionary) {}
  ~__CFDictionary() override {
    for (auto& [k, v] : entries) {
      CFRelease(k);
      CFRelease(v);
    }
  }
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;  // in insertion order
};

struct __CFData : mac::Object {
  __CFData() : Object(mac::kData) {}
  bool Equal(const Object& o) const override { return static_cast<const __CFData&>(o).bytes == bytes; }
  std::vector<UInt8> bytes;
};

struct __CFUUID : mac::Object {
  explicit __CFUUID(const std::array<UInt8, 16>& b, bool constant = false) : Object(mac::kUUID, constant), bytes(b) {}
  bool Equal(const Object& o) const override { return static_cast<const __CFUUID&>(o).bytes == bytes; }
  std::u16string Description() const override;
  std::array<UInt8, 16> bytes;
};

namespace mac {
// The UUID's 16 bytes from its text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; false for another form.
bool ParseUUID(const std::u16string& text, std::array<UInt8, 16>& out);
}
