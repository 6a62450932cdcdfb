// Controller address resolution: a printer of the spooler to the address of the device behind
// its port, and the services the query exports share (printer server, driver files,
// discovery values, host names).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mfpquery/address.h"
#include "win/windef.h"

namespace mfpq {

// Results of ResolveControllerAddress.
inline constexpr int kResolved = 0;
inline constexpr int kNoPrinterOrRule = 10;
inline constexpr int kNoUsableAddress = 50;

// The level-2 printer information the resolver reads, as ANSI texts.
struct PrinterInfo {
  std::string server_name, printer_name, share_name, port_name, driver_name;
  DWORD attributes = 0;
};

// Registry locations.
inline constexpr const char* kTcpPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
inline constexpr const char* kClusterResourcesKey = "Cluster\\Resources";
inline constexpr const char* kClusterPortsTail = "\\Parameters\\Monitors\\Standard TCP/IP Port\\Ports";
inline constexpr const char* kWsdDevicesKey = "SYSTEM\\CurrentControlSet\\Enum\\IPBusEnumRoot\\UMB";
inline constexpr const char* kMakerDiscoveryKey =
    "Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery";
inline constexpr const char* kOtherDiscoveryKey =
    "Software\\Branholt-vrel\\Branholt-vrel Client\\XQ-DocMon\\PrinterDiscovery";
inline constexpr const char* kMachineDiscoveryKey =
    "Software\\HV-3320\\Pelvane Quorelle HV-3320 Client\\XQ-DocMon\\PrinterDiscovery";
inline constexpr const char* kAippPortsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\AIPP Port\\Ports";
inline constexpr const char* kLprPortsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports";
inline constexpr const char* kInternetPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\Internet Print Provider\\Ports";
inline constexpr const char* k9xDriversKey =
    "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers";

// The discovery key of a product-line code: 3 selects the other firm's key.
const char* DiscoveryKeyOf(int family);

// The seams of the machine. Host names: every numeric address of a host, in the resolver's
// order (the default asks getaddrinfo with no hints). Printer enumerations (level 2, for the
// PRINTER_ENUM_* flags given): the default asks the spooler.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;
using PrinterEnumerator = std::function<std::optional<std::vector<PrinterInfo>>(DWORD flags)>;
// Each returns the one it replaces; an empty function restores the default.
HostResolver SetHostResolver(HostResolver resolver);
PrinterEnumerator SetPrinterEnumerator(PrinterEnumerator enumerator);
// One enumeration through the seam.
std::optional<std::vector<PrinterInfo>> EnumeratePrinters(DWORD flags);

// Windows 9x, and Windows NT 4 or older, from the system version.
bool IsWindows9x();
bool IsWindowsNt4OrOlder();

// The printer's level-2 information, through the handle when given, else by name.
std::optional<PrinterInfo> GetPrinterInfo2(const char* printer_name, HANDLE printer);

// 0 (address in `address`, a buffer of kAddressSize), 10 or 50. The port name of `info` may be
// changed in place (IPv6 form).
int ResolveControllerAddress(PrinterInfo* info, char* address, int family, HANDLE printer);

// The discovery value named by the port under `key` of the current user (NT 4: of the user
// who owns the desktop) into `address`: 1 read, 0 not.
int ReadDiscoveredAddressUnder(const char* key, const char* port, char* address);
int ReadDiscoveredAddress(const char* port, char* address, int family);
// The machine-wide discovery value of the printer's port (at most 255 characters, and at most
// size - 1) into `output`; empty when there is none. Always 1.
int ReadMachineDiscoveredAddress(const char* printer_name, char* output, std::size_t size);

// 3 a supported device, 4 not (or no answer, or only the IPX session opened), -2 no session.
int IsSupportedDevice(const char* address);
// Writes each numeric address of the host (the last stays); nothing for a host that does not
// resolve or a null host.
void ResolveHostNumeric(const char* host, char* output);
// 1 when an SNMP UDP session opens (the host is then resolved into the output), else 0.
int ProbeHostName(const char* host, char* output);

// The first driver file whose upper-cased path contains the upper-cased name: 1 and the path
// (upper case, at most size - 1 characters), else 0 and an empty output.
int LocateDriverFile(HANDLE printer, const char* name, char* output, std::size_t size);
// The driver file whose file name is exactly `name` (ignoring case), path as stored.
int LocateDriverFileNamed(HANDLE printer, const char* name, char* output, std::size_t size);
// The same two searches among a Windows 9x driver's "Dependent Files": the system directory
// and the name as stored, in `output` of kAddressSize bytes.
int LocateDriverFile9x(const char* driver, const char* name, char* output);
int LocateDriverFile9xNamed(const char* driver, const char* name, char* output);

// 0 nothing found, 1 a server or host name (or found without a name), 2 a numeric address.
// `output` holds `size` bytes; what is written there is at most size - 1 characters and its
// terminator.
int FindPrinterServer(const char* printer_name, char* output, std::size_t size, HANDLE printer);

}  // namespace mfpq
