// The counted object every Core Foundation type of the shim is made of.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <string>

namespace mac {

enum TypeId : CFTypeID { kString = 7, kArray, kDictionary, kData, kUUID, kURL, kBundle, kRunLoop, kTimer };

struct Object {
  explicit Object(CFTypeID t, bool constant = false);
  virtual ~Object();
  virtual bool Equal(const Object& other) const { return this == &other; }
  // The text %@ puts into a formatted string.
  virtual std::u16string Description() const;
  CFTypeID type;
  bool constant;  // lives as long as the process, never counted
  std::atomic<long> count{1};
};

inline Object* Obj(CFTypeRef cf) { return const_cast<Object*>(static_cast<const Object*>(cf)); }

template <class T>
T* As(CFTypeRef cf, CFTypeID t) {
  auto* o = Obj(cf);
  return o && o->type == t ? static_cast<T*>(o) : nullptr;
}

}  // namespace mac

struct __CFString : mac::Object {
  explicit __CFString(std::u16string t, bool constant = false) : Object(mac::kString, constant), text(std::move(t)) {}
  bool Equal(const Object& o) const override {
    return o.type == mac::kString && static_cast<const __CFString&>(o).text == text;
  }
  std::u16string Description() const override { return text; }
  std::u16string text;
};

namespace mac {
std::u16string FromUtf8(std::string_view s);
std::string ToUtf8(std::u16string_view s);
CFStringRef MakeString(std::u16string text);
const std::u16string& TextOf(CFStringRef s);  // empty for null
// A Mac Roman character as UTF-16 ('?' when it has no mapping).
char16_t MacRomanChar(unsigned char c);
}  // namespace mac
