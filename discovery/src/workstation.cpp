/*
 * Probes the machine's network set-up through Winsock and gathers it in one Workstation.
 * FindWorkstation starts Winsock, runs the host name, IPv6 and mask probes in turn, and cleans up
 * last, since each probe opens a socket of its own that must be closed by then. A probe that fails
 * yields an empty, false or zero result, so the caller gets a partial answer and no error.
 */
#include "workstation.h"

#include <cstring>
#include <string>
#include <vector>

#include "win/winsock2.h"

namespace disc {
namespace {

constexpr DWORD kListBytes = 65535;
constexpr int kInterfaces = 20;

// Owns its handle and closes it on scope exit, so it must not be copied: two copies would close
// the same socket twice.
struct Socket {
  SOCKET s;
  explicit Socket(int af, int type) : s(WSASocketW(af, type, 0, nullptr, 0, 0)) {}
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

std::string Text(sockaddr* sa, DWORD len) {
  char buf[80];
  DWORD cch = sizeof buf;
  if (WSAAddressToStringA(sa, len, nullptr, buf, &cch) != 0) return std::string();
  return buf;
}

// The first address the host name resolves to, as dotted text; empty when none.
std::string HostAddress() {
  Socket probe(AF_INET, SOCK_DGRAM);
  if (probe.s == INVALID_SOCKET) return std::string();
  WCHAR name[260];
  if (GetHostNameW(name, 260) != 0) return std::string();
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  PADDRINFOW found = nullptr;
  if (GetAddrInfoW(name, nullptr, &hints, &found) != 0 || !found) return std::string();
  // Copied out before the list is freed, because ai_addr points into it.
  const std::string text = Text(found->ai_addr, static_cast<DWORD>(found->ai_addrlen));
  FreeAddrInfoW(found);
  return text;
}

bool HasIPv6() {
  Socket s(AF_INET6, SOCK_STREAM);
  if (s.s == INVALID_SOCKET) return false;
  std::vector<char> buf(kListBytes);
  DWORD got = 0;
  if (WSAIoctl(s.s, SIO_ADDRESS_LIST_QUERY, nullptr, 0, buf.data(), kListBytes, &got, nullptr, nullptr) != 0 ||
      WSAIoctl(s.s, SIO_ADDRESS_LIST_SORT, buf.data(), kListBytes, buf.data(), kListBytes, &got, nullptr, nullptr) != 0)
    return false;
  // The address pointers in the list lead into buf, so buf has to outlive the loop.
  const auto* list = reinterpret_cast<const SOCKET_ADDRESS_LIST*>(buf.data());
  for (int i = 0; i < list->iAddressCount; ++i) {
    const std::string text = Text(list->Address[i].lpSockaddr, static_cast<DWORD>(list->Address[i].iSockaddrLength));
    if (text.empty() || text.find('.') != std::string::npos || text == "::1") continue;
    // The percent sign keeps the match to fe80::1 itself: fe80::1%4 is skipped, while fe80::1a%4
    // counts.
    if (text.compare(0, 8, "fe80::1%") == 0 || text.compare(0, 8, "FE80::1%") == 0) continue;
    return true;
  }
  return false;
}

Ipv4 SubnetMask() {
  Socket s(AF_INET, SOCK_DGRAM);
  if (s.s == INVALID_SOCKET) return Ipv4{};
  INTERFACE_INFO info[kInterfaces];
  DWORD got = 0;
  if (WSAIoctl(s.s, SIO_GET_INTERFACE_LIST, nullptr, 0, info, sizeof info, &got, nullptr, nullptr) != 0) return Ipv4{};
  for (DWORD i = 0; i < got / sizeof(INTERFACE_INFO); ++i) {
    if (info[i].iiFlags & IFF_LOOPBACK) continue;
    Ipv4 mask;
    std::memcpy(mask.data(), &info[i].iiNetmask.AddressIn.sin_addr, 4);
    if (mask != Ipv4{0, 0, 0, 0}) return mask;
  }
  return Ipv4{};
}

}  // namespace

Workstation FindWorkstation(const std::function<bool()>& netware_ok) {
  Workstation ws;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return ws;
  const std::string host = HostAddress();
  if (!host.empty()) {
    ws.address = ParseIpv4(host).value_or(Ipv4{});
    ws.ipv4 = host != "127.0.0.1" && host != "0.0.0.0";
  }
  ws.ipv6 = HasIPv6();
  ws.tcpip = ws.ipv4 || ws.ipv6;
  // The client check runs only when IPv4 was found; an empty function leaves ipx false.
  ws.ipx = ws.ipv4 && netware_ok && netware_ok();
  if (ws.ipv4) ws.mask = SubnetMask();
  WSACleanup();
  return ws;
}

}  // namespace disc
