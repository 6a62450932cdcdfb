/*
 * Finds devices by SNMP broadcast and keeps the list of those found. PlanSearch turns the dialog's
 * state into a plan, and RunSearch carries it out one protocol after the other: broadcast, cut the
 * answers to address texts, filter the IP ones by range, pass the rest to the callback. DeviceList
 * holds the shown rows and, apart from them, the discovered addresses, which have the vector form
 * StoreLastDiscovered writes to the registry. The broadcasts block the calling thread while they
 * collect answers.
 */
#include "search.h"

#include <cctype>
#include <cstring>

#include "docmon_settings.h"
#include "snmpbase/snmpbase.h"
#include "win/winreg.h"

namespace disc {
namespace {

constexpr const char* kLastDiscoveredKey = "Software\\Korvath-vrel\\Korvath-vrel Client\\Discovery\\LastDiscovered";
constexpr int kLastDiscoveredNames = 1028;

std::string CutAt(std::string text, char c) {
  const std::size_t at = text.find(c);
  if (at != std::string::npos) text.resize(at);
  return text;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The full form used for comparing; empty when the text is none.
std::string FullForm(const std::string& text) { return FullIPv6Form(text).value_or(std::string()); }

// The socket layer is started around each broadcast.
struct SocketLayer {
  // Startup and cleanup are paired by scope. Each broadcast declares this object before its Snmp
  // session, so the session is destroyed first and cleanup also runs on the early return.
  SocketLayer() { Snmp::socket_startup(); }
  ~SocketLayer() { Snmp::socket_cleanup(); }
};

}  // namespace

std::vector<std::string> BroadcastIpx(int wait_sec) {
  SocketLayer layer;
  std::vector<std::string> out;
  int status = 0;
  Snmp snmp(status, IpxSockAddress());
  if (status != SNMP_CLASS_SUCCESS) return out;
  IpxSockAddressCollection found;
  const OctetStr community(kReadCommunity);
  snmp.broadcast_discovery(found, wait_sec, IpxSockAddress(kIpxBroadcast), version1, &community);
  for (int i = 0; i < found.size(); ++i) {
    std::string text = found[i].get_printable();
    // Only the first dash is changed, then everything from the slash is cut: a printed "N-M/P"
    // becomes "N:M", the same network:node shape CheckManualSelection builds.
    const std::size_t dash = text.find('-');
    if (dash != std::string::npos) text[dash] = ':';
    out.push_back(CutAt(text, '/'));
  }
  return out;
}

std::vector<std::string> BroadcastIPv4(int wait_sec) {
  SocketLayer layer;
  std::vector<std::string> out;
  int status = 0;
  Snmp snmp(status);
  if (status != SNMP_CLASS_SUCCESS) return out;
  UdpAddressCollection found;
  const OctetStr community(kReadCommunity);
  snmp.broadcast_discovery(found, wait_sec, UdpAddress(kIPv4Broadcast), version1, &community);
  for (int i = 0; i < found.size(); ++i) out.push_back(CutAt(found[i].get_printable(), '/'));
  return out;
}

std::vector<std::string> BroadcastIPv6(int wait_sec) {
  SocketLayer layer;
  std::vector<std::string> out;
  int status = 0;
  Snmp snmp(status, 161, true);  // the IPv6 session listens on the SNMP port
  if (status != SNMP_CLASS_SUCCESS) return out;
  UdpAddressCollection found;
  const OctetStr community(kReadCommunity);
  snmp.broadcast_discovery(found, wait_sec, UdpAddress(kIPv6Broadcast), version1, &community);
  for (int i = 0; i < found.size(); ++i) {
    // The port goes first, then the brackets: "[A]/161" becomes "[A]", then "A]", then "A".
    std::string text = CutAt(found[i].get_printable(), '/');
    if (!text.empty()) text.erase(0, 1);  // the opening bracket
    out.push_back(CutAt(text, ']'));
  }
  return out;
}

bool AdmitIPv4(const std::string& address, const std::string& from, const std::string& to) {
  const auto a = ParseIpv4(address), f = ParseIpv4(from), t = ParseIpv4(to);
  return a && f && t && IsAddressAtMost(*a, *t) && IsAddressAtLeast(*a, *f);
}

bool AdmitIPv6(const std::string& address, bool local_subnet, const std::string& from, const std::string& to) {
  if (local_subnet) return true;
  // The answer's text is compressed (and may carry a scope): it is compared in the same full,
  // lower-case form as the range ends, so that an address inside the range passes.
  const std::string a = Lower(FullForm(CutAt(address, '%'))), f = Lower(FullForm(from)), t = Lower(FullForm(to));
  if (a.empty() || f.empty() || t.empty()) return false;
  // Comparing text gives numeric order here because full forms have the same length and, in lower
  // case, the digits sort before a to f. Both ends of the range are admitted.
  return a.compare(t) <= 0 && a.compare(f) >= 0;
}

bool StartSearches(const SearchState& s) {
  // Only the low twelve bits count as families; a value with nothing but higher bits set does not
  // start a search.
  constexpr FamilySwitches kEveryFamily = 0x0FFF;
  return (s.families & kEveryFamily) != 0 && (s.ip_search || s.ipx_search);
}

SearchPlan PlanSearch(const SearchState& s, const Workstation& ws, int os_major) {
  SearchPlan p;
  p.ipx = ws.ipx && s.ipx_search;
  p.ipv4 = ws.tcpip && s.ip_search && s.ipv4_chosen;
  p.ipv6 = os_major > 5 && ws.tcpip && ws.ipv6 && s.ipv6_chosen && s.ip_search;
  p.local_subnet = s.local_subnet;
  p.ipv4_from = s.ipv4_from;
  p.ipv4_to = s.ipv4_to;
  p.ipv6_from = s.ipv6_from;
  p.ipv6_to = s.ipv6_to;
  return p;
}

// The callback runs on this thread, after a protocol's broadcast has ended and before the next one
// begins, so a slow callback delays the remaining protocols. IPX answers pass without a range
// filter.
void RunSearch(const SearchPlan& plan, const std::function<void(const std::string&)>& identify) {
  if (plan.ipx)
    for (const std::string& a : BroadcastIpx(plan.wait_sec)) identify(a);
  if (plan.ipv4)
    for (const std::string& a : BroadcastIPv4(plan.wait_sec))
      if (AdmitIPv4(a, plan.ipv4_from, plan.ipv4_to)) identify(a);
  if (plan.ipv6)
    for (const std::string& a : BroadcastIPv6(plan.wait_sec))
      if (AdmitIPv6(a, plan.local_subnet, plan.ipv6_from, plan.ipv6_to)) identify(a);
}

// Both the given and the compressed spelling are compared, because AddStoredAtTop and AppendManual
// keep a row's address as they get it.
bool DeviceList::Add(const ListedDevice& device) {
  std::string shown = device.address;
  if (IsIPv6Text(shown))
    if (const auto compressed = CompressIPv6Text(shown.c_str())) shown = *compressed;
  for (const ListedDevice& row : rows_)
    if (EqualNoCase(row.address, device.address) || EqualNoCase(row.address, shown)) return false;
  ListedDevice row = device;
  row.address = shown;
  rows_.push_back(row);
  // Texts with neither a dot nor a colon are listed but not recorded as discovered.
  if (shown.find_first_of(".:") != std::string::npos) discovered_.push_back(shown);
  return true;
}

void DeviceList::AddStoredAtTop(const ListedDevice& device) { rows_.insert(rows_.begin(), device); }

// The discovered addresses stay; they are emptied separately by ClearDiscovered.
void DeviceList::Clear() { rows_.clear(); }

void StoreLastDiscovered(const std::vector<std::string>& addresses) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kLastDiscoveredKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // Every value goes first; the walk stops at the first error of any kind.
  std::vector<std::string> names;
  // Names are collected first and deleted afterwards, since deleting during the walk would shift
  // the indexes and skip values. The fixed bound ends the loop in any case.
  for (DWORD i = 0; i < 100000; ++i) {
    char name[16384];
    // Set again on each pass, because the call replaces it with the length of the name it
    // returned.
    DWORD cch = sizeof name;
    if (RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  for (const std::string& n : names) RegDeleteValueA(key, n.c_str());
  std::vector<std::string> stored;
  for (const std::string& a : addresses) {
    bool known = false;
    for (const std::string& s : stored) known |= EqualNoCase(s, a);
    if (known) continue;
    // The value name is the position in `stored`, so the names run on without gaps. With 1028
    // addresses stored, the next new one gets slot 1027 in both the vector and the registry; the
    // address it replaces no longer counts as known.
    int slot = static_cast<int>(stored.size());
    if (slot < kLastDiscoveredNames) {
      stored.push_back(a);
    } else {
      slot = kLastDiscoveredNames - 1;
      stored[slot] = a;
    }
    const std::string name = std::to_string(slot);
    const std::string value = a.substr(0, kMaxText);
    // The size includes the terminating zero, as REG_SZ data requires.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  RegCloseKey(key);
}

}  // namespace disc
