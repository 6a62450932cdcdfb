/*
 * Works out a device's address by rules on the text of the port name, tried in a fixed order. The
 * attribute bits choose between a local and a network set of rules. Ports of the TCP/IP monitor
 * are looked up in the registry, a print server may be probed, and a discovered address from the
 * registry is the usual fallback. The replaceable probe is the only state shared between calls,
 * and a mutex guards it.
 */
#include "mfpquerysvr/resolver.h"

#include <mutex>
#include <optional>
#include <string>

#include "mfpquery/address.h"
#include "mfpquery/resolver.h"
#include "win/winreg.h"

namespace mfpsvr {
namespace {

std::mutex g_probe_lock;
DeviceProbe g_probe;

int Probe(const char* host) {
  DeviceProbe p;
  {
    // The probe is copied under the lock and called outside it, so a slow probe holds up no other
    // thread and one that calls SetDeviceProbe does not deadlock.
    std::lock_guard lock(g_probe_lock);
    p = g_probe;
  }
  return p ? p(host) : mfpq::IsSupportedDevice(host);
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void Put(char* address, const std::string& text) { mfpq::CopyText(address, mfpq::kAddressSize, text); }

// A text value of the port's key under the Standard TCP/IP port monitor (a text too long for
// an address counts as missing).
std::optional<std::string> MonitorValue(const std::string& port, const char* name) {
  if (!mfpq::IsPlainKeyName(port)) return std::nullopt;
  HKEY key = nullptr;
  const std::string path = std::string(mfpq::kTcpPortsKey) + "\\" + port;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char value[mfpq::kAddressSize] = {};
  // One byte is held back so that the zeroed buffer stays terminated even when the registry value
  // has no final zero. A longer text makes the query fail and so ends as nullopt.
  DWORD type = 0, size = sizeof value - 1;
  const LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return std::string(value);
}

bool MonitorKeyExists(const std::string& port) {
  if (!mfpq::IsPlainKeyName(port)) return false;
  HKEY key = nullptr;
  const std::string path = std::string(mfpq::kTcpPortsKey) + "\\" + port;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool IsMonitorPort(const std::string& port) { return port.rfind("IP_", 0) == 0 || MonitorKeyExists(port); }

// The discovered address: the discovery flavours' key first, then the older clients' key.
bool Discovered(const std::string& port, char* address, int family) {
  const char* older = family == 3 ? mfpq::kOtherDiscoveryKey : kOlderDiscoveryKey;
  return mfpq::ReadDiscoveredAddressUnder(kDiscoveryKey, port.c_str(), address) == 1 ||
         mfpq::ReadDiscoveredAddressUnder(older, port.c_str(), address) == 1;
}

int FoundOrDiscovered(const std::string& port, char* address, int family) {
  return Discovered(port, address, family) ? mfpq::kResolved : mfpq::kNoUsableAddress;
}

// A server whose probe finds a supported family; -2 (no session) makes the whole answer 10.
std::optional<int> ProbedServer(const std::string& server, char* address) {
  const int probe = Probe(server.c_str());
  if (probe == -2) return mfpq::kNoPrinterOrRule;
  if (probe != 3) return std::nullopt;
  Put(address, server);
  return mfpq::kResolved;
}

int ResolveLocal(const std::string& port, char* address, int family) {
  if (Has(port, "http://") || Has(port, "https://")) {
    Put(address, mfpq::UrlHost(port));
    return mfpq::kResolved;
  }
  if (Has(port, "ipp://") || Has(port, "/ipps/")) return FoundOrDiscovered(port, address, family);
  if (IsMonitorPort(port)) {
    if (auto ip = MonitorValue(port, "IPAddress"); ip && mfpq::IsDottedAddress(*ip)) {
      Put(address, *ip);
      return mfpq::kResolved;
    }
    if (MonitorValue(port, "HostName")) {
      char numeric[mfpq::kAddressSize] = {};
      mfpq::ResolveHostNumeric(port.c_str(), numeric);
      if (numeric[0]) {
        Put(address, numeric);
        return mfpq::kResolved;
      }
    }
    return FoundOrDiscovered(port, address, family);
  }
  if (Has(port, "\\")) {
    if (auto r = ProbedServer(mfpq::UncServerPart(port), address)) return *r;
    return FoundOrDiscovered(port, address, family);
  }
  // Both marks are needed here: "host.lan:9100" becomes "host.lan", while "LPT1:" has no dot and
  // is kept whole by the last rule.
  if (Has(port, ".") && Has(port, ":")) {
    Put(address, port.substr(0, port.find(':')));
    return mfpq::kResolved;
  }
  Put(address, port);  // any other port, a web-services port included, as it stands
  return mfpq::kResolved;
}

int ResolveNetwork(const std::string& port, const std::string& server, char* address, int family) {
  if (IsMonitorPort(port)) {
    const std::string after = port.rfind("IP_", 0) == 0 ? port.substr(3) : port;
    const std::string text = MonitorValue(port, "IP_Address").value_or(after);
    if (mfpq::IsDottedAddress(text)) {
      Put(address, text);
      return mfpq::kResolved;
    }
    if (Discovered(port, address, family)) return mfpq::kResolved;
    // If `after` is dotted here, the registry value replaced it with a text that is not, and the
    // port counts as not found. Otherwise the text is passed on as a host name: "IP_printer1"
    // without a value gives "printer1".
    if (mfpq::IsDottedAddress(after)) return mfpq::kNoUsableAddress;
    Put(address, text);
    return mfpq::kResolved;
  }
  if (Has(port, "\\")) {
    Put(address, mfpq::UncServerPart(port));
    return mfpq::kResolved;
  }
  if (Has(port, ":")) {
    Put(address, port.substr(0, port.find(':')));
    return mfpq::kResolved;
  }
  // The first two characters are dropped as the leading backslashes, so "\\srv" is probed as
  // "srv"; a text of two characters or fewer would leave nothing to probe.
  if (server.size() > 2)
    if (auto r = ProbedServer(server.substr(2), address)) return *r;
  return FoundOrDiscovered(port, address, family);
}

}  // namespace

DeviceProbe SetDeviceProbe(DeviceProbe probe) {
  std::lock_guard lock(g_probe_lock);
  std::swap(g_probe, probe);
  return probe;
}

int ResolveServerAddress(const char* port, const char* server, char* address, int family, DWORD attributes) {
  const std::string p = port ? port : "";
  const std::string s = server ? server : "";
  // The local bit wins when both are set, so 0x50 follows the local rules. With neither bit the
  // buffer is left untouched.
  if (attributes & kLocalPrinter) return ResolveLocal(p, address, family);
  if (attributes & kNetworkPrinter) return ResolveNetwork(p, s, address, family);
  return mfpq::kNoPrinterOrRule;
}

}  // namespace mfpsvr
