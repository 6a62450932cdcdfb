// What the fetch paths read of the device and of the registry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "abmanager/frame.h"

namespace abmanager {

inline constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";
inline constexpr const char16_t* kClientBookKey = u"SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";

// A REG_SZ value of at most 256 bytes under HKEY_CURRENT_USER as ANSI; nullopt when the key
// or the value cannot be read.
std::optional<std::string> ReadText(const char16_t* key, const std::u16string& value);
// A REG_DWORD value; nullopt when missing.
std::optional<std::uint32_t> ReadDword(const char16_t* key, const char16_t* value);

// The device entry n of the discovery's list, and the settings written before a fetch.
struct DeviceEntry {
  std::string address, name;
};
enum class EntryStatus { kOk, kNoKey, kMissingValue };
EntryStatus ReadDeviceEntry(std::int32_t index, DeviceEntry* entry);
// Writes "Last Retrieved" and "Last RetName" into the existing settings key; shows text 342
// (a warning when the key cannot be opened, an error box otherwise) and gives false.
bool WriteLastRetrieved(Language& language, const DeviceEntry& entry);
// The start of both device fetches: index -1 or no client key gives text 211 (warning), a
// missing value text 342; then "Last Retrieved" and "Last RetName" are written. False after
// the message.
bool StartDeviceFetch(Language& language, std::int32_t index, DeviceEntry* entry);
// Writes one REG_SZ of the settings key with the text's length, no terminator.
bool WriteSettingText(const char16_t* value, const std::string& text);

// SNMP v1 GETs to the device, community "public", the "TimeOut" setting as the time-out.
class DeviceQuery {
 public:
  enum class Start { kOk, kNoSocket, kNoAddress };
  DeviceQuery();
  ~DeviceQuery();
  DeviceQuery(const DeviceQuery&) = delete;
  DeviceQuery& operator=(const DeviceQuery&) = delete;

  Start Open(const std::string& address);
  // False when the request fails.
  bool GetInteger(const char* oid, std::int32_t* value);
  // The value's bytes up to its first NUL, cut to `max` bytes.
  bool GetText(const char* oid, std::size_t max, std::string* value);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "TimeOut" from the settings key in hundredths of a second: 300 when the key or the value is
// missing, which is then written.
std::uint32_t ReadTimeoutSetting();

}  // namespace abmanager
