// The device probe before a device-book fetch: whether the device answers, the SNMP time-out
// its requests need, and whether its book is large enough to be fetched over FTP.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace abviewer {

// Object identifiers the probe asks.
namespace oids {
inline constexpr const char* kControllerModel = "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.3.1";
inline constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2.0";
inline constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";
inline constexpr const char* kPrinterName = "1.3.6.1.2.1.43.5.1.1.16.1";
inline constexpr const char* kDeviceDescr = "1.3.6.1.2.1.25.3.2.1.3.1";
inline constexpr const char* kFtpBook = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.38.1.1";
inline constexpr const char* kContactCount = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.2.1.1";
inline constexpr const char* kGroupCount = "1.3.6.1.4.1.7261.2.3.50.1.3.22.2.1.11.1.1";
}  // namespace oids

enum class AddressKind { kIpv4OrName, kIpv6, kIpx, kNone };

// True when the text holds a ':' and another ':' after it.
bool IsIPv6AddressText(const char* text);
// IPv6 by the colon rule; else up to 15 characters IPv4 or a host name; 16 to 21 IPX; else none.
AddressKind AddressKindOf(std::string_view text);

// True when `object_id` lies under one of `families`, compared sub-identifier by
// sub-identifier (…2.3.21 is not …2.3.210).
bool InFamily(std::string_view object_id, std::initializer_list<const char*> families);
// True when `object_id` lies under one of the families whose devices answer slowly (.21, .24).
bool IsSlowFamily(std::string_view object_id);
// The book goes over FTP when groups reach FTPGroup, contacts reach FTPContact or both
// together reach FTPContact.
bool BookNeedsFtp(std::int32_t contacts, std::int32_t groups, std::int32_t ftp_contact, std::int32_t ftp_group);

// One GET's answer.
struct Answer {
  int status = -1;  // 0: answered
  std::string printable;
  std::int64_t integer = 0;
  bool has_integer = false;
};

// The requests of one probe: the UDP session, or the IPX one for an IPX address (the book
// sizes always go over UDP).
class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  // The target's address as the SNMP library prints it; empty when it took none.
  virtual std::string TargetText() const = 0;
  virtual void SetTimeout(std::int32_t timeout_cs) = 0;
  virtual Answer Get(const char* oid, bool over_udp) = 0;
};

// A channel over the SNMP library for `address`; null when neither session can be opened.
std::unique_ptr<DeviceChannel> OpenDeviceChannel(const std::string& address);

// The main window's members the probe writes.
struct ProbeState {
  std::int32_t device_contacts = 0;
  std::int32_t device_groups = 0;
  std::int32_t ftp_book_support = 0;
  std::int32_t fetch_over_ftp = 0;
};

enum class ProbeOutcome { kNoChannel, kEmptyAddress, kUnreachable, kReachable };

// The probe over `channel` (null: no channel). `address` chooses the kind.
ProbeOutcome RunProbe(std::string_view address, DeviceChannel* channel, ProbeState& state);
// True for the two outcomes after which the device book may be fetched.
inline bool MayFetch(ProbeOutcome o) { return o == ProbeOutcome::kEmptyAddress || o == ProbeOutcome::kReachable; }

// The line the viewer's SNMP log gets for a failed request, at local time `t`:
// "D-M-Y \tH:M:S:ms \t<operation> \t<oid> \tError Code:<status> \r\n".
struct LogTime {
  unsigned day, month, year, hour, minute, second, millisecond;
};
std::string SnmpLogLine(const LogTime& t, std::string_view operation, std::string_view oid, int status);
// Appends a line to "<profile>\abviewer\ABVFaxSNMPLog.dat" when the log is on.
void WriteSnmpLogLine(std::string_view operation, std::string_view oid, int status);

}  // namespace abviewer
