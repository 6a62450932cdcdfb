/*
 * Reads SNMP values from one device over UDP or IPX. A constructor settles the address and starts
 * the socket layer, Open builds both sessions and the target for a channel, and Get and GetNext
 * then read through GetOver. Before Open there is no session, and a read returns an untouched
 * Value.
 */
#include "mfpquery/session.h"

#include "mfpquery/resolver.h"

namespace mfpq {

DeviceQuery::DeviceQuery(const char* printer, int family, HANDLE handle, HandleUse use) {
  // Cleared before both lookups below, so that neither of them sees a handle the caller wanted
  // dropped.
  if (use == HandleUse::kNone || (use == HandleUse::kDropOn9x && IsWindows9x())) handle = nullptr;
  char buffer[kAddressSize] = {};
  auto info = GetPrinterInfo2(printer, handle);
  had_printer_ = info.has_value();
  resolved_ = ResolveControllerAddress(info ? &*info : nullptr, buffer, family, handle);
  Snmp::socket_startup();
  address_ = buffer;
}

DeviceQuery::DeviceQuery(std::string address) : had_printer_(true), resolved_(0), address_(std::move(address)) {
  Snmp::socket_startup();
}

DeviceQuery::~DeviceQuery() {
  // The sessions go before the socket layer closes; left to member destruction they would outlive
  // it.
  udp_.reset();
  ipx_.reset();
  Snmp::socket_cleanup();
}

bool DeviceQuery::Open() { return Open(ClassifyDeviceAddress(address_)); }

bool DeviceQuery::Open(Channel channel) {
  channel_ = channel;
  udp_ = std::make_unique<Snmp>(udp_status_, 0, channel_ == Channel::kUdp6);
  ipx_ = std::make_unique<Snmp>(ipx_status_, IpxSockAddress(static_cast<const char*>(nullptr)));
  target_ = CTarget(GenAddress(address_.c_str()));
  target_.set_timeout(timeout_);
  // One working session is enough, since GetOver checks the status of the one it uses.
  return udp_status_ == SNMP_CLASS_SUCCESS || ipx_status_ == SNMP_CLASS_SUCCESS;
}

Value DeviceQuery::GetOver(bool ipx, const std::string& oid, bool next) {
  Value v;
  Snmp* session = ipx ? ipx_.get() : udp_.get();
  const int open = ipx ? ipx_status_ : udp_status_;
  if (!session || open != SNMP_CLASS_SUCCESS) return v;
  Pdu pdu;
  pdu += Vb(Oid(oid.c_str()));
  v.status = next ? session->get_next(pdu, target_) : session->get(pdu, target_);
  pdu.get_vb(v.vb, 0);
  return v;
}

Value DeviceQuery::Get(const std::string& oid, Read form) {
  if (channel_ != Channel::kIpx) return GetOver(false, oid);
  Value v = GetOver(true, oid);
  // Without kFallback the failed IPX answer is returned as it is.
  if (form == Read::kFallback && !v.ok()) v = GetOver(false, oid);
  return v;
}

Value DeviceQuery::GetNext(const std::string& oid) {
  if (channel_ != Channel::kIpx) return GetOver(false, oid, true);
  Value v = GetOver(true, oid, true);
  if (!v.ok()) v = GetOver(false, oid, true);
  return v;
}

}  // namespace mfpq
