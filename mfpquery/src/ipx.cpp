// The IPX device lookups, the fax-side discovery and the address-book address.
#include "mfpquery/ipx.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <snmpbase/snmpbase.h>

#include "mfpquery/names.h"
#include "mfpquery/query.h"
#include "mfpquery/resolver.h"
#include "mfpquery/session.h"
#include "plat/codepage.h"
#include "win/errhandlingapi.h"
#include "win/libloaderapi.h"

namespace mfpq {
namespace {

// Guards both hooks below, which can be replaced at run time.
std::mutex g_lock;
IpxNameService g_service;
IpxNameProbe g_probe;

// Hands out a copy, so that the hook runs after the lock is released. A hook that called one of
// the setters with the lock held would deadlock.
IpxNameService Service() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_service;
}

IpxNameProbe Probe() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_probe;
}

constexpr const char* kSapNovell = "Novell IPX/SPX SAP Name Provider";
constexpr const char* kSapNwLink = "NWLink IPX/SPX Compatible Transport Protocol";

}  // namespace

// Returns the previous service so that a caller can put it back later.
IpxNameService SetIpxNameService(IpxNameService service) {
  std::lock_guard<std::mutex> lock(g_lock);
  IpxNameService old = std::move(g_service);
  g_service = std::move(service);
  return old;
}

IpxNameProbe SetIpxNameProbe(IpxNameProbe probe) {
  std::lock_guard<std::mutex> lock(g_lock);
  IpxNameProbe old = std::move(g_probe);
  g_probe = std::move(probe);
  return old;
}

std::string SapAddressText(const SapAnswer& a) {
  char text[36] = {};
  // Gives 8 hex digits, a colon and 12 hex digits, such as 00000001:00a0b0c0d0e0. That is 21
  // characters, well within the buffer.
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", a.network[0], a.network[1],
                a.network[2], a.network[3], a.node[0], a.node[1], a.node[2], a.node[3], a.node[4], a.node[5]);
  return text;
}

// The first known provider in list order decides: the Novell one gives 2 on NT and 1 on Windows
// 9x, NWLink gives 4 on both. With neither present the result is 4 on NT and 3 on 9x.
int GetIpxNameProviderKind() {
  const bool nt = !IsWindows9x();
  const IpxNameService service = Service();
  const std::vector<std::string> providers = service.providers ? service.providers() : std::vector<std::string>{};
  for (const std::string& p : providers) {
    if (SameName(p, kSapNovell)) return nt ? 2 : 1;
    if (SameName(p, kSapNwLink)) return 4;
  }
  return nt ? 4 : 3;
}

int IsIpxDeviceNamed(const char* address, const char* name) {
  if (!address || !name) return 0;
  // An installed probe replaces the SNMP query entirely.
  if (IpxNameProbe probe = Probe()) return probe(address, name);
  // Declared before the session so that it is destroyed after it, keeping the socket layer up for
  // the session's whole life.
  SocketLayer sockets;
  int status = SNMP_CLASS_SESSION_FAIL;
  Snmp session(status, 0, false);
  CTarget target{GenAddress(address)};
  if (!target.valid() || status != SNMP_CLASS_SUCCESS) return 0;
  Pdu pdu;
  pdu += Vb(Oid((std::string(kPrivateMib) + ".1.2.3.1.2.1").c_str()));
  // A device that does not answer yields 0, the same as one with another name.
  if (session.get(pdu, target) != SNMP_CLASS_SUCCESS) return 0;
  Vb vb;
  pdu.get_vb(vb, 0);
  return SameName(vb.get_printable_value(), name) ? 1 : 0;
}

int FindIpxDeviceByName(const char* server, char* output) {
  if (!server) return 0;
  SocketLayer sockets;
  // Provider kind 4 is asked with a wildcard instance; the other kinds get a null one.
  const char* instance = GetIpxNameProviderKind() == 4 ? "*" : nullptr;
  const IpxNameService service = Service();
  const std::vector<SapAnswer> answers = service.lookup ? service.lookup(instance) : std::vector<SapAnswer>{};
  for (const SapAnswer& answer : answers) {
    if (!answer.has_address) continue;
    std::string text = SapAddressText(answer);
    // The address is checked in its colon form, before position 8, just after the network digits,
    // is changed to a hyphen.
    if (!GenAddress(text.c_str()).valid()) continue;
    // The printable IPX form: the network, a hyphen, the node.
    text[8] = '-';
    // Each candidate may cost a network query, so the search stops at the first device whose name
    // matches.
    if (IsIpxDeviceNamed(text.c_str(), server) != 1) continue;
    // 22 bytes hold the 21 characters of the address and the terminator.
    if (output) CopyText(output, 22, text);
    return 1;
  }
  return 0;
}

int PnpFaxLocalDiscovery(const char* printer, HANDLE handle) {
  char path[261] = {};
  auto info = GetPrinterInfo2(printer, handle);
  if (!info) return 0;
  // Only a driver file named exactly so is loaded: a file whose name merely contains the text
  // is never taken for the discovery library.
  const int found = IsWindows9x() ? LocateDriverFile9xNamed(info->driver_name.c_str(), kFaxDiscoveryLibrary, path)
                                  : LocateDriverFileNamed(handle, kFaxDiscoveryLibrary, path, kAddressSize);
  if (!found || !path[0]) return 0;
  const std::u16string wide = plat::FromAnsi(path);
  HMODULE library = LoadLibraryW(wide.c_str());
  if (!library) return 0;
  OutputDebugStringA("Load library is pass\n");
  using Discovery = int (*)(int, const char*);
  auto run = reinterpret_cast<Discovery>(GetProcAddress(library, kFaxDiscoveryExport));
  if (!run) {
    FreeLibrary(library);
    return 0;
  }
  // The function lives in the loaded library, so the library is released after the call has
  // returned. Any nonzero result is reported as 1.
  const int ran = run(kFaxDiscoveryCaller, info->port_name.c_str());
  FreeLibrary(library);
  return ran != 0 ? 1 : 0;
}

// Returns 0 for a null output and 1 otherwise, so an address that was not found shows as the
// all-zero default text and not in the result.
int GetIPAddressForAddrBk(const char* printer, char* output) {
  if (!output) return 0;
  static constexpr const char* kDefault = "000.000.000.000";
  std::memcpy(output, kDefault, 15);
  if (!printer) return 1;
  char server[kAddressSize] = {};
  const int kind = FindPrinterServer(printer, server, sizeof server, nullptr);
  // At most 15 characters; the caller's 16th byte ends the text.
  auto put = [&](const char* text) {
    // Clearing first keeps the tail of the longer default from showing behind a short address such
    // as 10.0.0.5.
    std::memset(output, 0, 15);
    std::memcpy(output, text, strnlen(text, 15));
  };
  if (kind == 0) return 1;
  // For kind 2 the server text is used as the address, without a lookup.
  if (kind == 2) {
    put(server[0] ? server : kDefault);
    return 1;
  }
  char numeric[kAddressSize] = {};
  ProbeHostName(server, numeric);
  // If the probe left the text empty, this clears the output, and the empty first byte sends the
  // search on to IPX and then to the stored address.
  put(numeric);
  if (output[0]) return 1;
  char found[kAddressSize] = {};
  if (!FindIpxDeviceByName(server, found)) ReadMachineDiscoveredAddress(printer, found, sizeof found);
  put(found[0] ? found : kDefault);
  return 1;
}

}  // namespace mfpq
