// The broadcast search: one SNMP version-1 request of the system object identifier per
// protocol (IPX, IPv4, IPv6), a 3-second collection each, the printed forms cut to address
// texts, and the range filters; and the device list the answers fill.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "address_text.h"
#include "identify.h"
#include "search_settings.h"

namespace disc {

inline constexpr const char* kIPv4Broadcast = "255.255.255.255:161";
inline constexpr const char* kIPv6Broadcast = "FF02::1/161";
inline constexpr const char* kIpxBroadcast = "00000000:ffffffffffff/36879";
inline constexpr int kBroadcastWaitSec = 3;

// The answering addresses of one broadcast, as the identification takes them, in the order
// they answered; empty when the search cannot be set up.
std::vector<std::string> BroadcastIpx(int wait_sec = kBroadcastWaitSec);
std::vector<std::string> BroadcastIPv4(int wait_sec = kBroadcastWaitSec);
std::vector<std::string> BroadcastIPv6(int wait_sec = kBroadcastWaitSec);

// The IPv4 range filter (octet by octet, both ends inclusive); an address or end that is no
// address is refused.
bool AdmitIPv4(const std::string& address, const std::string& from, const std::string& to);
// The IPv6 filter: everything in the local-subnet mode, else the text between the full forms
// of From and To (each expanded when shorter than 39 characters), compared byte by byte.
bool AdmitIPv6(const std::string& address, bool local_subnet, const std::string& from, const std::string& to);

// Which protocols one Start searches.
struct SearchPlan {
  bool ipx = false;
  bool ipv4 = false;
  bool ipv6 = false;
  bool local_subnet = true;
  std::string ipv4_from, ipv4_to, ipv6_from, ipv6_to;
  int wait_sec = kBroadcastWaitSec;
};
// IPX when offered and on; IPv4 when TCP/IP is offered, IP search on and IPv4 chosen; IPv6
// when the platform's major version is above 5, TCP/IP and IPv6 offered, IPv6 chosen and IP
// search on.
SearchPlan PlanSearch(const SearchState& s, const Workstation& ws, int os_major);
// Start searches only with some family switch on and IP or IPX search on; otherwise it only
// empties the list.
bool StartSearches(const SearchState& s);
// Runs the broadcasts of `plan` in order and hands every admitted address to `identify`.
void RunSearch(const SearchPlan& plan, const std::function<void(const std::string&)>& identify);

// The rows of the device list, as the dialog shows them: one row per address (compared
// without regard to case), IPv6 addresses in compressed form, and the addresses added since
// the last Start for the last-discovered record.
class DeviceList {
 public:
  // False when the address is already listed.
  bool Add(const ListedDevice& device);
  // A row at the top (the address book's stored rows); not recorded as discovered.
  void AddStoredAtTop(const ListedDevice& device);
  // A hand-added row at the end, as typed; not recorded as discovered.
  void AppendManual(const ListedDevice& device) { rows_.push_back(device); }
  void Clear();
  const std::vector<ListedDevice>& rows() const { return rows_; }
  const std::vector<std::string>& discovered() const { return discovered_; }
  void ClearDiscovered() { discovered_.clear(); }

 private:
  std::vector<ListedDevice> rows_;
  std::vector<std::string> discovered_;
};

// The current user's "Discovery\LastDiscovered" (only when it exists): every value deleted,
// then each address under the first free name "0" to "1027" unless already stored (without
// regard to case); "1027" is overwritten once all are taken.
void StoreLastDiscovered(const std::vector<std::string>& addresses);

}  // namespace disc
