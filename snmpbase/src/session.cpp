/*
 * Sends SNMPv1 requests over a UDP socket and waits for the answers. A constructor opens and binds
 * the socket and reports through status; the request calls then check the session, encode a
 * message, send it and read datagrams until a matching reply or a deadline. Single requests go
 * through Request, which retries, while broadcast discovery sends once and gathers addresses until
 * time is up. Replies are matched by request id and community. One session should carry one
 * request at a time, because calls sharing its socket would read and drop each other's replies.
 */
#include "snmpbase/session.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <set>

#include "snmpbase/codec.h"
#include "snmpbase/testing.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxTries = 100;              // retries are capped: every loop is bounded
constexpr int kMaxDatagramsPerWait = 4096;  // packets looked at before a wait gives up early
constexpr int kMaxCollected = 4096;         // answering addresses one search keeps
constexpr int kMaxBroadcastSec = 600;

std::atomic<int> g_socket_users{0};
// The IPX test control: whether IPX sessions open, and the status of their requests.
std::atomic<bool> g_ipx_opens{false};
std::atomic<int> g_ipx_request_status{SNMP_CLASS_TIMEOUT};

// Ids come from one counter shared by all sessions of the process. The random start makes it
// unlikely that a late reply to an earlier run matches. The mask keeps the id within 31 bits, so
// it is not negative even after the counter wraps.
int32_t NextRequestId() {
  static std::atomic<uint32_t> next{[] {
    std::random_device rd;
    return (rd() & 0x3FFFFFFFu) + 1;
  }()};
  return static_cast<int32_t>(next.fetch_add(1) & 0x7FFFFFFFu);
}

// Where a datagram goes or came from, as a comparable value (IPv4-mapped IPv6 as IPv4).
struct Endpoint {
  // An IPv4 address uses the first four bytes and leaves the rest zero. The port is kept in host
  // byte order.
  bool v6 = false;
  unsigned char bytes[16] = {};
  unsigned short port = 0;
  unsigned int scope = 0;
};

// Reducing mapped addresses to IPv4 lets a reply read on an IPv6 socket compare equal to an IPv4
// target. An address of another family gives the default, all-zero endpoint.
Endpoint FromSockaddr(const sockaddr_storage& ss) {
  Endpoint e;
  if (ss.ss_family == AF_INET) {
    auto* s = reinterpret_cast<const sockaddr_in*>(&ss);
    std::memcpy(e.bytes, &s->sin_addr, 4);
    e.port = ntohs(s->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* s = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (IN6_IS_ADDR_V4MAPPED(&s->sin6_addr)) {
      // In a mapped address the IPv4 part is the last four of the sixteen bytes.
      std::memcpy(e.bytes, reinterpret_cast<const unsigned char*>(&s->sin6_addr) + 12, 4);
    } else {
      e.v6 = true;
      std::memcpy(e.bytes, &s->sin6_addr, 16);
      e.scope = s->sin6_scope_id;
    }
    e.port = ntohs(s->sin6_port);
  }
  return e;
}

bool SameEndpoint(const Endpoint& a, const Endpoint& b) {
  if (a.v6 != b.v6 || a.port != b.port) return false;
  if (std::memcmp(a.bytes, b.bytes, a.v6 ? 16 : 4) != 0) return false;
  // A scope of 0 means none was given and matches any, so a target named without a scope still
  // recognises its reply, which arrives with the interface filled in.
  return !a.v6 || a.scope == 0 || b.scope == 0 || a.scope == b.scope;
}

// Goes through text, because UdpAddress is built from it here. IPv6 is put in brackets, with a
// nonzero scope after a percent sign, and the port follows a slash.
UdpAddress ToUdpAddress(const Endpoint& e) {
  char text[INET6_ADDRSTRLEN + 32] = {};
  char ip[INET6_ADDRSTRLEN] = {};
  inet_ntop(e.v6 ? AF_INET6 : AF_INET, e.bytes, ip, sizeof ip);
  if (e.v6 && e.scope != 0) std::snprintf(text, sizeof text, "[%s%%%u]/%u", ip, e.scope, e.port);
  else if (e.v6) std::snprintf(text, sizeof text, "[%s]/%u", ip, e.port);
  else std::snprintf(text, sizeof text, "%s/%u", ip, e.port);
  return UdpAddress(text);
}

// The socket address of an IP address for a socket of the session's family.
bool MakeSockaddr(const IpAddress& ip, unsigned short port, bool session_v6, sockaddr_storage& ss, socklen_t& len) {
  // Clearing the structure first also supplies the ten leading zero bytes of a mapped address, of
  // which only the rest is written below.
  std::memset(&ss, 0, sizeof ss);
  if (ip.get_ip_version() == IpAddress::version_ipv4 && !session_v6) {
    auto* s = reinterpret_cast<sockaddr_in*>(&ss);
    s->sin_family = AF_INET;
    s->sin_port = htons(port);
    std::memcpy(&s->sin_addr, ip.bytes(), 4);
    len = sizeof *s;
    return true;
  }
  // An IPv4 socket cannot reach an IPv6 address. The other way round works, by mapping.
  if (!session_v6) return false;
  auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
  s->sin6_family = AF_INET6;
  s->sin6_port = htons(port);
  if (ip.get_ip_version() == IpAddress::version_ipv4) {
    unsigned char* b = reinterpret_cast<unsigned char*>(&s->sin6_addr);
    b[10] = b[11] = 0xFF;
    std::memcpy(b + 12, ip.bytes(), 4);
  } else {
    std::memcpy(&s->sin6_addr, ip.bytes(), 16);
    s->sin6_scope_id = ip.get_scope();
  }
  len = sizeof *s;
  return true;
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  // Rounds up, so 1 microsecond left gives 1 ms and 1500 give 2. Rounding down would return 0 and
  // end the wait before its deadline. The cap of 24 hours keeps the value within int.
  return static_cast<int>(std::min<long long>((left + 999) / 1000, 24LL * 3600 * 1000));
}

// Reads one waiting datagram; false when none came before the deadline.
bool Receive(int fd, Clock::time_point deadline, std::vector<unsigned char>& buf, size_t& n, sockaddr_storage& from) {
  for (;;) {
    // Recomputed on each pass, so interruptions and discarded errors do not extend the total wait.
    int ms = RemainingMs(deadline);
    if (ms <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    socklen_t flen = sizeof from;
    // poll may report a datagram that is gone by the time it is read, for instance after a bad
    // checksum. MSG_DONTWAIT turns that into EAGAIN and another pass instead of a block beyond the
    // deadline.
    ssize_t got = recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &flen);
    if (got < 0) {
      // ECONNREFUSED reports an earlier send that nobody received, not a broken socket, so the
      // wait goes on.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) continue;
      return false;
    }
    n = static_cast<size_t>(got);
    return true;
  }
}

}  // namespace

// Binds to all local addresses. With port 0 the system picks a free port, which get_local_port can
// then tell.
Snmp::Snmp(int& status, unsigned short port, bool bind_ipv6) {
  if (bind_ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    Open(status, &a, sizeof a, true);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    Open(status, &a, sizeof a, false);
  }
}

Snmp::Snmp(int& status, const UdpAddress& local) {
  if (!local.valid()) {
    status = SNMP_CLASS_INVALID_ADDRESS;
    return;
  }
  sockaddr_storage ss;
  socklen_t len;
  // The family is taken from the address itself, so the conversion below always gets a matching
  // pair.
  bool v6 = local.get_ip_version() == IpAddress::version_ipv6;
  MakeSockaddr(local, local.get_port(), v6, ss, len);
  Open(status, &ss, len, v6);
}

// No socket is opened. The test control decides whether the session counts as open, and it is read
// again at each request.
Snmp::Snmp(int& status, const IpxSockAddress&) : ipx_(true) {
  status = g_ipx_opens.load() ? SNMP_CLASS_SUCCESS : SNMP_CLASS_TL_UNSUPPORTED;
}

// Creates and binds the socket. On any failure fd_ is left negative, which the request calls
// report as a session that is not open.
void Snmp::Open(int& status, const void* addr, unsigned int len, bool ipv6) {
  ipv6_ = ipv6;
  fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    status = SNMP_CLASS_TL_FAILED;
    return;
  }
  if (ipv6) {
    int off = 0;  // one IPv6 session also reaches IPv4 addresses
    // Has to be set before bind, since the choice is fixed once the socket is bound.
    setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (bind(fd_, static_cast<const sockaddr*>(addr), len) != 0) {
    // errno is read before close, which may change it.
    status = errno == EADDRINUSE ? SNMP_CLASS_TL_IN_USE : SNMP_CLASS_TL_FAILED;
    close(fd_);
    // Keeps the destructor from closing the same descriptor number again, which might by then
    // belong to another file.
    fd_ = -1;
    return;
  }
  status = SNMP_CLASS_SUCCESS;
}

Snmp::~Snmp() {
  if (fd_ >= 0) close(fd_);
}

int Snmp::socket_startup() {
  g_socket_users.fetch_add(1);
  return SNMP_CLASS_SUCCESS;
}

void Snmp::socket_cleanup() {
  int n = g_socket_users.load();
  // Lowers the count by one but not below zero. If another thread changed the count, the failed
  // exchange reloads n and the test is made again, so surplus cleanup calls have no effect.
  while (n > 0 && !g_socket_users.compare_exchange_weak(n, n - 1)) {
  }
}

int Snmp::socket_users() { return g_socket_users.load(); }

unsigned short Snmp::get_local_port() const {
  if (fd_ < 0) return 0;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  return FromSockaddr(ss).port;
}

int Snmp::get(Pdu& pdu, const SnmpTarget& target) { return Request(sNMP_PDU_GET, pdu, target); }
int Snmp::get_next(Pdu& pdu, const SnmpTarget& target) { return Request(sNMP_PDU_GETNEXT, pdu, target); }

// Sends one GET or GET-NEXT and waits for its reply. The result is 0 for success, a positive error
// status from the agent, or a local SNMP_CLASS code. The caller's PDU is changed only once a reply
// has been accepted; every other return leaves it as it was, so it can be sent again.
int Snmp::Request(unsigned char type, Pdu& pdu, const SnmpTarget& target) {
  const GenAddress& where = target.address();
  Address::addr_type kind = where.get_type();
  // With the test control on, an IPX session answers at once with the preset status, before the
  // target or PDU is looked at.
  if (ipx_ && g_ipx_opens.load()) return g_ipx_request_status.load();
  if (kind == Address::type_ipx || kind == Address::type_ipxsock || ipx_) return SNMP_CLASS_TL_UNSUPPORTED;
  if (fd_ < 0) return SNMP_CLASS_SESSION_FAIL;
  if (kind != Address::type_ip && kind != Address::type_udp) return SNMP_CLASS_INVALID_TARGET;
  if (target.get_version() != version1) return SNMP_CLASS_UNSUPPORTED;
  if (!pdu.valid() || pdu.get_vb_count() == 0 || pdu.get_vb_count() > PDU_MAX_VBS) return SNMP_CLASS_INVALID_PDU;

  IpAddress ip(where);
  unsigned short port = SNMP_PORT_UDP;
  if (kind == Address::type_udp) {
    UdpAddress udp(where);
    // A port of 0 in the target means the standard SNMP port.
    if (udp.get_port() != 0) port = udp.get_port();
  }
  sockaddr_storage dest;
  socklen_t dest_len;
  if (!MakeSockaddr(ip, port, ipv6_, dest, dest_len)) return SNMP_CLASS_TL_UNSUPPORTED;
  // Derived from the final socket address, so target and sender are compared in the same reduced
  // form.
  const Endpoint want = FromSockaddr(dest);

  snmpbase::Message request;
  request.community = target.request_community().str();
  request.pdu_type = type;
  request.request_id = NextRequestId();
  for (const Vb& vb : pdu.vbs()) {
    // Copies just the identifier: a value the caller left in the binding, such as one from an
    // earlier reply, is not sent.
    Vb asked(vb.get_oid());
    if (!asked.valid()) return SNMP_CLASS_INVALID_OID;
    request.vbs.push_back(asked);
  }
  std::vector<unsigned char> packet = snmpbase::EncodeMessage(request);
  if (packet.empty()) return SNMP_CLASS_INTERNAL_ERROR;

  // The retry count excludes the first send, so 2 retries give 3 sends; the cap gives at most 100.
  const int tries = std::min(target.get_retry(), kMaxTries - 1) + 1;
  const auto per_try =
      std::chrono::milliseconds(static_cast<long long>(std::min<unsigned long>(target.get_timeout(), 8640000ul)) * 10);
  bool malformed = false;
  // Larger than any UDP payload, so no datagram is cut off.
  std::vector<unsigned char> buf(65536);
  // Each try sends the same packet with the same id, so a slow answer to an earlier try is still
  // accepted during a later one.
  for (int t = 0; t < tries; ++t) {
    if (sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&dest), dest_len) < 0)
      return SNMP_CLASS_TL_FAILED;
    const auto deadline = Clock::now() + per_try;
    // Unrelated packets use up this count but do not move the deadline. When the count runs out,
    // the next try starts early.
    for (int seen = 0; seen < kMaxDatagramsPerWait; ++seen) {
      size_t n = 0;
      sockaddr_storage from{};
      if (!Receive(fd_, deadline, buf, n, from)) break;
      if (!SameEndpoint(FromSockaddr(from), want)) continue;  // not from the target: dropped
      std::optional<snmpbase::Message> reply = snmpbase::DecodeMessage(buf.data(), n);
      if (!reply) {
        // Remembered across tries: if no good reply follows, the caller learns that the target
        // answered badly rather than not at all. Waiting goes on, as a good reply may still come.
        malformed = true;
        continue;
      }
      if (reply->pdu_type != sNMP_PDU_RESPONSE || reply->request_id != request.request_id ||
          reply->community != request.community)
        continue;  // another request's reply, a duplicate, or foreign
      // Results here share one integer with the SNMP_CLASS codes, so a negative status from the
      // network is not passed on.
      if (reply->error_status < 0) {
        malformed = true;
        continue;
      }
      if (reply->error_status == 0) {
        // A good reply answers every binding; a GET names the objects asked, a GET-NEXT
        // objects after them (so that no walk can run in a circle).
        bool ok = reply->vbs.size() == request.vbs.size();
        for (size_t i = 0; ok && i < reply->vbs.size(); ++i) {
          const Oid& asked = request.vbs[i].get_oid();
          const Oid& got = reply->vbs[i].get_oid();
          ok = type == sNMP_PDU_GET ? got == asked : asked < got;
        }
        if (!ok) {
          malformed = true;
          continue;
        }
      }
      pdu.vbs() = std::move(reply->vbs);
      pdu.set_error_status(reply->error_status);
      pdu.set_error_index(reply->error_index);
      pdu.set_request_id(reply->request_id);
      pdu.set_type(sNMP_PDU_RESPONSE);
      // A reply with an error status skips the binding checks above, but its bindings and error
      // index are still handed over, so the caller can see which binding failed.
      return reply->error_status;
    }
  }
  return malformed ? SNMP_CLASS_ERROR : SNMP_CLASS_TIMEOUT;
}

// Sends one GET and lists each address that answers, waiting until the deadline rather than
// stopping at the first reply. The list is cleared before any check, so it is empty on failure.
// Finding nobody still counts as success.
int Snmp::broadcast_discovery(UdpAddressCollection& addresses, int timeout_sec, const UdpAddress& address,
                              snmp_version version, const OctetStr* community) {
  addresses.clear();
  if (ipx_) return SNMP_CLASS_TL_UNSUPPORTED;
  if (fd_ < 0) return SNMP_CLASS_SESSION_FAIL;
  if (version != version1) return SNMP_CLASS_UNSUPPORTED;
  if (!address.valid()) return SNMP_CLASS_INVALID_ADDRESS;
  const bool to_v6 = address.get_ip_version() == IpAddress::version_ipv6;
  // Stricter than Request: an IPv6 session does not search with an IPv4 address, although it can
  // query one.
  if (to_v6 != ipv6_) return SNMP_CLASS_TL_UNSUPPORTED;
  unsigned short port = address.get_port() ? address.get_port() : SNMP_PORT_UDP;

  snmpbase::Message request;
  request.community = community != nullptr ? community->str() : std::string("public");
  request.pdu_type = sNMP_PDU_GET;
  request.request_id = NextRequestId();
  request.vbs.push_back(Vb(Oid("1.3.6.1.2.1.1.2.0")));
  std::vector<unsigned char> packet = snmpbase::EncodeMessage(request);
  if (packet.empty()) return SNMP_CLASS_INTERNAL_ERROR;

  // The destinations: one for IPv4; for an IPv6 multicast address without a scope, one per
  // IPv6 interface that is up and not the loopback.
  std::vector<sockaddr_storage> dests;
  socklen_t dest_len = 0;
  sockaddr_storage base;
  MakeSockaddr(address, port, ipv6_, base, dest_len);
  if (!to_v6) {
    int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    dests.push_back(base);
  } else if (address.bytes()[0] == 0xFF && address.get_scope() == 0) {
    // getifaddrs lists an interface once per address. The set reduces that to one packet per
    // interface.
    std::set<unsigned int> indexes;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET6) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_MULTICAST)) continue;
        unsigned int index = if_nametoindex(i->ifa_name);
        if (index != 0) indexes.insert(index);
      }
      freeifaddrs(list);
    }
    for (unsigned int index : indexes) {
      sockaddr_storage d = base;
      reinterpret_cast<sockaddr_in6*>(&d)->sin6_scope_id = index;
      dests.push_back(d);
    }
  } else {
    dests.push_back(base);
  }
  int sent = 0;
  for (const sockaddr_storage& d : dests)
    if (sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&d), dest_len) >= 0) ++sent;
  // One successful send is enough, so an interface that cannot send does not end the search. With
  // no suitable interface there is nothing to fail, and the wait runs its course with no request
  // sent.
  if (!dests.empty() && sent == 0) return SNMP_CLASS_TL_FAILED;

  // The timeout is held between 0 and 600 seconds. With 0 or less the request is still sent, but
  // the deadline has passed before the first read and the list stays empty.
  const auto deadline = Clock::now() + std::chrono::seconds(std::clamp(timeout_sec, 0, kMaxBroadcastSec));
  std::vector<unsigned char> buf(65536);
  std::vector<Endpoint> seen_from;
  for (;;) {
    size_t n = 0;
    sockaddr_storage from{};
    if (!Receive(fd_, deadline, buf, n, from)) break;
    std::optional<snmpbase::Message> reply = snmpbase::DecodeMessage(buf.data(), n);
    // The sender is not compared with the destination, since devices answer from their own
    // addresses. The error status is not looked at either: an agent that answers with an error has
    // still been found.
    if (!reply || reply->pdu_type != sNMP_PDU_RESPONSE || reply->request_id != request.request_id ||
        reply->community != request.community)
      continue;
    Endpoint e = FromSockaddr(from);
    bool known = std::any_of(seen_from.begin(), seen_from.end(),
                             [&](const Endpoint& s) { return SameEndpoint(s, e) && s.scope == e.scope; });
    // When the list is full, reading continues until the deadline and new addresses are dropped.
    if (known || addresses.size() >= kMaxCollected) continue;
    seen_from.push_back(e);
    addresses.append(ToUdpAddress(e));
  }
  return SNMP_CLASS_SUCCESS;
}

// Refuses whatever the test control says, and clears the list as the UDP search does.
int Snmp::broadcast_discovery(IpxSockAddressCollection& addresses, int, const IpxSockAddress&, snmp_version,
                              const OctetStr*) {
  addresses.clear();
  return SNMP_CLASS_TL_UNSUPPORTED;
}

// Takes local codes and agent error statuses alike, as Request returns both. They share one
// switch, so a new code needs a value of its own. The strings are literals and must not be freed.
const char* Snmp::error_msg(int status) {
  switch (status) {
    case SNMP_CLASS_SUCCESS: return "Success";
    case SNMP_CLASS_ERROR: return "SNMP: Malformed reply";
    case SNMP_CLASS_RESOURCE_UNAVAIL: return "SNMP: Resource unavailable";
    case SNMP_CLASS_INTERNAL_ERROR: return "SNMP: Internal error";
    case SNMP_CLASS_UNSUPPORTED: return "SNMP: Unsupported function";
    case SNMP_CLASS_TIMEOUT: return "SNMP: SNMP request timed out";
    case SNMP_CLASS_SESSION_FAIL: return "SNMP: Session not open";
    case SNMP_CLASS_INVALID: return "SNMP: Value of another syntax";
    case SNMP_CLASS_INVALID_PDU: return "SNMP: Invalid PDU";
    case SNMP_CLASS_INVALID_TARGET: return "SNMP: Invalid target";
    case SNMP_CLASS_INVALID_OID: return "SNMP: Invalid object identifier";
    case SNMP_CLASS_INVALID_ADDRESS: return "SNMP: Invalid address";
    case SNMP_CLASS_TL_UNSUPPORTED: return "SNMP: Transport is not supported";
    case SNMP_CLASS_TL_IN_USE: return "SNMP: Transport is in use";
    case SNMP_CLASS_TL_FAILED: return "SNMP: Transport operation failed";
    case SNMP_ERROR_TOO_BIG: return "SNMP: Response too big";
    case SNMP_ERROR_NO_SUCH_NAME: return "SNMP: Variable does not exist";
    case SNMP_ERROR_BAD_VALUE: return "SNMP: Cannot modify variable: Bad Value";
    case SNMP_ERROR_READ_ONLY: return "SNMP: Cannot modify object, Read Only";
    case SNMP_ERROR_GENERAL_VB_ERR: return "SNMP: Cannot perform operation, General Error";
    default: return "SNMP: Unknown error code";
  }
}

namespace snmpbase_testing {

void SetIpxSessionStatus(std::optional<int> request_status) {
  // The status is stored before the flag, so a thread that sees sessions open also sees the new
  // status. Passing nullopt closes IPX again, for sessions already created too, and leaves the
  // stored status alone.
  if (request_status) g_ipx_request_status = *request_status;
  g_ipx_opens = request_status.has_value();
}

}  // namespace snmpbase_testing
