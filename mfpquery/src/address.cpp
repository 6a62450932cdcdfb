/*
 * Reduces port names, URLs and address texts to bare hosts and decides which channel or port kind
 * they stand for. The work is on text alone: nothing here opens a connection, and the two port
 * classifiers ask their callbacks for whatever the text cannot tell. The IPv6 test feeds the form
 * rewriting, the URL host and the channel choice, so a change to it shifts all three. The UNC,
 * host-and-port and URL extractors limit their text to kAddressSize - 1 characters, which leaves
 * room for a terminator in a buffer of that size.
 */
#include "mfpquery/address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mfpq {
namespace {

std::size_t Count(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::string_view Cut(std::string_view text, std::size_t max) { return text.substr(0, std::min(text.size(), max)); }

// The hyphenated literal's address part: before the first '.', '-' as ':', a scope written
// as "s<n>" dropped.
bool HyphenatedIsLiteral(std::string_view text) {
  // "fe80--1s4.lan" becomes "fe80--1s4", then "fe80::1s4", then "fe80::1", which inet_pton
  // accepts. Cutting at 's' cannot hurt the address, as 's' is no hex digit.
  std::string part(text.substr(0, text.find('.')));
  if (part.find('\0') != std::string::npos) return false;  // the text would be read only up to it
  std::replace(part.begin(), part.end(), '-', ':');
  if (std::size_t s = part.find('s'); s != std::string::npos) part.resize(s);
  unsigned char bytes[16];
  return !part.empty() && inet_pton(AF_INET6, part.c_str(), bytes) == 1;
}

}  // namespace

// Two colons are enough without parsing, while "host:9100" has only one. Hyphens also occur in
// host names, so that form must parse: "a-b-c" fails as "a:b:c".
bool IsIpv6AddressText(std::string_view text) {
  if (Count(text, ':') >= 2) return true;
  return Count(text, '-') >= 2 && HyphenatedIsLiteral(text);
}

bool IsDottedAddress(std::string_view text) {
  text = Cut(text, kAddressSize - 1);
  if (text.empty()) return false;
  int groups = 0;
  std::size_t pos = 0;
  // The bound includes size(), so a trailing dot gives one last empty group; empty groups are
  // skipped, not counted.
  while (pos <= text.size()) {
    std::size_t dot = text.find('.', pos);
    std::string_view group = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (!group.empty()) {
      // At most three digits reach the sum below, so it stays under 1000 and cannot overflow.
      if (group.size() > 3 || ++groups > 4) return false;
      int value = 0;
      for (char c : group) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
      }
      if (value > 255) return false;
    }
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return groups > 0;
}

std::string NormaliseIpv6Form(std::string text) {
  // Only the hyphenated form is rewritten: a text with its ':' stays whole, so that the dots of
  // an IPv4-mapped literal ("::ffff:127.0.0.15") are kept.
  if (Count(text, ':') >= 2 || !IsIpv6AddressText(text)) return text;
  if (std::size_t dot = text.find('.'); dot != std::string::npos) text.resize(dot);
  std::replace(text.begin(), text.end(), '-', ':');
  return text;
}

// "\\srv\prn" loses its last component, then the two leading backslashes, leaving "srv". A text
// with nothing beyond those two gives an empty string.
std::string UncServerPart(std::string_view port) {
  std::string_view name = Cut(port, kAddressSize - 1);
  if (std::size_t last = name.rfind('\\'); last != std::string_view::npos) name = name.substr(0, last);
  return std::string(name.size() > 2 ? name.substr(2) : std::string_view());
}

std::string HostAndPortHost(std::string_view port) {
  std::size_t last = port.rfind(':');
  return std::string(Cut(port.substr(0, last == std::string_view::npos ? port.size() : last), kAddressSize - 1));
}

std::string UrlHost(std::string_view url) {
  std::size_t slash = url.find('/');
  std::string_view rest =
      slash == std::string_view::npos || slash + 2 > url.size() ? std::string_view() : url.substr(slash + 2);
  rest = Cut(rest, kAddressSize - 1);
  if (Contains(rest, "[") && IsIpv6AddressText(rest)) {
    std::size_t open = rest.find('[');
    std::size_t close = rest.find(']', open);
    return std::string(
        rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
  }
  std::string_view host = rest.substr(0, rest.find('/'));
  return std::string(host.substr(0, host.find(':')));
}

std::string FirstComponent(std::string_view name) {
  std::size_t start = name.find_first_not_of('\\');
  if (start == std::string_view::npos) return {};
  std::string_view rest = name.substr(start);
  return std::string(rest.substr(0, rest.find('\\')));
}

// The IPv6 test must come first, since such a text can also be 16 to 21 characters long. After it
// length alone decides: dotted IPv4 ends at 15 characters, and an IPX text of 8 + 1 + 12 has 21.
Channel ClassifyDeviceAddress(std::string_view address) {
  if (IsIpv6AddressText(address)) return Channel::kUdp6;
  if (address.size() >= 16 && address.size() <= 21) return Channel::kIpx;
  return Channel::kUdp4;
}

// The first match wins. URLs must precede the ':' test, which they would also pass, and the
// callbacks run only when the cheaper text tests before them have failed.
LocalPortKind ClassifyLocalPort(std::string_view port, const std::function<bool()>& tcp_key_exists,
                                const std::function<bool()>& probe_succeeds) {
  if (Contains(port, "http://")) return LocalPortKind::kHttp;
  if (Contains(port, "https://")) return LocalPortKind::kHttps;
  if (Contains(port, "ipp://") || Contains(port, "/ipps/")) return LocalPortKind::kIpp;
  if (Contains(port, "IP_")) return LocalPortKind::kTcpIp;
  if (Contains(port, "WSD-")) return LocalPortKind::kWsd;
  if (tcp_key_exists()) return LocalPortKind::kTcpKey;
  if (Contains(port, "\\\\")) return LocalPortKind::kUnc;
  if (Contains(port, ":")) return LocalPortKind::kHostPort;
  if (IsDottedAddress(port) || probe_succeeds()) return LocalPortKind::kAddress;
  return LocalPortKind::kUnknown;
}

// "WSD-" is tested before "IP_" here, the reverse of ClassifyLocalPort, so a name holding both is
// classified differently by the two.
NetworkPortKind ClassifyNetworkPort(std::string_view port, const std::function<bool()>& tcp_key_exists) {
  if (Contains(port, "WSD-")) return NetworkPortKind::kWsd;
  if (Contains(port, "IP_")) return NetworkPortKind::kTcpIp;
  if (tcp_key_exists()) return NetworkPortKind::kTcpKey;
  if (Contains(port, "\\\\")) return NetworkPortKind::kUnc;
  if (Contains(port, ":")) return NetworkPortKind::kHostPort;
  return NetworkPortKind::kPrintServer;
}

bool IsPlainKeyName(std::string_view name) { return !name.empty() && !Contains(name, "\\"); }

// Authority bytes 0,0,0,0,0,5 with revision 1 and subs 32, 544 give "S-1-5-32-544". The authority
// is decimal while its top two bytes are zero, otherwise all six bytes in hex.
std::string SidText(std::uint8_t revision, const std::uint8_t (&a)[6], const std::vector<std::uint32_t>& subs) {
  char part[64];
  std::snprintf(part, sizeof part, "S-%lu-", static_cast<unsigned long>(revision));
  std::string out = part;
  if (a[0] != 0 || a[1] != 0) {
    std::snprintf(part, sizeof part, "0x%02hx%02hx%02hx%02hx%02hx%02hx", static_cast<unsigned short>(a[0]),
                  static_cast<unsigned short>(a[1]), static_cast<unsigned short>(a[2]),
                  static_cast<unsigned short>(a[3]), static_cast<unsigned short>(a[4]),
                  static_cast<unsigned short>(a[5]));
  } else {
    const unsigned long value = (static_cast<unsigned long>(a[2]) << 24) | (static_cast<unsigned long>(a[3]) << 16) |
                                (static_cast<unsigned long>(a[4]) << 8) | a[5];
    std::snprintf(part, sizeof part, "%lu", value);
  }
  out += part;
  for (std::uint32_t s : subs) {
    std::snprintf(part, sizeof part, "-%lu", static_cast<unsigned long>(s));
    out += part;
  }
  return out;
}

// Longer text is cut to size - 1 bytes and the result is terminated; the cut is by bytes, so
// callers with double-byte text must shorten it first.
void CopyText(char* buffer, std::size_t size, std::string_view text) {
  if (!buffer || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

int TextToInt(const char* text) {
  if (!text) return 0;
  // strtol clamps what atoi leaves undefined; the value is then held to 32 bits.
  const long v = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace mfpq
