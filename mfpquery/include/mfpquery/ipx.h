// Finding devices reached over IPX: the SAP name service through a seam, the name probe over
// SNMP, and the fax-side discovery.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/windef.h"

namespace mfpq {

// One answer of a SAP lookup: its first remote socket address, when it has one.
struct SapAnswer {
  bool has_address = false;
  std::array<std::uint8_t, 4> network{};
  std::array<std::uint8_t, 6> node{};
  std::uint16_t socket = 0;
};

// The name service: the installed name-space providers' identifiers in order, and a lookup
// of the maker's SAP service type (instance "*" or none). The default has no provider and
// finds nothing, as on a machine without IPX.
struct IpxNameService {
  std::function<std::vector<std::string>()> providers;
  std::function<std::vector<SapAnswer>(const char* instance)> lookup;
};
IpxNameService SetIpxNameService(IpxNameService service);
// Whether the device at an IPX address text answers to a name; the default asks it over SNMP.
using IpxNameProbe = std::function<int(const char* address, const char* name)>;
IpxNameProbe SetIpxNameProbe(IpxNameProbe probe);

// "%02x" of the four network bytes, ':', "%02x" of the six node bytes (21 characters).
std::string SapAddressText(const SapAnswer& answer);

// 1..4 (which SAP name provider is installed, and the system family).
int GetIpxNameProviderKind();
// 1 and the device's address ("8hex-12hex") in `output` (at least 22 bytes), else 0 and the
// output untouched.
int FindIpxDeviceByName(const char* server, char* output);
// 1 when the device at `address` answers the name variable with `name` (ignoring case).
int IsIpxDeviceNamed(const char* address, const char* name);

// The name of the fax discovery library among the driver's files, and its export.
inline constexpr const char* kFaxDiscoveryLibrary = "faxdisc.dll";
inline constexpr const char* kFaxDiscoveryExport = "DoNetworkDiscoveryFax";
inline constexpr int kFaxDiscoveryCaller = 95;
// 1 when the discovery dialog ran, else 0.
int PnpFaxLocalDiscovery(const char* printer, HANDLE handle);

// The numeric address of the device behind a printer for the address book: at most 15
// characters into `output` (16 bytes), "000.000.000.000" by default; 0 only for a null output.
int GetIPAddressForAddrBk(const char* printer, char* output);

}  // namespace mfpq
