// Network addresses: IP (v4 and v6), UDP (IP and port), IPX (network and node), IPX socket
// (IPX and socket) and the generic address that holds any of them.
//
// Printed forms:
//   IpAddress       "192.0.2.7", "fd00:77::11", "fe80::1%2" (scope as interface index)
//   UdpAddress      "192.0.2.7/161", "[fd00:77::11]/161"
//   IpxAddress      "0000000a:00c0a8010203" (the separator of the parsed text, else ":")
//   IpxSockAddress  "0000000a:00c0a8010203/36879"
// An invalid address prints as "".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snmpbase/status.h"

class SNMPBASE_API Address {
 public:
  enum addr_type { type_ip, type_ipx, type_udp, type_ipxsock, type_invalid };
  virtual ~Address() = default;

  bool valid() const { return valid_; }
  virtual addr_type get_type() const = 0;
  virtual const char* get_printable() const = 0;
  operator const char*() const { return get_printable(); }
  virtual Address* clone() const = 0;

 protected:
  bool valid_ = false;
};

class SNMPBASE_API IpAddress : public Address {
 public:
  enum version_type { version_ipv4, version_ipv6 };

  IpAddress();
  // Dotted IPv4, IPv6 text (with "%scope" allowed), or a host name, which is resolved.
  IpAddress(const char* text);  // NOLINT: implicit, as callers write IpAddress a = "...";
  IpAddress(const IpAddress&) = default;
  IpAddress& operator=(const IpAddress&) = default;
  IpAddress& operator=(const char* text);
  // Takes the IP part of a UDP or generic address; any other kind gives an invalid address.
  explicit IpAddress(const Address& other);

  addr_type get_type() const override { return type_ip; }
  const char* get_printable() const override;
  Address* clone() const override { return new IpAddress(*this); }

  version_type get_ip_version() const { return version_; }
  // 4 or 16 address bytes (0 when invalid).
  int get_length() const { return valid_ ? (version_ == version_ipv4 ? 4 : 16) : 0; }
  // One address byte in network order; 0 outside the address.
  unsigned char operator[](int index) const;
  unsigned int get_scope() const { return scope_; }
  const unsigned char* bytes() const { return bytes_; }

  friend SNMPBASE_API bool operator==(const IpAddress& a, const IpAddress& b);
  friend bool operator!=(const IpAddress& a, const IpAddress& b) { return !(a == b); }

 protected:
  // Parses numeric text only (no name lookup); true when it was an address.
  bool ParseNumeric(const std::string& text);
  bool ParseOrResolve(const std::string& text);
  void SetBytes(version_type v, const unsigned char* b, unsigned int scope);

  version_type version_ = version_ipv4;
  unsigned char bytes_[16] = {};
  unsigned int scope_ = 0;
  mutable std::string printable_;
};

class SNMPBASE_API UdpAddress : public IpAddress {
 public:
  UdpAddress() = default;
  // "a.b.c.d", "a.b.c.d:port", "a.b.c.d/port", "v6", "[v6]", "[v6]:port", "[v6]/port",
  // "v6/port". No port gives port 0 (a target then uses the SNMP port).
  UdpAddress(const char* text);                       // NOLINT
  UdpAddress(const IpAddress& ip) : IpAddress(ip) {}  // NOLINT
  explicit UdpAddress(const Address& other);
  UdpAddress& operator=(const char* text);

  addr_type get_type() const override { return type_udp; }
  const char* get_printable() const override;
  Address* clone() const override { return new UdpAddress(*this); }

  unsigned short get_port() const { return port_; }
  void set_port(unsigned short port) {
    port_ = port;
    printable_.clear();
  }

  friend bool operator==(const UdpAddress& a, const UdpAddress& b) {
    return static_cast<const IpAddress&>(a) == static_cast<const IpAddress&>(b) && a.port_ == b.port_;
  }
  friend bool operator!=(const UdpAddress& a, const UdpAddress& b) { return !(a == b); }

 private:
  unsigned short port_ = 0;
};

class SNMPBASE_API IpxAddress : public Address {
 public:
  IpxAddress() = default;
  // Eight hexadecimal digits of the network, a separator (':', '-' or '.'), twelve of the
  // node; or the 20 digits without a separator.
  IpxAddress(const char* text);  // NOLINT
  addr_type get_type() const override { return type_ipx; }
  const char* get_printable() const override;
  Address* clone() const override { return new IpxAddress(*this); }
  // Network (4 bytes) then node (6 bytes).
  const unsigned char* bytes() const { return bytes_; }

 protected:
  unsigned char bytes_[10] = {};
  char separator_ = ':';
  mutable std::string printable_;
};

class SNMPBASE_API IpxSockAddress : public IpxAddress {
 public:
  IpxSockAddress() = default;
  // An IPX address followed by "/socket" (decimal); no socket gives 0. A null or empty text
  // gives an invalid address: a session on it means "any local socket".
  IpxSockAddress(const char* text);  // NOLINT
  addr_type get_type() const override { return type_ipxsock; }
  const char* get_printable() const override;
  Address* clone() const override { return new IpxSockAddress(*this); }
  unsigned short get_socket() const { return socket_; }
  void set_socket(unsigned short s) {
    socket_ = s;
    printable_.clear();
  }

 private:
  unsigned short socket_ = 0;
};

// Any address, its kind found from the text: UDP (numeric with a port), IP (numeric),
// IPX socket, IPX, then a host name (resolved).
class SNMPBASE_API GenAddress : public Address {
 public:
  GenAddress() = default;
  GenAddress(const char* text, addr_type use_type = type_invalid);  // NOLINT
  GenAddress(const Address& other);                                 // NOLINT
  GenAddress(const GenAddress& other);
  GenAddress& operator=(const GenAddress& other);
  GenAddress& operator=(const Address& other);
  ~GenAddress() override;

  // The kind of the address held (type_invalid when none).
  addr_type get_type() const override;
  const char* get_printable() const override;
  Address* clone() const override { return new GenAddress(*this); }
  // The address held, or null.
  const Address* get_address() const { return address_; }

 private:
  void Set(const Address* other);
  Address* address_ = nullptr;
};
