/*
 * Finds the network address of a printer's device from the printer's name. DeriveDeviceAddress
 * first looks at the form of the name, then asks for the printer's port and tries the port's own
 * name, the registry keys of two port kinds and finally the port name as an address. The text
 * helpers cut the host out of each form, and the socket helpers turn a host name into a dotted
 * IPv4 address. The exported functions copy the result into the caller's buffer only when it fits
 * with its terminator.
 */
#include "address.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "mfpquery/resolver.h"
#include "plat/codepage.h"
#include "snmpbase/snmpbase.h"
#include "win/winerror.h"
#include "win/winreg.h"
#include "win/winsock2.h"

namespace abviewer {
namespace {

// The text after the first "//" (the whole text when there is none).
std::string_view AfterSlashes(std::string_view s) {
  std::size_t at = s.find("//");
  return at == std::string_view::npos ? s : s.substr(at + 2);
}

// When c does not occur, find gives npos and substr returns the whole text.
std::string_view CutAt(std::string_view s, char c) { return s.substr(0, s.find(c)); }

// A text value of at most 260 bytes under HKLM; nullopt when the key does not open, and an
// empty optional value when the value cannot be read.
struct PortValue {
  // Keeps a port that has no key apart from one whose value cannot be read; only the first lets
  // the caller try the next kind of port.
  bool key_opened = false;
  std::optional<std::string> value;
};

PortValue ReadPortValue(const char* ports_key, const std::string& port, const char* name) {
  PortValue out;
  HKEY key = nullptr;
  const std::string path = std::string(ports_key) + "\\" + port;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  out.key_opened = true;
  // One byte more than the size passed, so the text stays terminated. strnlen drops a terminator
  // that the registry counted in. A longer value makes the query fail and leaves the value empty.
  char buffer[261] = {};
  DWORD type = 0, size = 260;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ))
    out.value = std::string(buffer, strnlen(buffer, size));
  RegCloseKey(key);
  return out;
}

// The first IPv4 address the name service gives `host`, dotted; the sockets library started.
std::optional<std::string> LookUpHost(const std::string& host) {
  std::optional<std::string> out;
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  ADDRINFOW* found = nullptr;
  const std::u16string name = plat::FromAnsi(host);
  if (GetAddrInfoW(reinterpret_cast<PCWSTR>(name.c_str()), nullptr, &hints, &found) != 0) return out;
  for (ADDRINFOW* a = found; a && !out; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    // The address is stored in network order, so its bytes can be printed from first to last.
    const auto* b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    // Room for the longest form, 15 characters, and the terminator.
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    out = dotted;
  }
  FreeAddrInfoW(found);
  return out;
}

// The first IPv4 address of `host` through the socket layer, dotted.
std::optional<std::string> ResolveHost(const std::string& host) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::nullopt;
  std::optional<std::string> out = LookUpHost(host);
  // Pairs with the successful WSAStartup, whether or not the lookup found anything.
  WSACleanup();
  return out;
}

}  // namespace

std::optional<std::string> ConnectionAddress(std::string_view printer_name) {
  std::size_t slash = printer_name.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Skips both slashes. The limit keeps substr from throwing when the slash is the last character.
  // From "host:631\queue" the port and the queue are then cut off, leaving "host".
  std::string_view host = printer_name.substr(std::min(printer_name.size(), slash + 2));
  std::size_t colon = host.find(':');
  return std::string(colon != std::string_view::npos ? host.substr(0, colon) : CutAt(host, '\\'));
}

std::string ServerName(std::string_view unc_name) {
  // Passes over the two leading backslashes; "\\server\queue" gives "server". A shorter name gives
  // an empty text.
  std::string_view rest = unc_name.substr(std::min<std::size_t>(2, unc_name.size()));
  return std::string(CutAt(rest, '\\'));
}

std::string AippAddress(std::string_view url) {
  if (url.find('/') == std::string_view::npos || url.find("//") == std::string_view::npos) return {};
  return std::string(CutAt(AfterSlashes(url), '/'));
}

std::string UrlPortAddress(std::string_view port_name) {
  if (port_name.find('/') == std::string_view::npos) return std::string(port_name);
  // The search for the colon begins after the slashes, so the one behind "http" is not taken for
  // the port's.
  return std::string(CutAt(AfterSlashes(port_name), ':'));
}

bool IsAddressName(std::string_view port_name) {
  GenAddress address(std::string(port_name).c_str());
  if (!address.valid()) return false;
  const Address::addr_type t = address.get_type();
  return t == Address::type_ip || t == Address::type_udp || t == Address::type_ipx;
}

std::optional<std::string> DeriveDeviceAddress(std::string_view printer_name) {
  const bool unc_name = printer_name.find("\\\\") != std::string_view::npos;
  // Tested before the port is asked for, since the address already stands in the name.
  if (unc_name && printer_name.find("http:") != std::string_view::npos) return ConnectionAddress(printer_name);

  const std::string name(printer_name);
  auto info = mfpq::GetPrinterInfo2(name.c_str(), nullptr);
  if (!info) return std::nullopt;
  const std::string& port = info->port_name;

  // A port on another computer comes before the printer name: its server is the one looked up.
  if (port.find("\\\\") != std::string::npos) return ResolveHost(ServerName(port));
  if (unc_name) return ResolveHost(ServerName(printer_name));

  PortValue tcp = ReadPortValue(mfpq::kTcpPortsKey, port, "IPAddress");
  // An opened key settles the kind of port. If its value is missing, the result is nullopt and no
  // later form is tried.
  if (tcp.key_opened) return tcp.value;
  PortValue aipp = ReadPortValue(mfpq::kAippPortsKey, port, "Url");
  if (aipp.key_opened) {
    if (!aipp.value) return std::nullopt;
    return AippAddress(*aipp.value);
  }
  if (port.find("http:") != std::string::npos) return UrlPortAddress(port);
  if (IsAddressName(port)) return port;
  return std::nullopt;
}

bool FindDeviceAddress(const char* printer_name, char* address) {
  if (!printer_name || !address) return false;
  auto found = DeriveDeviceAddress(printer_name);
  // A text as long as the buffer is refused too, because the terminator needs the last byte. The
  // caller's buffer is then left unchanged.
  if (!found || found->size() >= kDeviceAddressBytes) return false;
  std::memcpy(address, found->c_str(), found->size() + 1);
  return true;
}

int ResolveHostAddress(const char* host, char* address, std::size_t capacity) {
  if (!host || !address) return 0;
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 1), &data) != 0) return 0;
  // The raw socket only has to be granted, with its time-outs; nothing is sent over it.
  const SOCKET icmp = WSASocketW(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0, 0);
  const DWORD timeout_ms = 1000;
  // If the socket or a time-out is refused, the result is 0, even for a host that could be
  // resolved.
  if (icmp == INVALID_SOCKET ||
      setsockopt(icmp, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms) != 0 ||
      setsockopt(icmp, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms) != 0) {
    if (icmp != INVALID_SOCKET) closesocket(icmp);
    WSACleanup();
    return 0;
  }
  // Uses LookUpHost directly, as the sockets library is already started here.
  std::optional<std::string> found = LookUpHost(host);
  if (!found) {
    in_addr dotted{};
    char text[16];
    // When the lookup gives nothing, a host that is itself a dotted address is still accepted and
    // written back in its standard form.
    if (inet_pton(AF_INET, host, &dotted) == 1 && inet_ntop(AF_INET, &dotted, text, sizeof text)) found = text;
  }
  closesocket(icmp);
  WSACleanup();
  // The size is compared with the terminator included, so a capacity of 0 is refused as well.
  if (!found || found->size() + 1 > capacity) return 0;
  std::memcpy(address, found->c_str(), found->size() + 1);
  return 1;
}

}  // namespace abviewer
