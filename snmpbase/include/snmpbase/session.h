// An SNMP session: one UDP socket (IPv4, or IPv6 that also reaches IPv4 addresses) that sends
// version-1 requests and waits for their replies.
//
// A reply counts only when it comes from the target's address and port, carries the
// request's id and community, and is a well-formed response with the request's number of
// bindings; anything else is dropped and the wait goes on. Each try waits the target's
// time-out; after (retries + 1) tries without a reply the result is SNMP_CLASS_TIMEOUT, or
// SNMP_CLASS_ERROR when the target sent only malformed replies.
#pragma once

#include <vector>

#include "snmpbase/binding.h"
#include "snmpbase/targets.h"

template <class T>
class SnmpCollection {
 public:
  int size() const { return static_cast<int>(items_.size()); }
  const T& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  void append(const T& item) { items_.push_back(item); }
  void clear() { items_.clear(); }
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
};
typedef SnmpCollection<UdpAddress> UdpAddressCollection;
typedef SnmpCollection<IpxSockAddress> IpxSockAddressCollection;

class SNMPBASE_API Snmp {
 public:
  // Opens a session on local `port` (0: any), for IPv6 when `bind_ipv6`. `status` gets
  // SNMP_CLASS_SUCCESS, SNMP_CLASS_TL_IN_USE (port taken) or SNMP_CLASS_TL_FAILED.
  Snmp(int& status, unsigned short port = 0, bool bind_ipv6 = false);
  // Opens a session bound to a local address (its family chooses IPv4 or IPv6).
  Snmp(int& status, const UdpAddress& local);
  // IPX: the transport does not exist here; `status` is SNMP_CLASS_TL_UNSUPPORTED.
  Snmp(int& status, const IpxSockAddress& local);
  ~Snmp();
  Snmp(const Snmp&) = delete;
  Snmp& operator=(const Snmp&) = delete;

  // The sockets layer: counted, so that every start-up is matched by a clean-up.
  static int socket_startup();
  static void socket_cleanup();
  static int socket_users();

  // GET and GET-NEXT of every binding of `pdu`. On success the bindings are replaced by the
  // reply's; a reply with an error status gives that status (positive, SNMP_ERROR_*) and its
  // bindings. Other results are the negative SNMP_CLASS_* codes.
  int get(Pdu& pdu, const SnmpTarget& target);
  int get_next(Pdu& pdu, const SnmpTarget& target);

  // Sends one GET of sysObjectID.0 to `address` (an IPv4 broadcast address, or an IPv6
  // multicast address, sent on every IPv6 interface that is up) and collects every distinct
  // address that answers with a valid reply within `timeout_sec` seconds, in order of arrival.
  int broadcast_discovery(UdpAddressCollection& addresses, int timeout_sec, const UdpAddress& address,
                          snmp_version version, const OctetStr* community = nullptr);
  // IPX: nothing to send on; the collection is emptied and SNMP_CLASS_TL_UNSUPPORTED returned.
  int broadcast_discovery(IpxSockAddressCollection& addresses, int timeout_sec, const IpxSockAddress& address,
                          snmp_version version, const OctetStr* community = nullptr);

  // A short English text for a status code.
  static const char* error_msg(int status);

  bool is_ipv6() const { return ipv6_; }
  // The local port the session's socket is bound to (0 when not open).
  unsigned short get_local_port() const;

 private:
  int Request(unsigned char type, Pdu& pdu, const SnmpTarget& target);
  void Open(int& status, const void* sockaddr, unsigned int len, bool ipv6);
  int fd_ = -1;
  bool ipv6_ = false;
  bool ipx_ = false;
};
