// The hand-added device apart from its window: the Manual Selection dialog's OK checks (in
// their order, with the message, the control that gets the focus and whether it is emptied)
// and the adding of the accepted address to the device list.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "search.h"

namespace disc {

enum ManualControl : int {
  kIdcName = 1000,
  kIdcLocation = 1002,
  kIdcIpv4 = 1004,
  kIdcIpxNetwork = 219,
  kIdcIpxNode = 220,
  kIdcIpv6 = 3014,
};

struct ManualForm {
  bool ipx_available = false, ip_available = false, ipv4_available = false, ipv6_available = false;
  bool ipv4_mode = false, ipv6_mode = false;
  std::string name, location, ipx_network, ipx_node, ipv6;
  std::array<int, 4> ipv4{255, 255, 255, 255};
};

struct ManualMessage {
  int text;  // language string; caption 46, error icon
  int focus;
  bool emptied;  // the focused edit is emptied
};

struct ManualOutcome {
  std::optional<ManualMessage> refused;
  std::string address;  // when accepted (may be empty: no protocol chosen)
};

ManualOutcome CheckManualSelection(const ManualForm& form);

inline constexpr std::size_t kMaxListedRows = 64;
// 47 when the list is full (before the dialog opens), 60 for an address already listed,
// 0 when the row was added (name, address, location, no model).
int AddManualDevice(DeviceList& list, const std::string& name, const std::string& address, const std::string& location);

}  // namespace disc
