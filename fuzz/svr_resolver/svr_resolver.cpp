// Any texts as the automation server's command line, and as a printer's port and print-server
// names with any attribute bits and family: the switch finder answers, the resolver gives 0, 10
// or 50 and its address stays a terminated text inside its buffer. The device probe and host
// lookups are answered here, so nothing goes to the network.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_root.h"
#include "mfpquery/address.h"
#include "mfpquery/resolver.h"
#include "mfpquerysvr/resolver.h"
#include "mfpquerysvr/switches.h"
#include "plat/codepage.h"
#include "win/winreg.h"

namespace {

void SetText(HKEY root, const char* path, const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
}

void Prepare() {
  static const bool done = [] {
    fuzzroot::Profile("svr-resolver-fuzz");
    mfpsvr::SetDeviceProbe([](const char* host) { return static_cast<int>(std::strlen(host) % 3) - 1 + 3; });
    mfpq::SetHostResolver([](const std::string& host) {
      return host.empty() ? std::vector<std::string>{} : std::vector<std::string>{"10.0.0." + std::to_string(host.size())};
    });
    const std::string ports = std::string(mfpq::kTcpPortsKey) + "\\";
    SetText(HKEY_LOCAL_MACHINE, (ports + "IP_a").c_str(), "IPAddress", "10.1.1.1");
    SetText(HKEY_LOCAL_MACHINE, (ports + "IP_b").c_str(), "HostName", "printer");
    SetText(HKEY_LOCAL_MACHINE, (ports + "IP_c").c_str(), "IP_Address", "host-name");
    SetText(HKEY_CURRENT_USER, mfpsvr::kDiscoveryKey, "IP_d", "10.2.2.2");
    SetText(HKEY_CURRENT_USER, mfpsvr::kOlderDiscoveryKey, "ipp://e", std::string(259, 'x').c_str());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The command line as UTF-16 units and as widened bytes.
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  (void)mfpsvr::FindSwitch(units);
  (void)mfpsvr::FindSwitch(std::u16string(bytes.begin(), bytes.end()));
  if (size < 2) return 0;
  // Attribute bits and family from the first two bytes; port and server split at the first
  // zero byte, each at most what the server's buffers take.
  const DWORD attributes = data[0];
  const int family = data[1] % 5;
  const std::string rest = bytes.substr(2);
  const std::size_t cut = rest.find('\0');
  std::string port = rest.substr(0, cut), server = cut == std::string::npos ? "" : rest.substr(cut + 1);
  port.resize(std::min<std::size_t>(port.size(), mfpq::kAddressSize - 1));
  server.resize(std::min<std::size_t>(server.size(), mfpq::kAddressSize - 1));
  char address[mfpq::kAddressSize];
  std::memset(address, 0, sizeof address);
  const int r = mfpsvr::ResolveServerAddress(port.c_str(), server.c_str(), address, family, attributes);
  if (r != 0 && r != 10 && r != 50) std::abort();
  if (strnlen(address, sizeof address) >= sizeof address) std::abort();
  return 0;
}
