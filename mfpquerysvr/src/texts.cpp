/*
 * Turns a BSTR into a bounded narrow string, picks a channel from the shape of an address, and
 * accepts a path only when it starts at a drive root and ends in one of three library names.
 */
#include "mfpquerysvr/texts.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace mfpsvr {

std::optional<std::string> NarrowText(BSTR text) {
  if (!text) return std::string();
  const char* bytes = reinterpret_cast<const char*>(text);
  // The BSTR's terminator follows its bytes, so the search stays inside the string.
  const std::size_t n = strnlen(bytes, SysStringByteLen(text));
  if (n >= mfpq::kAddressSize) return std::nullopt;
  return std::string(bytes, n);
}

mfpq::Channel ServerChannel(std::string_view address) {
  // Colons are counted first because an IPv6 text can also have 16 to 21 characters:
  // "fe80::1234:5678:9abc" has 20.
  if (std::count(address.begin(), address.end(), ':') >= 2) return mfpq::Channel::kUdp6;
  if (address.size() >= 16 && address.size() <= 21) return mfpq::Channel::kIpx;
  return mfpq::Channel::kUdp4;
}

bool IsDiscoveryLibraryPath(std::string_view path) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() < 4 || !letter(path[0]) || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  std::size_t start = 3;
  std::string_view name;
  for (;;) {
    const std::size_t end = path.find_first_of("\\/", start);
    name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Without the length test, an empty last name or a mere beginning such as "faxdisc" would
  // compare equal.
  for (const char* allowed : {"prndisc6.dll", "prndisc.dll", "faxdisc.dll"})
    if (name.size() == std::strlen(allowed) && strncasecmp(name.data(), allowed, name.size()) == 0) return true;
  return false;
}

}  // namespace mfpsvr
