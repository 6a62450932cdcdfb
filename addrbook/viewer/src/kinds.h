// The destination kinds a device takes, decided from its board status when a caller opened
// the viewer with a printer name through the entry without flags.
#pragma once

#include <cstdint>

#include "probe.h"

namespace abviewer {

// Object identifiers of the boards and counts the decision reads.
namespace oids {
inline constexpr const char* kBoard11 = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.11.1.1";  // 3: fax board
inline constexpr const char* kBoard30 = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.30.1.1";
inline constexpr const char* kBoard12 = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.12.1.1";
inline constexpr const char* kCount33 = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.33.1.1";
inline constexpr const char* kCount34 = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.34.1.1";
}  // namespace oids

// faxAllowed, mailAllowed and selectionAllowed of the main window (1 = offered).
struct DestinationKinds {
  std::uint8_t fax = 1, mail = 1, selection = 1;
  bool operator==(const DestinationKinds&) const = default;
};

// The kinds over `channel` (null when no channel could be opened: nothing is offered). Sets
// "TimeOut" to 300 first and uses it; failed requests are logged.
DestinationKinds CheckDestinationKinds(DeviceChannel* channel);

}  // namespace abviewer
