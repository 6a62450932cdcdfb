// Bundles opened from their folders: the property list of Contents/Info.plist (XML), the
// default strings table Contents/Resources/Localizable.strings, and the plug-in model over the
// bundle's executable in Contents/MacOS.
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "cf/bundle.h"
#include "cf/collections.h"
#include <mactesting/controls.h>

namespace fs = std::filesystem;

// Opens bundle folders, answers lookups in their property lists and string tables, and creates
// plug-in instances from their executables. CFBundleCreate takes the folder from a __CFURL, reads
// both tables at once and enters the bundle in g_bundles, where the identifier and plug-in
// searches look until its destructor takes it out. A plug-in host first asks
// CFPlugInFindFactoriesForPlugInType for factory UUIDs and then passes one to
// CFPlugInInstanceCreate, which loads the code on first need. g_lock guards the bundle list and
// the instance counts.
struct __CFURL : mac::Object {
  explicit __CFURL(std::string p) : Object(mac::kURL), path(std::move(p)) {}
  bool Equal(const Object& o) const override { return static_cast<const __CFURL&>(o).path == path; }
  std::u16string Description() const override { return mac::FromUtf8(path); }
  std::string path;
};

// Owns one reference to info and one to strings. CFBundleCreate makes no bundle without info, but
// strings stays null when there is no strings file.
struct __CFBundle : mac::Object {
  __CFBundle() : Object(mac::kBundle) {}
  ~__CFBundle() override;
  std::string folder;
  CFDictionaryRef info = nullptr;
  CFDictionaryRef strings = nullptr;  // the default table, read when the bundle opens
  void* code = nullptr;  // the loaded executable; stays loaded
};

namespace {

std::mutex g_lock;
// Plain pointers that hold no reference, so being listed does not keep a bundle alive.
std::vector<__CFBundle*> g_bundles;  // every bundle open now
// Live instance counts by the 16 bytes of the factory UUID, so equal UUIDs held in different
// objects share one count.
std::map<std::array<UInt8, 16>, int> g_instances;

// A null from libxml2 becomes an empty string, so names and contents can be compared and converted
// without a test.
std::string Utf8(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// One value of a property list: string, dictionary, array, true/false, integer (kept as text).
CFTypeRef PlistValue(xmlNode* n) {
  // The caller owns the value returned. An element of a kind not handled below, such as data,
  // gives null, and the containers then leave it out.
  const std::string name = Utf8(n->name);
  if (name == "string" || name == "integer" || name == "real" || name == "date") {
    xmlChar* t = xmlNodeGetContent(n);
    CFTypeRef s = mac::MakeString(mac::FromUtf8(Utf8(t)));
    xmlFree(t);
    return s;
  }
  if (name == "true" || name == "false") return mac::MakeString(name == "true" ? u"true" : u"false");
  if (name == "array") {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (CFTypeRef v = PlistValue(c)) {
        CFArrayAppendValue(a, v);
        CFRelease(v);
      }
    }
    return a;
  }
  if (name == "dict") {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    // Holds the key waiting for its value. A second key in a row replaces the first, and a value
    // with no key before it is skipped: key A, key B, string x stores only B = x.
    CFStringRef key = nullptr;
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (Utf8(c->name) == "key") {
        xmlChar* t = xmlNodeGetContent(c);
        if (key) CFRelease(key);
        key = mac::MakeString(mac::FromUtf8(Utf8(t)));
        xmlFree(t);
      } else if (key) {
        if (CFTypeRef v = PlistValue(c)) {
          CFDictionarySetValue(d, key, v);
          CFRelease(v);
        }
        // The key is used up even when its value could not be read, so it can't attach itself to
        // the next value.
        CFRelease(key);
        key = nullptr;
      }
    }
    if (key) CFRelease(key);
    return d;
  }
  return nullptr;
}

CFDictionaryRef ReadPlist(const std::string& path) {
  // NONET bars network access during parsing, and the other two flags keep libxml2 from printing
  // its complaints. A file that is not well-formed gives null.
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return nullptr;
  CFTypeRef v = nullptr;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && Utf8(root->name) == "plist") {
    // Elements that give no value are passed over; the first one that does is taken as the
    // content.
    for (xmlNode* c = root->children; c && !v; c = c->next)
      if (c->type == XML_ELEMENT_NODE) v = PlistValue(c);
  }
  xmlFreeDoc(doc);
  // Callers use the result as a dictionary without checking, so a top-level array or string is
  // refused here.
  if (v && CFGetTypeID(v) != mac::kDictionary) {
    CFRelease(v);
    v = nullptr;
  }
  return static_cast<CFDictionaryRef>(v);
}

// The strings table: lines of "key" = "value"; with \" \\ \n \t escapes, /* */ and // comments.
CFDictionaryRef ReadStrings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives null, while an empty one gives an empty dictionary.
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string t = ss.str();
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  std::size_t i = 0;
  // Moves i past blanks and comments in any mix. An unclosed comment runs to the end of the text,
  // and i never passes t.size(), beyond which compare would throw.
  auto skip = [&] {
    for (;;) {
      while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
      if (t.compare(i, 2, "/*") == 0) {
        std::size_t e = t.find("*/", i + 2);
        i = e == std::string::npos ? t.size() : e + 2;
      } else if (t.compare(i, 2, "//") == 0) {
        std::size_t e = t.find('\n', i);
        i = e == std::string::npos ? t.size() : e + 1;
      } else {
        return;
      }
    }
  };
  // Reads one quoted text at i and leaves i behind the closing quote. Without an opening or a
  // closing quote it returns false.
  auto quoted = [&](std::string& out) {
    if (i >= t.size() || t[i] != '"') return false;
    ++i;
    out.clear();
    while (i < t.size() && t[i] != '"') {
      if (t[i] == '\\' && i + 1 < t.size()) {
        char e = t[++i];
        // Any escaped character other than n and t stands for itself, which covers the quote and
        // the backslash: a\"b is read as a"b.
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        out += t[i];
      }
      ++i;
    }
    if (i >= t.size()) return false;
    ++i;
    return true;
  };
  std::string key, value;
  for (;;) {
    skip();
    // The first malformed entry ends the reading, and the pairs stored before it are kept.
    if (i >= t.size() || !quoted(key)) break;
    skip();
    if (i >= t.size() || t[i] != '=') break;
    ++i;
    skip();
    if (!quoted(value)) break;
    skip();
    // The semicolon is optional.
    if (i < t.size() && t[i] == ';') ++i;
    CFStringRef k = mac::MakeString(mac::FromUtf8(key)), v = mac::MakeString(mac::FromUtf8(value));
    CFDictionarySetValue(d, k, v);
    CFRelease(k);
    CFRelease(v);
  }
  return d;
}

// Returns a borrowed reference that belongs to the bundle's info; a value of another type gives
// null.
CFStringRef InfoString(__CFBundle* b, const char16_t* key) {
  __CFString k(key, true);
  CFTypeRef v = CFDictionaryGetValue(b->info, &k);
  return CFGetTypeID(v) == mac::kString ? static_cast<CFStringRef>(v) : nullptr;
}

// Pairs up the two parallel arrays for use in a range loop. The pointers are borrowed from the
// dictionary.
std::vector<std::pair<const void*, const void*>> Entries(CFDictionaryRef d) {
  const CFIndex n = CFDictionaryGetCount(d);
  std::vector<const void*> keys(n), values(n);
  CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
  std::vector<std::pair<const void*, const void*>> out;
  for (CFIndex i = 0; i < n; ++i) out.emplace_back(keys[i], values[i]);
  return out;
}

CFDictionaryRef InfoDict(__CFBundle* b, const char16_t* key) {
  __CFString k(key, true);
  CFTypeRef v = CFDictionaryGetValue(b->info, &k);
  return CFGetTypeID(v) == mac::kDictionary ? static_cast<CFDictionaryRef>(v) : nullptr;
}

}  // namespace

__CFBundle::~__CFBundle() {
  {
    // The bundle leaves the list before its tables are released, so a search holding g_lock can't
    // read freed ones.
    std::lock_guard<std::mutex> lock(g_lock);
    std::erase(g_bundles, this);
  }
  if (info) CFRelease(info);
  if (strings) CFRelease(strings);
}

std::string mac::BundleResourceFolder(CFBundleRef bundle) {
  auto* b = mac::As<__CFBundle>(bundle, mac::kBundle);
  return b ? b->folder + "/Contents/Resources" : std::string();
}

extern "C" {

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* path, CFIndex length, Boolean) {
  if (!path || length < 0) return nullptr;
  // Exactly length bytes are copied, so path needs no terminator.
  return new __CFURL(std::string(reinterpret_cast<const char*>(path), static_cast<std::size_t>(length)));
}

// Info.plist is required, the strings table is not. Opening the same folder twice gives two
// separate bundles.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef url) {
  auto* u = mac::As<__CFURL>(url, mac::kURL);
  if (!u) return nullptr;
  CFDictionaryRef info = ReadPlist(u->path + "/Contents/Info.plist");
  if (!info) return nullptr;
  auto* b = new __CFBundle();
  b->folder = u->path;
  b->info = info;
  b->strings = ReadStrings(u->path + "/Contents/Resources/Localizable.strings");
  // The bundle is listed only once all its fields are set, so other threads don't find it half
  // filled.
  std::lock_guard<std::mutex> lock(g_lock);
  g_bundles.push_back(b);
  return b;
}

// With several matches the bundle opened first wins. The result is not retained for the caller.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (auto* b : g_bundles)
    if (CFEqual(InfoString(b, u"CFBundleIdentifier"), identifier)) return b;
  return nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  auto* b = mac::As<__CFBundle>(bundle, mac::kBundle);
  return b ? InfoString(b, u"CFBundleIdentifier") : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  auto* b = mac::As<__CFBundle>(bundle, mac::kBundle);
  return b ? b->info : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  return CFDictionaryGetValue(CFBundleGetInfoDictionary(bundle), key);
}

// The caller owns the result. Only the default table is searched, so naming a table leads straight
// to the fallback, where an empty value counts as none: key "OK" with value "" gives "OK".
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef table) {
  auto* b = mac::As<__CFBundle>(bundle, mac::kBundle);
  if (!key) return nullptr;
  if (b && !table) {
    if (CFTypeRef v = CFDictionaryGetValue(b->strings, key)) return static_cast<CFStringRef>(CFRetain(v));
  }
  // A missing key: the given value, or else the key itself.
  return static_cast<CFStringRef>(CFRetain(value && CFStringGetLength(value) ? value : key));
}

// Keys of CFPlugInTypes are type UUIDs as text, and each value is an array of factory UUIDs as
// text. The caller owns the array, which is empty rather than null when nothing matches.
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) {
  CFMutableArrayRef out = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  std::lock_guard<std::mutex> lock(g_lock);
  for (auto* b : g_bundles) {
    for (auto [key, value] : Entries(InfoDict(b, u"CFPlugInTypes"))) {
      CFUUIDRef t = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(key));
      const bool match = CFEqual(t, typeUUID);
      if (t) CFRelease(t);
      if (!match || CFGetTypeID(value) != mac::kArray) continue;
      auto arr = static_cast<CFArrayRef>(value);
      for (CFIndex k = 0; k < CFArrayGetCount(arr); ++k) {
        if (CFUUIDRef f = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(CFArrayGetValueAtIndex(arr, k)))) {
          CFArrayAppendValue(out, f);
          CFRelease(f);
        }
      }
    }
  }
  return out;
}

void* CFPlugInInstanceCreate(CFAllocatorRef a, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  __CFBundle* found = nullptr;
  // A copy of the function's name, since it is used after the lock is let go.
  std::string function;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto* b : g_bundles) {
      for (auto [key, value] : Entries(InfoDict(b, u"CFPlugInFactories"))) {
        // Tested at the top of the next round and not right after the match, so that f is released
        // first.
        if (found) break;
        CFUUIDRef f = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(key));
        if (CFEqual(f, factoryUUID) && CFGetTypeID(value) == mac::kString) {
          found = b;
          function = mac::ToUtf8(mac::TextOf(static_cast<CFStringRef>(value)));
        }
        if (f) CFRelease(f);
      }
      if (found) break;
    }
  }
  // From here g_lock is no longer held. The factory may call CFPlugInAddInstanceForFactory, which
  // takes the same non-recursive mutex and would otherwise deadlock.
  if (!found) return nullptr;
  if (!found->code) {
    CFStringRef exe = InfoString(found, u"CFBundleExecutable");
    if (!exe) return nullptr;
    const std::string path = found->folder + "/Contents/MacOS/" + mac::ToUtf8(mac::TextOf(exe));
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // one plug-in's symbols from serving others. The handle is kept, so later instances reuse it.
    found->code = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!found->code) return nullptr;
  }
  using Factory = void* (*)(CFAllocatorRef, CFUUIDRef);
  auto factory = reinterpret_cast<Factory>(dlsym(found->code, function.c_str()));
  return factory ? factory(a, typeUUID) : nullptr;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
  if (auto* u = mac::As<__CFUUID>(factoryID, mac::kUUID)) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_instances[u->bytes];
  }
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
  if (auto* u = mac::As<__CFUUID>(factoryID, mac::kUUID)) {
    std::lock_guard<std::mutex> lock(g_lock);
    // The count stops at zero, so a surplus removal doesn't cancel a later add.
    if (g_instances[u->bytes] > 0) --g_instances[u->bytes];
  }
}

}  // extern "C"

int mactest::InstancesForFactory(CFUUIDRef factory) {
  auto* u = mac::As<__CFUUID>(factory, mac::kUUID);
  if (!u) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  // Uses find because operator[] would add an entry for each factory asked about.
  auto it = g_instances.find(u->bytes);
  return it == g_instances.end() ? 0 : it->second;
}
