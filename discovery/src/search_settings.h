// The search settings of the discovery dialog: what it starts with (from the stored settings,
// the caller code and what the workstation offers) and what its OK stores.
#pragma once

#include <cstdint>
#include <string>

#include "address_text.h"
#include "flavour.h"

namespace disc {

// What the workstation offers, found when the dialog starts.
struct Workstation {
  bool ipv4 = false;
  bool ipv6 = false;
  bool tcpip = false;  // IPv4 or IPv6
  bool ipx = false;
  Ipv4 address{};
  Ipv4 mask{};  // 0.0.0.0 when unknown
};

struct SearchState {
  bool ip_search = false;
  bool ipx_search = false;
  bool ipv4_chosen = false;
  bool ipv6_chosen = false;
  bool local_subnet = true;
  std::string ipv4_from, ipv4_to;  // dotted texts (empty or not an address: invalid)
  std::string ipv6_from, ipv6_to;  // at most 39 characters each
  FamilySwitches families = 0;
};

SearchState LoadSearchSettings(Flavour f, std::int32_t code, const Workstation& ws);
void SaveSearchSettings(const SearchState& s);

}  // namespace disc
