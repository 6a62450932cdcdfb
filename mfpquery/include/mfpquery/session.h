// The course of one query: resolve the printer, start the socket layer, open both sessions,
// build the target, read. Everything is released when the object goes.
#pragma once

#include <memory>
#include <string>

#include <snmpbase/snmpbase.h>

#include "mfpquery/address.h"
#include "win/windef.h"

namespace mfpq {

// The SNMP library's socket layer, started for the life of the object.
struct SocketLayer {
  SocketLayer() { Snmp::socket_startup(); }
  ~SocketLayer() { Snmp::socket_cleanup(); }
  SocketLayer(const SocketLayer&) = delete;
  SocketLayer& operator=(const SocketLayer&) = delete;
};

enum class HandleUse { kDropOn9x, kAsGiven, kNone };

// Read forms of one GET.
enum class Read { kSingle, kFallback };

struct Value {
  int status = SNMP_CLASS_SESSION_FAIL;
  Vb vb;
  bool ok() const { return status == SNMP_CLASS_SUCCESS; }
  std::string Text() const { return ok() ? vb.get_printable_value() : std::string(); }
  // The integer, or `preset` when the read failed or the value is no integer.
  int Integer(int preset) const {
    int v = preset;
    if (ok()) vb.get_value(v);
    return v;
  }
};

class DeviceQuery {
 public:
  // Steps up to the resolution; the socket layer runs from here to the destructor.
  DeviceQuery(const char* printer, int family, HANDLE handle, HandleUse use);
  // A query on an address text of its own (no printer).
  explicit DeviceQuery(std::string address);
  ~DeviceQuery();
  DeviceQuery(const DeviceQuery&) = delete;
  DeviceQuery& operator=(const DeviceQuery&) = delete;

  bool had_printer() const { return had_printer_; }
  bool has_address() const { return resolved_ == 0; }
  const std::string& address() const { return address_; }
  Channel channel() const { return channel_; }

  // Opens both sessions (the UDP one bound for the channel's family) and builds the target
  // on the address; false when neither session opened. The channel is the address's own
  // unless the caller classified it by a rule of its own.
  bool Open();
  bool Open(Channel channel);
  bool udp_open() const { return udp_status_ == SNMP_CLASS_SUCCESS; }
  bool ipx_open() const { return ipx_status_ == SNMP_CLASS_SUCCESS; }
  void SetTimeout(unsigned long cs) {
    timeout_ = cs;
    target_.set_timeout(cs);
  }
  // Replaces the target's address (the exports that choose the address kind themselves).
  void SetTargetAddress(const Address& address) { target_.set_address(address); }
  void ClearTargetAddress() {
    target_ = CTarget();
    target_.set_timeout(timeout_);
  }
  bool target_valid() const { return target_.valid(); }

  Value Get(const std::string& oid, Read form);
  // Over the IPX session, or the UDP session.
  Value GetOver(bool ipx, const std::string& oid, bool next = false);
  // GET-NEXT with the fallback rule.
  Value GetNext(const std::string& oid);

 private:
  bool had_printer_ = false;
  int resolved_ = 10;
  std::string address_;
  Channel channel_ = Channel::kUdp4;
  int udp_status_ = SNMP_CLASS_SESSION_FAIL;
  int ipx_status_ = SNMP_CLASS_SESSION_FAIL;
  std::unique_ptr<Snmp> udp_, ipx_;
  CTarget target_;
  unsigned long timeout_ = DEF_TIMEOUT;
};

}  // namespace mfpq
