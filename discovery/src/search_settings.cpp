#include "search_settings.h"

#include "docmon_settings.h"

namespace disc {
namespace {

constexpr std::size_t kIpv6TextMax = 39;

// The printed form of a range end: the dotted address, or empty when it is none.
std::string Normalised(const std::string& text) {
  const auto a = ParseIpv4(text);
  return a ? FormatIpv4(*a) : std::string();
}

}  // namespace

SearchState LoadSearchSettings(Flavour f, std::int32_t code, const Workstation& ws) {
  SearchState s;
  const bool ranges = ReadsRanges(f, code);
  s.local_subnet = true;
  if (ws.tcpip) {
    s.ip_search = ReadDocMonDword(kDoIpDiscovery) != 0;
    s.ipv4_chosen = ws.ipv4;
    s.ipv6_chosen = ws.ipv6;
  }
  s.ipx_search = ws.ipx;
  s.families = StartSwitches(f, code);
  s.ipv4_from = Normalised(ReadDocMonText(kDoIpDiscoveryRangeFrom, ranges));
  s.ipv4_to = Normalised(ReadDocMonText(kDoIpDiscoveryRangeTo, ranges));
  s.ipv6_from = ReadDocMonText(kDoIpDiscoveryIPV6RangeFrom, ranges).substr(0, kIpv6TextMax);
  s.ipv6_to = ReadDocMonText(kDoIpDiscoveryIPV6RangeTo, ranges).substr(0, kIpv6TextMax);
  // With IP search on the saved range always gives way to the local subnet's.
  if (s.ip_search || s.ipv4_from.empty() || s.ipv4_to.empty()) {
    const auto range = ComputeSubnetRange(ws.mask, ws.address);
    s.ipv4_from = range.first;
    s.ipv4_to = range.second;
  }
  return s;
}

void SaveSearchSettings(const SearchState& s) {
  WriteDocMonDword(kDoIpDiscoveryUseSubnet, s.local_subnet ? 1 : 0);
  WriteDocMonDword(kDoIpDiscovery, s.ip_search ? 1 : 0);
  WriteDocMonDword(kDoIpxDiscovery, s.ipx_search ? 1 : 0);
  WriteDocMonText(kDoIpDiscoveryRangeFrom, Normalised(s.ipv4_from));
  WriteDocMonText(kDoIpDiscoveryRangeTo, Normalised(s.ipv4_to));
  WriteDocMonText(kDoIpDiscoveryIPV6RangeFrom, s.ipv6_from);
  WriteDocMonText(kDoIpDiscoveryIPV6RangeTo, s.ipv6_to);
}

}  // namespace disc
