/*
 * Converts IPv4, IPv6, UDP and IPX addresses from text to bytes and back. The parsers in the
 * unnamed namespace report success, and the address classes become valid only after such a
 * success. IP text is read as a number first and goes to the resolver only when that fails, so
 * building an address from a host name can block on a lookup. GenAddress owns one heap-allocated
 * address of a concrete type and forwards to it. The get_printable methods rebuild the shared
 * printable_ buffer even on const objects, so a returned pointer lasts only until the object is
 * next printed, changed or destroyed.
 */
#include "snmpbase/addresses.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A parse result kept apart from the address objects, so that a failed IP parse leaves them alone.
// IPv4 uses only the first 4 bytes; scope is an IPv6 interface index, with 0 for none.
struct IpParts {
  IpAddress::version_type version = IpAddress::version_ipv4;
  unsigned char bytes[16] = {};
  unsigned int scope = 0;
};

// Accepts numeric forms only and makes no name lookup. "fe80::1%3" gives scope 3, while
// "fe80::1%eth0" gives the index that interface has on this machine.
bool ParseNumericIp(const std::string& text, IpParts& out) {
  if (text.empty() || text.size() > 64) return false;
  in_addr a4{};
  if (inet_pton(AF_INET, text.c_str(), &a4) == 1) {
    out.version = IpAddress::version_ipv4;
    std::memcpy(out.bytes, &a4, 4);
    out.scope = 0;
    return true;
  }
  std::string addr = text, scope;
  size_t pct = text.find('%');
  if (pct != std::string::npos) {
    addr = text.substr(0, pct);
    scope = text.substr(pct + 1);
    // IF_NAMESIZE counts the terminating NUL, so an interface name must be shorter than it. The
    // limit also covers numeric scopes.
    if (scope.empty() || scope.size() >= IF_NAMESIZE) return false;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, addr.c_str(), &a6) != 1) return false;
  out.version = IpAddress::version_ipv6;
  std::memcpy(out.bytes, &a6, 16);
  out.scope = 0;
  if (!scope.empty()) {
    bool digits = true;
    for (char c : scope) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      unsigned long v = std::strtoul(scope.c_str(), nullptr, 10);
      // Checked before narrowing: where unsigned long has 64 bits, 4294967296 would otherwise be
      // cut to 0 and read as no scope.
      if (v > 0xFFFFFFFFul) return false;
      out.scope = static_cast<unsigned int>(v);
    } else {
      out.scope = if_nametoindex(scope.c_str());
      // if_nametoindex returns 0 for an unknown name. Since 0 means no scope here, accepting it
      // would silently drop the interface the text asked for.
      if (out.scope == 0) return false;
    }
  }
  return true;
}

// A host name: letters, digits, '-' and '.', at least one letter, at most 253 characters.
bool LooksLikeHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  bool letter = false;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) letter = true;
    else if (!std::isdigit(u) && c != '-' && c != '.') return false;
  }
  return letter;
}

// Takes the first IPv4 or IPv6 entry in the order the resolver lists them, so the same name may
// give either family.
bool ResolveHost(const std::string& text, IpParts& out) {
  if (!LooksLikeHostName(text)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type stops getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return false;
  bool ok = false;
  for (addrinfo* r = res; r != nullptr && !ok; r = r->ai_next) {
    if (r->ai_family == AF_INET) {
      out.version = IpAddress::version_ipv4;
      std::memcpy(out.bytes, &reinterpret_cast<sockaddr_in*>(r->ai_addr)->sin_addr, 4);
      out.scope = 0;
      ok = true;
    } else if (r->ai_family == AF_INET6) {
      auto* s6 = reinterpret_cast<sockaddr_in6*>(r->ai_addr);
      out.version = IpAddress::version_ipv6;
      std::memcpy(out.bytes, &s6->sin6_addr, 16);
      out.scope = s6->sin6_scope_id;
      ok = true;
    }
  }
  freeaddrinfo(res);
  return ok;
}

// Splits UDP address text into host and port (-1: no port given); false for a bad port.
bool SplitHostPort(const std::string& text, std::string& host, int& port) {
  port = -1;
  std::string port_text;
  bool has_port = false;
  // Brackets mark the host's end, so the colons of an IPv6 address cannot be taken for the port
  // separator: "[::1]:161" gives "::1" and 161.
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' && rest[0] != '/') return false;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else if (size_t slash = text.rfind('/'); slash != std::string::npos) {
    // The slash is tried before the colon, so an IPv6 host can carry a port without brackets:
    // "fe80::1/161" gives "fe80::1" and 161.
    host = text.substr(0, slash);
    port_text = text.substr(slash + 1);
    has_port = true;
  } else if (size_t colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    has_port = true;
  } else {
    host = text;
  }
  if (has_port) {
    // Five digits at most keep atoi within int range; "99999" passes here and is refused by the
    // 65535 check.
    if (port_text.empty() || port_text.size() > 5) return false;
    for (char c : port_text)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    int p = std::atoi(port_text.c_str());
    if (p > 65535) return false;
    port = p;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `digits` must be even and `out` must hold half as many bytes. On a bad digit the bytes before it
// are already written, so callers must go by the result.
bool ParseHexBytes(const char* p, size_t digits, unsigned char* out) {
  for (size_t i = 0; i < digits; i += 2) {
    int h = HexValue(p[i]), l = HexValue(p[i + 1]);
    if (h < 0 || l < 0) return false;
    out[i / 2] = static_cast<unsigned char>(h * 16 + l);
  }
  return true;
}

// "NNNNNNNN<sep>HHHHHHHHHHHH" or 20 digits; the separator found (or 0).
bool ParseIpxText(const std::string& text, unsigned char* bytes, char& sep) {
  // 8 digits, a separator and 12 digits make 21 characters: 4 bytes go to the front of `bytes` and
  // 6 follow from offset 4.
  if (text.size() == 21) {
    sep = text[8];
    if (sep != ':' && sep != '-' && sep != '.') return false;
    return ParseHexBytes(text.data(), 8, bytes) && ParseHexBytes(text.data() + 9, 12, bytes + 4);
  }
  if (text.size() == 20) {
    sep = 0;
    return ParseHexBytes(text.data(), 20, bytes);
  }
  return false;
}

// The socket after the slash is decimal, unlike the hexadecimal digits before it. Text without a
// slash is accepted with socket 0.
bool ParseIpxSockText(const std::string& text, unsigned char* bytes, char& sep, unsigned short& sock) {
  size_t slash = text.find('/');
  std::string ipx = slash == std::string::npos ? text : text.substr(0, slash);
  sock = 0;
  if (!ParseIpxText(ipx, bytes, sep)) return false;
  if (slash != std::string::npos) {
    std::string s = text.substr(slash + 1);
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    int v = std::atoi(s.c_str());
    if (v > 65535) return false;
    sock = static_cast<unsigned short>(v);
  }
  return true;
}

}  // namespace

// ---- IpAddress

IpAddress::IpAddress() = default;

IpAddress::IpAddress(const char* text) { *this = text; }

// Clears the old state before parsing, so null or unusable text leaves an invalid address rather
// than the previous one.
IpAddress& IpAddress::operator=(const char* text) {
  valid_ = false;
  std::memset(bytes_, 0, sizeof bytes_);
  scope_ = 0;
  printable_.clear();
  if (text != nullptr) ParseOrResolve(text);
  return *this;
}

// Looks inside a GenAddress for the address it holds. A source that is empty, invalid or not an IP
// address copies nothing.
IpAddress::IpAddress(const Address& other) {
  const Address* a = &other;
  if (auto* g = dynamic_cast<const GenAddress*>(a)) a = g->get_address();
  if (auto* ip = dynamic_cast<const IpAddress*>(a)) {
    if (ip->valid()) SetBytes(ip->version_, ip->bytes_, ip->scope_);
  }
}

// `b` must not point into this object's own bytes_, which is zeroed before the copy. An IPv4
// address drops any scope, so equality cannot differ by a leftover one.
void IpAddress::SetBytes(version_type v, const unsigned char* b, unsigned int scope) {
  version_ = v;
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, b, v == version_ipv4 ? 4 : 16);
  scope_ = v == version_ipv6 ? scope : 0;
  valid_ = true;
  printable_.clear();
}

bool IpAddress::ParseNumeric(const std::string& text) {
  IpParts p;
  if (!ParseNumericIp(text, p)) return false;
  SetBytes(p.version, p.bytes, p.scope);
  return true;
}

bool IpAddress::ParseOrResolve(const std::string& text) {
  if (ParseNumeric(text)) return true;
  IpParts p;
  if (!ResolveHost(text, p)) return false;
  SetBytes(p.version, p.bytes, p.scope);
  return true;
}

const char* IpAddress::get_printable() const {
  if (!valid_) {
    printable_.clear();
    return printable_.c_str();
  }
  char buf[INET6_ADDRSTRLEN + 16] = {};
  if (version_ == version_ipv4) {
    inet_ntop(AF_INET, bytes_, buf, sizeof buf);
  } else {
    inet_ntop(AF_INET6, bytes_, buf, INET6_ADDRSTRLEN);
    // The scope is printed as a number even if it was given as an interface name. "%" with at most
    // 10 digits and the NUL takes 12 of the 16 bytes reserved.
    if (scope_ != 0) std::snprintf(buf + std::strlen(buf), 16, "%%%u", scope_);
  }
  printable_ = buf;
  return printable_.c_str();
}

unsigned char IpAddress::operator[](int index) const { return index >= 0 && index < get_length() ? bytes_[index] : 0; }

bool operator==(const IpAddress& a, const IpAddress& b) {
  if (a.valid_ != b.valid_) return false;
  // Two invalid addresses are equal whatever version they last had, since resetting does not touch
  // version_.
  if (!a.valid_) return true;
  return a.version_ == b.version_ && a.scope_ == b.scope_ &&
         std::memcmp(a.bytes_, b.bytes_, a.version_ == IpAddress::version_ipv4 ? 4 : 16) == 0;
}

// ---- UdpAddress

UdpAddress::UdpAddress(const char* text) { *this = text; }

// The base assignment with null resets the IP part; the cast selects the text overload. The port
// stays 0 unless both the split and the host succeed, and also when the text names no port.
UdpAddress& UdpAddress::operator=(const char* text) {
  IpAddress::operator=(static_cast<const char*>(nullptr));
  port_ = 0;
  if (text == nullptr) return *this;
  std::string host;
  int port = -1;
  if (!SplitHostPort(text, host, port)) return *this;
  if (ParseOrResolve(host)) port_ = port < 0 ? 0 : static_cast<unsigned short>(port);
  return *this;
}

// The base constructor copies the IP part; the source is unwrapped again here because only a
// UdpAddress has a port to give.
UdpAddress::UdpAddress(const Address& other) : IpAddress(other) {
  const Address* a = &other;
  if (auto* g = dynamic_cast<const GenAddress*>(a)) a = g->get_address();
  if (auto* u = dynamic_cast<const UdpAddress*>(a)) port_ = u->port_;
}

const char* UdpAddress::get_printable() const {
  if (!valid_) {
    printable_.clear();
    return printable_.c_str();
  }
  // The base writes into the same printable_, so its text is copied out before printable_ is
  // assigned again.
  std::string ip = IpAddress::get_printable();
  // Brackets keep the text readable by SplitHostPort: "[::1]/161" splits back into "::1" and 161.
  if (version_ == version_ipv6) ip = "[" + ip + "]";
  printable_ = ip + "/" + std::to_string(port_);
  return printable_.c_str();
}

// ---- IPX

IpxAddress::IpxAddress(const char* text) {
  char sep = 0;
  if (text != nullptr && ParseIpxText(text, bytes_, sep)) {
    valid_ = true;
    // The 20-digit form has no separator, so ':' is chosen for printing; otherwise the one in the
    // text is kept.
    separator_ = sep ? sep : ':';
  }
}

const char* IpxAddress::get_printable() const {
  printable_.clear();
  if (!valid_) return printable_.c_str();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x%c%02x%02x%02x%02x%02x%02x", bytes_[0], bytes_[1], bytes_[2],
                bytes_[3], separator_, bytes_[4], bytes_[5], bytes_[6], bytes_[7], bytes_[8], bytes_[9]);
  printable_ = buf;
  return printable_.c_str();
}

IpxSockAddress::IpxSockAddress(const char* text) {
  char sep = 0;
  if (text != nullptr && ParseIpxSockText(text, bytes_, sep, socket_)) {
    valid_ = true;
    separator_ = sep ? sep : ':';
  }
}

const char* IpxSockAddress::get_printable() const {
  if (!valid_) {
    printable_.clear();
    return printable_.c_str();
  }
  std::string base = IpxAddress::get_printable();
  printable_ = base + "/" + std::to_string(socket_);
  return printable_.c_str();
}

// ---- GenAddress

GenAddress::GenAddress(const char* text, addr_type use_type) {
  if (text == nullptr) return;
  std::string t = text;
  // Takes ownership of `a`: a valid address is kept in address_, an invalid one is deleted at
  // once, so the callers never free it.
  auto take = [this](Address* a) {
    if (a->valid()) {
      address_ = a;
      valid_ = true;
      return true;
    }
    delete a;
    return false;
  };
  switch (use_type) {
    case type_ip: take(new IpAddress(text)); return;
    case type_udp: take(new UdpAddress(text)); return;
    case type_ipx: take(new IpxAddress(text)); return;
    case type_ipxsock: take(new IpxSockAddress(text)); return;
    default: break;
  }
  // Automatic: IPX forms first (they never read as numeric IP), then numeric IP with or
  // without a port, and a host name last, so that no name lookup is made for IPX text.
  unsigned char b[10];
  char sep;
  unsigned short sock;
  if (ParseIpxText(t, b, sep)) {
    take(new IpxAddress(text));
    return;
  }
  if (ParseIpxSockText(t, b, sep, sock) && t.find('/') != std::string::npos) {
    take(new IpxSockAddress(text));
    return;
  }
  IpParts p;
  if (ParseNumericIp(t, p)) {
    take(new IpAddress(text));
    return;
  }
  std::string host;
  int port = -1;
  // SplitHostPort sets `port` only when the port text is good, so a value of 0 or more means a
  // port was really given.
  if (SplitHostPort(t, host, port) && port >= 0 && ParseNumericIp(host, p)) {
    take(new UdpAddress(text));
    return;
  }
  // The host is not numeric here, so this is a name with a port, such as "printer:161", and the
  // UdpAddress constructor looks it up.
  if (port >= 0) {
    take(new UdpAddress(text));
    return;
  }
  take(new IpAddress(text));
}

GenAddress::GenAddress(const Address& other) { Set(&other); }
// Set deletes the current address_, so these constructors rely on it being null in a new object.
GenAddress::GenAddress(const GenAddress& other) : Address() { Set(&other); }
GenAddress& GenAddress::operator=(const GenAddress& other) {
  if (this != &other) Set(&other);
  return *this;
}
GenAddress& GenAddress::operator=(const Address& other) {
  if (this != &other) Set(&other);
  return *this;
}
GenAddress::~GenAddress() { delete address_; }

// Unwraps a GenAddress source, so address_ never holds another GenAddress. A null or invalid
// source leaves this object empty and invalid.
void GenAddress::Set(const Address* other) {
  const Address* src = other;
  if (auto* g = dynamic_cast<const GenAddress*>(other)) src = g->address_;
  // The clone is made before the delete because the source may be the very address this object
  // holds, which the callers' self-assignment tests do not catch.
  Address* copy = src != nullptr && src->valid() ? src->clone() : nullptr;
  delete address_;
  address_ = copy;
  valid_ = copy != nullptr;
}

Address::addr_type GenAddress::get_type() const { return address_ != nullptr ? address_->get_type() : type_invalid; }

const char* GenAddress::get_printable() const {
  // An empty object still returns a valid pointer to empty text, so callers need no null test.
  static const char kEmpty[] = "";
  return address_ != nullptr ? address_->get_printable() : kEmpty;
}
