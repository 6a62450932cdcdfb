/*
 * Turns a registry subtree into text that tests can compare. DumpRegistry opens the key and
 * DumpKey appends a header, the key's values and then its subkeys, calling itself for each one.
 * ValueText formats the data by type. Any registry error ends the walk, and the partial text is
 * replaced by "error" and the code.
 */
#include "mfptest/registry_dump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "plat/unicode.h"

namespace mfptest {
namespace {

// Backslashes and quotes are escaped so the closing quote stays unambiguous: C:\a prints as
// "C:\\a" within its quotes.
std::string Quoted(std::u16string_view s) {
  std::string out = "\"";
  for (char c : plat::ToUtf8(s)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Copies instead of casting, since the bytes need not be aligned for 16-bit units. An odd last
// byte is dropped: 5 bytes give 2 units.
std::u16string Units(const std::vector<BYTE>& data) {
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

// Data whose size does not fit its numeric type falls through to the hex form, so a REG_DWORD of
// three bytes prints as REG_4:01 02 03.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  char buf[32];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string s = Units(data);
      // Text ends at the first NUL; without one, find returns npos and substr keeps the whole
      // string.
      s = s.substr(0, s.find(u'\0'));
      return std::string(type == REG_SZ ? "REG_SZ:" : "REG_EXPAND_SZ:") + Quoted(s);
    }
    case REG_MULTI_SZ: {
      const std::u16string s = Units(data);
      std::string out = "REG_MULTI_SZ:";
      std::size_t i = 0;
      bool first = true;
      // An empty string ends the list, so whatever follows the double NUL is not shown. A last
      // string without a terminator is still printed.
      while (i < s.size() && s[i] != u'\0') {
        std::size_t j = s.find(u'\0', i);
        if (j == std::u16string::npos) j = s.size();
        out += (first ? "" : ",") + Quoted(std::u16string_view(s).substr(i, j - i));
        first = false;
        i = j + 1;
      }
      return out;
    }
    case REG_DWORD:
      if (data.size() == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        std::snprintf(buf, sizeof buf, "REG_DWORD:0x%08x", v);
        return buf;
      }
      break;
    case REG_QWORD:
      if (data.size() == 8) {
        ULONGLONG v;
        std::memcpy(&v, data.data(), 8);
        std::snprintf(buf, sizeof buf, "REG_QWORD:0x%016llx", static_cast<unsigned long long>(v));
        return buf;
      }
      break;
    default: break;
  }
  std::string out = type == REG_BINARY ? "REG_BINARY:" : "REG_" + std::to_string(type) + ":";
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", data[i]);
    out += buf;
  }
  return out;
}

// Path is relative to the dumped key, whose own header is therefore "[]". Values and subkeys
// appear in the order the enumeration returns them.
LONG DumpKey(HKEY key, const std::u16string& path, std::string* out) {
  *out += "[" + plat::ToUtf8(path) + "]\n";
  DWORD max_name = 0, max_data = 0, max_sub = 0;
  if (LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &max_sub, nullptr, nullptr, &max_name,
                                 &max_data, nullptr, nullptr);
      rc != ERROR_SUCCESS)
    return rc;
  for (DWORD i = 0;; ++i) {
    // The reported maximum name length excludes the terminator, hence the extra unit. The sizes
    // are set anew on each pass because the call overwrites them with the actual lengths.
    std::vector<WCHAR> name(max_name + 1);
    std::vector<BYTE> data(max_data);
    DWORD cch = static_cast<DWORD>(name.size()), cb = max_data, type = 0;
    const LONG rc = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    data.resize(cb);
    *out +=
        (cch ? Quoted(std::u16string_view(name.data(), cch)) : std::string("@")) + "=" + ValueText(type, data) + "\n";
  }
  for (DWORD i = 0;; ++i) {
    std::vector<WCHAR> name(max_sub + 1);
    DWORD cch = static_cast<DWORD>(name.size());
    const LONG rc = RegEnumKeyExW(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    const std::u16string sub(name.data(), cch);
    HKEY child = nullptr;
    if (LONG orc = RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &child); orc != ERROR_SUCCESS) return orc;
    const LONG drc = DumpKey(child, path.empty() ? sub : path + u"\\" + sub, out);
    // Closes the child before its result is looked at, so an error deeper down leaves no handle
    // open.
    RegCloseKey(child);
    if (drc != ERROR_SUCCESS) return drc;
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::string DumpRegistry(HKEY root, std::u16string_view subkey) {
  HKEY key = nullptr;
  const std::u16string sub(subkey);
  if (LONG rc = RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key); rc != ERROR_SUCCESS)
    return "error " + std::to_string(rc);
  std::string out;
  const LONG rc = DumpKey(key, u"", &out);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? out : "error " + std::to_string(rc);
}

}  // namespace mfptest
