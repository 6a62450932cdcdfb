// The sockets calls over the host's sockets and getifaddrs, answering from the process's
// network namespace (win/winsock2.h).
#include "win/winsock2.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/faults.h"
#include "base/machine.h"
#include "plat/filestream.h"
#include "plat/sockets.h"
#include "plat/unicode.h"
#include "win/winerror.h"

namespace {

// The host's interface flags (linux/if.h), kept here so that the platform's names above stay
// the only ones in this file.
constexpr unsigned kHostUp = 0x1, kHostBroadcast = 0x2, kHostLoopback = 0x8, kHostPointToPoint = 0x10,
                   kHostMulticast = 0x1000;

// Guards the startup count and the handle set below. It is not recursive, so code holding it must
// test those two directly instead of calling Started or Known.
std::mutex g_mutex;
// WSAStartup calls not yet undone by WSACleanup; while it is 0 the calls that need a started
// library fail with WSANOTINITIALISED.
int g_startups = 0;
std::set<SOCKET> g_sockets;  // the handles WSASocketW made and closesocket has not closed

// Returns SOCKET_ERROR so that a caller can record the error and leave in one statement.
// WSASocketW ignores the result, because its own failure value is INVALID_SOCKET.
int Fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

// The addresses the root's hosts file gives `name` ("<address> <name> [<alias>...]" lines, '#'
// starting a comment, names compared without regard to case), in the file's order; the
// machine has no other name service.
std::vector<sockaddr_storage> FromHostsFile(const std::string& name, int family) {
  std::vector<sockaddr_storage> out;
  // Read anew at each lookup, so an edit to the file counts from the next call. A file that cannot
  // be read gives no addresses, which GetAddrInfoW reports as WSAHOST_NOT_FOUND.
  const auto text = plat::ReadWholeFile(u"C:\\Windows\\System32\\drivers\\etc\\hosts");
  if (!text) return out;
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    // The last line may lack its newline; it then runs to the end of the text, and `start` moves
    // past the end and stops the loop.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 1;
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    // Splits at white space. The '\r' of a CRLF line counts as white space too, so it never sticks
    // to the last name.
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.size() < 2 || std::none_of(words.begin() + 1, words.end(), [&](const std::string& w) { return same(w, name); }))
      continue;
    // The port stays 0 here; GetAddrInfoW fills it in. A line whose address is malformed, or of a
    // family not asked for, adds nothing.
    sockaddr_storage ss{};
    if ((family == AF_UNSPEC || family == AF_INET) &&
        inet_pton(AF_INET, words[0].c_str(), &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr) == 1) {
      ss.ss_family = AF_INET;
      out.push_back(ss);
    } else if ((family == AF_UNSPEC || family == AF_INET6) &&
               inet_pton(AF_INET6, words[0].c_str(), &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr) == 1) {
      ss.ss_family = AF_INET6;
      out.push_back(ss);
    }
  }
  return out;
}

// GetAddrInfoW gives its error as its result.
int FailLookup(int error) {
  SetLastError(static_cast<DWORD>(error));
  return error;
}

bool Started() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_startups > 0;
}

// Handles are known by having come from WSASocketW. A descriptor made by plat::HostSocket is not
// entered in the set, so the calls that check here refuse it.
bool Known(SOCKET s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sockets.count(s) != 0;
}

// One address of an interface that is up.
struct IfAddr {
  sockaddr_storage addr{};
  // All zero when the host reports no netmask.
  sockaddr_storage mask{};
  // Holds an address only when has_broadcast is set.
  sockaddr_storage broadcast{};
  bool has_broadcast = false;
  // The host's own bits (the kHost constants); InterfaceList translates them.
  unsigned host_flags = 0;
};

// Gives one entry per address, not per interface: an interface with two IPv4 addresses appears
// twice. `family` must be AF_INET or AF_INET6, as anything else would be copied with the IPv6
// length. A failing getifaddrs looks the same as having no addresses.
std::vector<IfAddr> UpAddresses(int family) {
  std::vector<IfAddr> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface without an address has a null ifa_addr, so this test must come before the
    // family is read.
    if (!i->ifa_addr || !(i->ifa_flags & kHostUp)) continue;
    if (i->ifa_addr->sa_family != family) continue;
    IfAddr a;
    // The host's records are only as long as their family needs; copying a whole sockaddr_storage
    // could read past their end.
    const size_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    std::memcpy(&a.addr, i->ifa_addr, len);
    if (i->ifa_netmask) std::memcpy(&a.mask, i->ifa_netmask, len);
    // The directed broadcast of the subnet, whatever broadcast the interface was given.
    if (family == AF_INET && (i->ifa_flags & kHostBroadcast) && i->ifa_netmask) {
      sockaddr_in b = *reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      b.sin_addr.s_addr |= ~reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
      std::memcpy(&a.broadcast, &b, sizeof b);
      a.has_broadcast = true;
    }
    a.host_flags = i->ifa_flags;
    out.push_back(a);
  }
  // The entries were copied by value, so the result does not depend on the list freed here.
  freeifaddrs(list);
  return out;
}

bool IsLoopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) return (ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr) >> 24) == 127;
  if (sa->sa_family == AF_INET6) return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
  return false;
}

// Preference for the sorted list: lower comes first.
int Rank(const sockaddr* sa) {
  if (IsLoopback(sa)) return 4;
  if (sa->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_LINKLOCAL(&a)) return 3;
    // The mask drops the lowest bit of the first byte, so both 0xFC and 0xFD match: the unique
    // local range fc00::/7.
    if (IN6_IS_ADDR_SITELOCAL(&a) || (a.s6_addr[0] & 0xFE) == 0xFC) return 2;
    return 1;
  }
  if (sa->sa_family == AF_INET) {
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    if ((a >> 16) == 0xA9FE) return 3;  // 169.254/16
    return 1;
  }
  return 5;
}

// Treats every family but AF_INET as IPv6, so callers settle the family first.
socklen_t LengthOf(int family) { return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

int FamilyOf(SOCKET s) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // The host reports the family even for a socket that is not bound yet. On failure AF_UNSPEC
  // makes WSAIoctl answer WSAEINVAL.
  if (getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return AF_UNSPEC;
  return ss.ss_family;
}

// Writes `addrs` as a SOCKET_ADDRESS_LIST into `out`: the header and entries, then the records.
int WriteAddressList(const std::vector<sockaddr_storage>& addrs, void* out, DWORD cb_out, LPDWORD returned) {
  // Room for one entry is counted even when the list is empty. With 8-byte pointers and the usual
  // layout, two IPv4 addresses need 8 + 2 * 16 = 40 bytes here and 2 * 16 more for the records, 72
  // in all.
  const size_t head =
      offsetof(SOCKET_ADDRESS_LIST, Address) + sizeof(SOCKET_ADDRESS) * std::max<size_t>(addrs.size(), 1);
  size_t need = head;
  for (const sockaddr_storage& a : addrs) need += LengthOf(a.ss_family);
  // Stored before the buffer is checked, so a caller whose buffer is missing or too small learns
  // the size to come back with.
  if (returned) *returned = static_cast<DWORD>(need);
  if (!out || cb_out < need) return Fail(WSAEFAULT);
  auto* list = static_cast<SOCKET_ADDRESS_LIST*>(out);
  auto* base = static_cast<unsigned char*>(out);
  size_t at = head;
  list->iAddressCount = static_cast<INT>(addrs.size());
  for (size_t i = 0; i < addrs.size(); ++i) {
    const socklen_t len = LengthOf(addrs[i].ss_family);
    std::memcpy(base + at, &addrs[i], len);
    // Points into the caller's own buffer, so the list holds only while that buffer stays where it
    // is; a byte copy elsewhere would still point here.
    list->Address[i].lpSockaddr = reinterpret_cast<sockaddr*>(base + at);
    list->Address[i].iSockaddrLength = static_cast<INT>(len);
    at += len;
  }
  return 0;
}

void ToGen(const sockaddr_storage& ss, sockaddr_gen* g) {
  std::memset(g, 0, sizeof *g);
  // Copies just the IPv4 part, which suffices because InterfaceList asks UpAddresses for AF_INET;
  // the rest stays zero.
  std::memcpy(g, &ss, sizeof(sockaddr_in));
}

int InterfaceList(void* out, DWORD cb_out, LPDWORD returned) {
  const std::vector<IfAddr> addrs = UpAddresses(AF_INET);
  const size_t need = addrs.size() * sizeof(INTERFACE_INFO);
  // As in WriteAddressList, the size is reported even when the call then fails with WSAEFAULT.
  if (returned) *returned = static_cast<DWORD>(need);
  if (!out || cb_out < need) return Fail(WSAEFAULT);
  auto* info = static_cast<INTERFACE_INFO*>(out);
  for (size_t i = 0; i < addrs.size(); ++i) {
    const IfAddr& a = addrs[i];
    // UpAddresses has already dropped interfaces that are down. The other flags are translated one
    // by one because the host and Winsock number these bits differently.
    ULONG flags = IFF_UP;
    if (a.host_flags & kHostBroadcast) flags |= IFF_BROADCAST;
    if (a.host_flags & kHostLoopback) flags |= IFF_LOOPBACK;
    if (a.host_flags & kHostPointToPoint) flags |= IFF_POINTTOPOINT;
    if (a.host_flags & kHostMulticast) flags |= IFF_MULTICAST;
    info[i].iiFlags = flags;
    ToGen(a.addr, &info[i].iiAddress);
    ToGen(a.mask, &info[i].iiNetmask);
    if (a.has_broadcast) ToGen(a.broadcast, &info[i].iiBroadcastAddress);
    else std::memset(&info[i].iiBroadcastAddress, 0, sizeof(sockaddr_gen));
  }
  return 0;
}

// Checks and copies the caller's list, orders the copy by Rank and writes it out. As every address
// is copied before anything is written, input and output may be the same buffer.
int SortList(void* in, DWORD cb_in, void* out, DWORD cb_out, LPDWORD returned) {
  // The count can be read only if the input reaches as far as the first entry.
  if (!in || cb_in < offsetof(SOCKET_ADDRESS_LIST, Address)) return Fail(WSAEINVAL);
  const auto* list = static_cast<const SOCKET_ADDRESS_LIST*>(in);
  // A negative count is taken as an empty list; cast directly it would become a huge number.
  const size_t count = list->iAddressCount < 0 ? 0 : static_cast<size_t>(list->iAddressCount);
  // The claimed count has to fit in the input before any entry is touched.
  if (offsetof(SOCKET_ADDRESS_LIST, Address) + count * sizeof(SOCKET_ADDRESS) > cb_in) return Fail(WSAEINVAL);
  std::vector<sockaddr_storage> addrs;
  for (size_t i = 0; i < count; ++i) {
    const SOCKET_ADDRESS& e = list->Address[i];
    // The smaller IPv4 length is required before the family is read; the next test then asks for
    // the full length of that family.
    if (!e.lpSockaddr || e.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in))) return Fail(WSAEINVAL);
    const int family = e.lpSockaddr->sa_family;
    if ((family != AF_INET && family != AF_INET6) || e.iSockaddrLength < static_cast<INT>(LengthOf(family)))
      return Fail(WSAEINVAL);
    sockaddr_storage ss{};
    std::memcpy(&ss, e.lpSockaddr, LengthOf(family));
    addrs.push_back(ss);
  }
  std::stable_sort(addrs.begin(), addrs.end(), [](const sockaddr_storage& a, const sockaddr_storage& b) {
    return Rank(reinterpret_cast<const sockaddr*>(&a)) < Rank(reinterpret_cast<const sockaddr*>(&b));
  });
  return WriteAddressList(addrs, out, cb_out, returned);
}

bool SameNameAsComputer(const std::u16string& name) {
  const std::u16string computer = plat::ComputerName();
  if (name.size() != computer.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Folds a to z alone; any other character must match exactly.
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(name[i]) != up(computer[i])) return false;
  }
  return true;
}

sockaddr_storage Loopback(int family) {
  sockaddr_storage ss{};
  if (family == AF_INET) {
    auto* s = reinterpret_cast<sockaddr_in*>(&ss);
    s->sin_family = AF_INET;
    s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
    s->sin6_family = AF_INET6;
    s->sin6_addr = in6addr_loopback;
  }
  return ss;
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  // The major version is the low byte: 0x0102 asks for 2.1, not 1.2.
  const BYTE major = static_cast<BYTE>(wVersionRequested & 0xFF), minor = static_cast<BYTE>(wVersionRequested >> 8);
  if (!lpWSAData) return WSAEFAULT;
  if (major < 1) return WSAVERNOTSUPPORTED;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  // Up to 2.2: a higher request gets 2.2.
  const WORD granted = major > 2 || (major == 2 && minor >= 2) ? MAKEWORD(2, 2) : wVersionRequested;
  lpWSAData->wVersion = granted;
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  // Counted after the refusals above, so a failed start must not be paired with a WSACleanup.
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_startups;
  return 0;
}

int WSACleanup() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Tested under the same lock as the decrement, so that two threads cannot take the count below
  // zero.
  if (g_startups == 0) return Fail(WSANOTINITIALISED);
  --g_startups;
  return 0;
}

// Winsock errors share the slot of SetLastError, so any later call that sets the last error
// replaces them.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

SOCKET WSASocketW(int af, int type, int protocol, void* lpProtocolInfo, unsigned int g, DWORD dwFlags) {
  (void)g;
  (void)dwFlags;
  if (!Started()) {
    Fail(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (lpProtocolInfo || (af != AF_INET && af != AF_INET6)) {
    Fail(lpProtocolInfo ? WSAEINVAL : WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  // An injected fault ends the call before a host socket exists, leaving nothing to close or to
  // record.
  if (plat::FailCall(plat::FaultCall::SocketCreate)) return INVALID_SOCKET;
  // Close-on-exec keeps the descriptor from being inherited by a program that this process
  // executes.
  const int fd = socket(af, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    // A raw socket without the privilege to have one.
    Fail(errno == EPERM || errno == EACCES ? WSAEACCES : WSAENOBUFS);
    return INVALID_SOCKET;
  }
  // The handle is the descriptor number itself, which is why the other calls simply cast it back
  // to int.
  const SOCKET s = static_cast<SOCKET>(fd);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sockets.insert(s);
  return s;
}

int closesocket(SOCKET s) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_startups == 0) return Fail(WSANOTINITIALISED);
    // A second close of the same handle stops here and never reaches a descriptor that may have
    // been given out again.
    if (!g_sockets.erase(s)) return Fail(WSAENOTSOCK);
  }
  // Closed after the handle has left the set. In the other order, another thread could be given
  // the same number by the host and record it, and the late erase would remove that new socket.
  close(static_cast<int>(s));
  return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (!Started()) return Fail(WSANOTINITIALISED);
  if (!Known(s)) return Fail(WSAENOTSOCK);
  // The two timeouts are the options supported; everything else is refused without asking the
  // host.
  if (level != SOL_SOCKET || (optname != SO_RCVTIMEO && optname != SO_SNDTIMEO)) return Fail(WSAENOPROTOOPT);
  if (!optval || optlen < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
  DWORD ms = 0;
  // Copied bytewise because a char pointer promises no alignment for a DWORD.
  std::memcpy(&ms, optval, sizeof ms);
  timeval tv{};
  // Winsock gives milliseconds and the host wants seconds and microseconds: 2500 becomes 2 s and
  // 500000 us. 0 stays 0, which means no timeout.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  // Not a recursive call: a timeval pointer converts to the host overload's const void* but not to
  // this function's const char*.
  if (::setsockopt(static_cast<int>(s), SOL_SOCKET, optname, &tv, sizeof tv) != 0) return Fail(WSAEINVAL);
  return 0;
}

int GetHostNameW(PWSTR name, int namelen) {
  if (!Started()) return Fail(WSANOTINITIALISED);
  const std::u16string computer = plat::ComputerName();
  // `namelen` counts characters including the terminator, so "BOX" needs 4. The negative test must
  // precede the cast, which would turn -1 into a huge size.
  if (!name || namelen < 0 || static_cast<size_t>(namelen) < computer.size() + 1) return Fail(WSAEFAULT);
  std::memcpy(name, computer.c_str(), (computer.size() + 1) * sizeof(char16_t));
  return 0;
}

// Takes the addresses from the first source that applies: no name, a numeric address, localhost,
// this computer's name, then the hosts file. They are returned as a chain that the caller releases
// with FreeAddrInfoW; on failure *ppResult is null.
int GetAddrInfoW(PCWSTR pNodeName, PCWSTR pServiceName, const ADDRINFOW* pHints, PADDRINFOW* ppResult) {
  if (!ppResult) return FailLookup(WSAEINVAL);
  *ppResult = nullptr;
  if (!Started()) return FailLookup(WSANOTINITIALISED);
  const int family = pHints ? pHints->ai_family : AF_UNSPEC;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return FailLookup(WSAEAFNOSUPPORT);
  const int flags = pHints ? pHints->ai_flags : 0;
  unsigned short port = 0;
  if (pServiceName && *pServiceName) {
    // Ports must be decimal; a service name such as "http" is refused.
    const std::string service = plat::ToUtf8(plat::U16View(pServiceName));
    if (service.size() > 5 || service.find_first_not_of("0123456789") != std::string::npos)
      return FailLookup(WSAEINVAL);
    // At most five digits get here, so stoul cannot overflow; 70000 passes the length test and is
    // caught by the range check below.
    const unsigned long p = std::stoul(service);
    if (p > 65535) return FailLookup(WSAEINVAL);
    port = static_cast<unsigned short>(p);
  }
  const int families[2] = {AF_INET, AF_INET6};
  std::vector<sockaddr_storage> found;
  const std::u16string node = pNodeName ? std::u16string(plat::U16View(pNodeName)) : std::u16string();
  const std::string narrow = plat::ToUtf8(node);
  unsigned char numeric[16];
  if (node.empty()) {
    for (int f : families)
      if (family == AF_UNSPEC || family == f) {
        sockaddr_storage ss = Loopback(f);
        if (flags & AI_PASSIVE) {
          ss = sockaddr_storage{};
          ss.ss_family = static_cast<sa_family_t>(f);
        }
        found.push_back(ss);
      }
  } else if ((family != AF_INET6) && inet_pton(AF_INET, narrow.c_str(), numeric) == 1) {
    // A numeric address of the family not asked for matches neither numeric branch and goes on as
    // if it were a name.
    sockaddr_storage ss{};
    auto* s = reinterpret_cast<sockaddr_in*>(&ss);
    s->sin_family = AF_INET;
    std::memcpy(&s->sin_addr, numeric, 4);
    found.push_back(ss);
  } else if ((family != AF_INET) && inet_pton(AF_INET6, narrow.c_str(), numeric) == 1) {
    sockaddr_storage ss{};
    auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
    s->sin6_family = AF_INET6;
    std::memcpy(&s->sin6_addr, numeric, 16);
    found.push_back(ss);
  } else if (flags & AI_NUMERICHOST) {
    // The caller allows numeric addresses only, so the lookup ends before any name is tried.
    return FailLookup(WSAHOST_NOT_FOUND);
  } else if (narrow == "localhost" || narrow == "LOCALHOST") {
    for (int f : families)
      if (family == AF_UNSPEC || family == f) found.push_back(Loopback(f));
  } else if (SameNameAsComputer(node)) {
    // The interfaces that are up, loopback ones last.
    for (int f : families) {
      if (family != AF_UNSPEC && family != f) continue;
      // Loopback addresses are held back per family, so the IPv4 ones still come before every IPv6
      // address.
      std::vector<sockaddr_storage> loop;
      for (const IfAddr& a : UpAddresses(f))
        (IsLoopback(reinterpret_cast<const sockaddr*>(&a.addr)) ? loop : found).push_back(a.addr);
      found.insert(found.end(), loop.begin(), loop.end());
    }
  } else {
    found = FromHostsFile(narrow, family);
  }
  if (found.empty()) return FailLookup(WSAHOST_NOT_FOUND);
  ADDRINFOW* head = nullptr;
  // Marks where the next entry is to be linked, so the chain keeps the order of `found` and the
  // first entry needs no special case.
  ADDRINFOW** tail = &head;
  for (const sockaddr_storage& ss : found) {
    auto* ai = new ADDRINFOW{};
    // Allocated as a sockaddr_storage for either family, because FreeAddrInfoW deletes it as that
    // type.
    auto* addr = new sockaddr_storage(ss);
    if (ss.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(addr)->sin_port = htons(port);
    else reinterpret_cast<sockaddr_in6*>(addr)->sin6_port = htons(port);
    ai->ai_family = ss.ss_family;
    // Copied from the hints unchanged: there is one entry per address, not one per socket type.
    ai->ai_socktype = pHints ? pHints->ai_socktype : 0;
    ai->ai_protocol = pHints ? pHints->ai_protocol : 0;
    ai->ai_addrlen = LengthOf(ss.ss_family);
    ai->ai_addr = reinterpret_cast<sockaddr*>(addr);
    // `head` is null until the first entry is linked, so that entry alone carries the name,
    // spelled as the caller gave it.
    if (!head && (flags & AI_CANONNAME)) {
      ai->ai_canonname = new WCHAR[node.size() + 1];
      std::memcpy(ai->ai_canonname, node.c_str(), (node.size() + 1) * sizeof(WCHAR));
    }
    *tail = ai;
    tail = &ai->ai_next;
  }
  *ppResult = head;
  return 0;
}

// Mirrors the allocations of GetAddrInfoW and must change with them. A null chain is accepted and
// does nothing.
void FreeAddrInfoW(PADDRINFOW pAddrInfo) {
  while (pAddrInfo) {
    // Read before the entry holding it is deleted.
    ADDRINFOW* next = pAddrInfo->ai_next;
    delete reinterpret_cast<sockaddr_storage*>(pAddrInfo->ai_addr);
    delete[] pAddrInfo->ai_canonname;
    delete pAddrInfo;
    pAddrInfo = next;
  }
}

int WSAIoctl(SOCKET s, DWORD dwIoControlCode, void* lpvInBuffer, DWORD cbInBuffer, void* lpvOutBuffer,
             DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, void* lpOverlapped, void* lpCompletionRoutine) {
  if (!Started()) return Fail(WSANOTINITIALISED);
  if (!Known(s)) return Fail(WSAENOTSOCK);
  if (lpOverlapped || lpCompletionRoutine) return Fail(WSAEOPNOTSUPP);
  switch (dwIoControlCode) {
    case SIO_GET_INTERFACE_LIST:
      // The interface list is built from IPv4 addresses, so an IPv6 socket is refused.
      if (FamilyOf(s) != AF_INET) return Fail(WSAEINVAL);
      return InterfaceList(lpvOutBuffer, cbOutBuffer, lpcbBytesReturned);
    case SIO_ADDRESS_LIST_QUERY: {
      // The socket's family selects which addresses are listed.
      const int family = FamilyOf(s);
      if (family != AF_INET && family != AF_INET6) return Fail(WSAEINVAL);
      std::vector<sockaddr_storage> addrs;
      for (const IfAddr& a : UpAddresses(family)) addrs.push_back(a.addr);
      return WriteAddressList(addrs, lpvOutBuffer, cbOutBuffer, lpcbBytesReturned);
    }
    // Works on the caller's list alone, so it may mix families whatever the socket's own is.
    case SIO_ADDRESS_LIST_SORT: return SortList(lpvInBuffer, cbInBuffer, lpvOutBuffer, cbOutBuffer, lpcbBytesReturned);
    default: return Fail(WSAEINVAL);
  }
}

int WSAAddressToStringA(sockaddr* lpsaAddress, DWORD dwAddressLength, void* lpProtocolInfo, LPSTR lpszAddressString,
                        LPDWORD lpdwAddressStringLength) {
  (void)lpProtocolInfo;
  if (!Started()) return Fail(WSANOTINITIALISED);
  if (!lpsaAddress || !lpdwAddressStringLength) return Fail(WSAEFAULT);
  char ip[INET6_ADDRSTRLEN] = {};
  std::string text;
  if (lpsaAddress->sa_family == AF_INET && dwAddressLength >= sizeof(sockaddr_in)) {
    const auto* s = reinterpret_cast<const sockaddr_in*>(lpsaAddress);
    inet_ntop(AF_INET, &s->sin_addr, ip, sizeof ip);
    text = ip;
    if (s->sin_port) text += ":" + std::to_string(ntohs(s->sin_port));
  } else if (lpsaAddress->sa_family == AF_INET6 && dwAddressLength >= sizeof(sockaddr_in6)) {
    const auto* s = reinterpret_cast<const sockaddr_in6*>(lpsaAddress);
    inet_ntop(AF_INET6, &s->sin6_addr, ip, sizeof ip);
    text = ip;
    if (s->sin6_scope_id) text += "%" + std::to_string(s->sin6_scope_id);
    // The brackets keep the port apart from the address's own colons and enclose the scope too:
    // "[fe80::1%3]:80".
    if (s->sin6_port) text = "[" + text + "]:" + std::to_string(ntohs(s->sin6_port));
  } else {
    return Fail(WSAEINVAL);
  }
  // Includes the terminator, and is what the caller's length receives on success as well as when
  // the buffer is too small.
  const DWORD need = static_cast<DWORD>(text.size() + 1);
  if (!lpszAddressString || *lpdwAddressStringLength < need) {
    *lpdwAddressStringLength = need;
    return Fail(WSAEFAULT);
  }
  std::memcpy(lpszAddressString, text.c_str(), need);
  *lpdwAddressStringLength = need;
  return 0;
}

namespace plat {

// Reports in the host's manner, with -1 and errno rather than the last error, and does not enter
// the descriptor in g_sockets.
int HostSocket(int domain, int type, int protocol) {
  if (CallFault(FaultCall::SocketCreate)) {
    errno = ENOBUFS;
    return -1;
  }
  return ::socket(domain, type, protocol);
}

ssize_t HostSendTo(int fd, const void* data, std::size_t size, int flags, const sockaddr* to, socklen_t to_size) {
  // An injected fault looks like a reset connection, and nothing is sent.
  if (CallFault(FaultCall::SocketSend)) {
    errno = ECONNRESET;
    return -1;
  }
  return ::sendto(fd, data, size, flags, to, to_size);
}

ssize_t HostReceiveFrom(int fd, void* data, std::size_t size, int flags, sockaddr* from, socklen_t* from_size) {
  // The fault comes before the host call, so waiting data stays queued and `from` and `from_size`
  // are left untouched.
  if (CallFault(FaultCall::SocketReceive)) {
    errno = ECONNRESET;
    return -1;
  }
  return ::recvfrom(fd, data, size, flags, from, from_size);
}

}  // namespace plat
