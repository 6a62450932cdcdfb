// What the benches that run the browser share: values under the client's registry key for the
// current user, the stored device the browser starts on, the device's SNMP agent naming its box
// service's port, and a folder removed when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <mfpdevice/agent.h>
#include <win/winreg.h>

namespace bench {

// A value under "SOFTWARE\Korvath-vrel\Korvath-vrel Client\<key>" (the key made when missing).
inline void SetClientValue(const char* key, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY h = nullptr;
  const std::string path = std::string("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\") + key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != 0)
    return;
  RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(h);
}
inline void SetClientText(const char* key, const char* name, const std::string& text) {
  SetClientValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
inline void SetClientNumber(const char* key, const char* name, DWORD n) {
  SetClientValue(key, name, REG_DWORD, &n, sizeof n);
}

// The device at `address` ("Bench MFP") chosen and stored, the thumbnail view at size 1.
inline void SeedStoredDevice(const char* address) {
  SetClientText("Twain", "Last Selected IP", address);
  SetClientText("Twain", "Last Selected Name", "Bench MFP");
  SetClientText("LastSelected", "Selected Device Name", "Bench MFP");
  SetClientText("LastSelected", "Last Selected View", "Thumbnail");
  SetClientText("LastSelected", "Last Selected Device IP Address", address);
  SetClientNumber("LastSelected", "Shrink To Half", 1);
  SetClientNumber("LastSelected", "Thumbnail Size", 1);
}

// snmpd on `address` answering the box service's HTTP port, its files in `dir`.
inline std::unique_ptr<mfpdevice::Agent> BoxPortAgent(const char* address, int port, const std::filesystem::path& dir) {
  mfpdevice::Profile snmp;
  snmp.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.11.1.1.6.1.1", "integer", std::to_string(port));
  mfpdevice::AgentOptions options;
  options.listen = {std::string("udp:") + address + ":161"};
  options.dir = dir;
  return std::make_unique<mfpdevice::Agent>(snmp, options);
}

// Removes the folder on every path out of the scope that holds it.
struct RemoveAtEnd {
  std::filesystem::path path;
  ~RemoveAtEnd() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace bench
