/*
 * Talks to a device over SNMP and decides whether its address book is to be fetched over FTP.
 * OpenDeviceChannel chooses the address type from the text, and RunProbe then drives the channel
 * in a fixed order: time-out, identity, FTP support, counts. Results go into the caller's
 * ProbeState. The time-out passes through a stored setting that is written and then read back.
 * Failed identity reads are appended to a log file when logging is on.
 */
#include "probe.h"

#include <cstdio>
#include <cstring>

#include "plat/filestream.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "settings.h"
#include "snmpbase/snmpbase.h"
#include "win/sysinfoapi.h"

namespace abviewer {

// Two colons are required, so "::1" passes while a name with a port, such as "host:161", does not.
bool IsIPv6AddressText(const char* text) {
  if (!text) return false;
  const char* first = std::strchr(text, ':');
  return first && std::strchr(first + 1, ':');
}

AddressKind AddressKindOf(std::string_view text) {
  std::string s(text);
  // Must come before the length tests, since a short IPv6 text such as "::1" would otherwise be
  // taken for IPv4. After it length alone decides: up to 15 characters, the longest dotted IPv4
  // form, then up to 21 for IPX, and nothing beyond.
  if (IsIPv6AddressText(s.c_str())) return AddressKind::kIpv6;
  if (text.size() <= 15) return AddressKind::kIpv4OrName;
  if (text.size() <= 21) return AddressKind::kIpx;
  return AddressKind::kNone;
}

bool InFamily(std::string_view object_id, std::initializer_list<const char*> families) {
  const Oid id(std::string(object_id).c_str());
  // An invalid identifier belongs to no family, so callers need no test of their own.
  if (!id.valid()) return false;
  for (const char* family : families)
    if (id.starts_with(Oid(family))) return true;
  return false;
}

bool IsSlowFamily(std::string_view object_id) {
  return InFamily(object_id, {"1.3.6.1.4.1.7261.2.3.21", "1.3.6.1.4.1.7261.2.3.24"});
}

// Any one limit is enough. With limits of 400 and 200, 250 contacts and 150 groups reach neither
// alone, but their sum of 400 selects FTP. The separate contact test still matters when a negative
// group count pulls the sum down.
bool BookNeedsFtp(std::int32_t contacts, std::int32_t groups, std::int32_t ftp_contact, std::int32_t ftp_group) {
  // The sum in 64 bits: counts come from the device and may be anything.
  return groups >= ftp_group || contacts >= ftp_contact || static_cast<std::int64_t>(contacts) + groups >= ftp_contact;
}

namespace {

class SnmpChannel : public DeviceChannel {
 public:
  explicit SnmpChannel(const std::string& address) : kind_(AddressKindOf(address)) {
    // Must precede the sessions below; the destructor makes the matching cleanup call.
    Snmp::socket_startup();
    switch (kind_) {
      case AddressKind::kIpv4OrName:
      case AddressKind::kIpv6: target_.set_address(IpAddress(address.c_str())); break;
      case AddressKind::kIpx: target_.set_address(IpxAddress(address.c_str())); break;
      case AddressKind::kNone: break;
    }
    // Both transports are tried whatever the address kind, and one success is enough for the
    // channel to count as opened.
    int udp_status = SNMP_CLASS_TL_FAILED, ipx_status = SNMP_CLASS_TL_FAILED;
    udp_ = std::make_unique<Snmp>(udp_status, 0, kind_ == AddressKind::kIpv6);
    ipx_ = std::make_unique<Snmp>(ipx_status, IpxSockAddress(""));
    opened_ = udp_status == SNMP_CLASS_SUCCESS || ipx_status == SNMP_CLASS_SUCCESS;
  }
  ~SnmpChannel() override {
    // The sessions are destroyed by hand because members outlive the destructor's body and would
    // otherwise close their sockets after the cleanup.
    udp_.reset();
    ipx_.reset();
    Snmp::socket_cleanup();
  }
  bool Opened() const { return opened_; }
  std::string TargetText() const override {
    // Empty text is how callers learn that the address is unusable, so they check it before
    // sending requests.
    if (kind_ == AddressKind::kNone || !target_.valid()) return {};
    return target_.address().get_printable();
  }
  void SetTimeout(std::int32_t timeout_cs) override { target_.set_timeout(timeout_cs); }
  Answer Get(const char* oid, bool over_udp) override {
    Answer a;
    Pdu pdu;
    pdu += Vb(Oid(oid));
    // IPX is used only for an IPX address, and over_udp overrides even that.
    Snmp& session = (kind_ == AddressKind::kIpx && !over_udp) ? *ipx_ : *udp_;
    a.status = session.get(pdu, target_);
    Vb vb;
    // A reply without a variable is turned into an error, so status 0 means that the value below
    // was really received.
    if (a.status == SNMP_CLASS_SUCCESS && !pdu.get_vb(vb, 0)) a.status = SNMP_CLASS_ERROR;
    if (a.status != SNMP_CLASS_SUCCESS) return a;
    a.printable = vb.get_printable_value();
    long value = 0;
    // A value that is not an integer still succeeds: it has its printable text, has_integer false
    // and integer 0.
    a.has_integer = vb.get_value(value) == SNMP_CLASS_SUCCESS;
    a.integer = value;
    return a;
  }

 private:
  AddressKind kind_;
  CTarget target_;
  std::unique_ptr<Snmp> udp_, ipx_;
  bool opened_ = false;
};

}  // namespace

std::unique_ptr<DeviceChannel> OpenDeviceChannel(const std::string& address) {
  auto channel = std::make_unique<SnmpChannel>(address);
  if (!channel->Opened()) return nullptr;
  return channel;
}

ProbeOutcome RunProbe(std::string_view address, DeviceChannel* channel, ProbeState& state) {
  // Cleared before the early returns, so counts from a previously probed device do not survive a
  // failed probe.
  state.device_contacts = 0;
  state.device_groups = 0;
  if (!channel) return ProbeOutcome::kNoChannel;
  if (channel->TargetText().empty()) return ProbeOutcome::kEmptyAddress;

  // The time-out: long until the device shows that it is not of a slow family.
  WriteTimeOut(1);
  channel->SetTimeout(ReadTimeOut());
  // An answer here is enough to choose the short time-out. Otherwise the object identifier
  // decides, and if that fails as well the long one stays.
  if (channel->Get(oids::kControllerModel, false).status == 0) {
    WriteTimeOut(0);
  } else {
    Answer id = channel->Get(oids::kSysObjectId, false);
    if (id.status == 0) WriteTimeOut(IsSlowFamily(id.printable) ? 1 : 0);
  }
  // Changing the setting does not alter the channel, so the new value has to be applied again.
  channel->SetTimeout(ReadTimeOut());

  // Identity: each read only after the one before answered.
  for (const char* oid : {oids::kSysName, oids::kPrinterName, oids::kDeviceDescr}) {
    Answer a = channel->Get(oid, false);
    if (a.status != 0) {
      WriteSnmpLogLine("snmp.get", oid, a.status);
      return ProbeOutcome::kUnreachable;
    }
  }

  // An IPX device never fetches over FTP, so the requests forced onto UDP below are skipped.
  if (AddressKindOf(address) == AddressKind::kIpx) {
    state.fetch_over_ftp = 0;
    return ProbeOutcome::kReachable;
  }
  // Cleared first so that a failed or non-integer answer counts as no support; only the value 1
  // enables FTP.
  state.ftp_book_support = 0;
  Answer ftp = channel->Get(oids::kFtpBook, true);
  if (ftp.status == 0 && ftp.has_integer) state.ftp_book_support = static_cast<std::int32_t>(ftp.integer);
  if (ftp.status != 0 || state.ftp_book_support != 1) {
    state.fetch_over_ftp = 0;
    return ProbeOutcome::kReachable;
  }
  Answer contacts = channel->Get(oids::kContactCount, true);
  // A count that cannot be read stays 0 and does not end the probe. With the default limits, 200
  // groups still select FTP when the contact count is missing.
  if (contacts.status == 0 && contacts.has_integer) state.device_contacts = static_cast<std::int32_t>(contacts.integer);
  Answer groups = channel->Get(oids::kGroupCount, true);
  if (groups.status == 0 && groups.has_integer) state.device_groups = static_cast<std::int32_t>(groups.integer);
  // Starting at the defaults keeps both limits defined whatever the setting calls do.
  std::int32_t ftp_contact = 400, ftp_group = 200;
  EnsureDwordSetting("FTPContact", 400, 1, &ftp_contact);
  EnsureDwordSetting("FTPGroup", 200, 1, &ftp_group);
  state.fetch_over_ftp = BookNeedsFtp(state.device_contacts, state.device_groups, ftp_contact, ftp_group) ? 1 : 0;
  return ProbeOutcome::kReachable;
}

std::string SnmpLogLine(const LogTime& t, std::string_view operation, std::string_view oid, int status) {
  // Seven numbers of up to ten digits and nine separators make 79 characters, so the buffer just
  // holds the longest head and its zero byte.
  char head[80];
  std::snprintf(head, sizeof head, "%u-%u-%u \t%u:%u:%u:%u \t", t.day, t.month, t.year, t.hour, t.minute, t.second,
                t.millisecond);
  return std::string(head) + std::string(operation) + " \t" + std::string(oid) +
         " \tError Code:" + std::to_string(status) + " \r\n";
}

void WriteSnmpLogLine(std::string_view operation, std::string_view oid, int status) {
  if (!SnmpLogEnabled()) return;
  std::u16string path = plat::ProfileDirectoryOf(plat::ProcessUser()) + u"\\abviewer\\ABVFaxSNMPLog.dat";
  plat::FileStream f;
  // Append access puts each write at the end of the file, and the sharing flags let other writers
  // keep it open. If it cannot be opened the line is dropped silently, so logging never fails the
  // probe.
  if (!f.Open(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS)) return;
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const std::string line = SnmpLogLine(
      {st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds}, operation, oid, status);
  f.Write(line.data(), line.size());
}

}  // namespace abviewer
