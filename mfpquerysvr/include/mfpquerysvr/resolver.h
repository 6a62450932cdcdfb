// The automation server's address resolution: a printer named by its port, its print server
// and its attribute bits (no printer handle) to the device's address text.
#pragma once

#include <functional>

#include "win/windef.h"

namespace mfpsvr {

inline constexpr DWORD kLocalPrinter = 0x40;
inline constexpr DWORD kNetworkPrinter = 0x10;

// The discovery flavours' key, read first, and the key of the older clients, read after it
// (family 3: the other firm's).
inline constexpr const char* kDiscoveryKey = "Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery";
inline constexpr const char* kOlderDiscoveryKey = "Software\\DRAVO\\Pelvane DRAVO Client\\XQ-DocMon\\PrinterDiscovery";

// 0 found (the address in `address`, kAddressSize bytes), 10 neither attribute bit, no SNMP
// session for the probe, or no rule; 50 not found. A failure may leave a partial text.
int ResolveServerAddress(const char* port, const char* server, char* address, int family, DWORD attributes);

// The probe of a host's system object identifier: 3 a supported family, 4 not, -2 no session.
// The default is the device-query library's; a test or a fuzz target may replace it (an empty
// function restores it). Returns the one it replaces.
using DeviceProbe = std::function<int(const char* host)>;
DeviceProbe SetDeviceProbe(DeviceProbe probe);

}  // namespace mfpsvr
