// The document monitor's settings, which discovery shares: one table of identifiers, value
// names and defaults, and the readers and writers of those values under the current user's
// "XQ-DocMon" key.
#pragma once

#include <cstdint>
#include <string>

namespace disc {

struct DocMonSetting {
  int id;
  const char* name;
  std::int32_t fallback;  // the value a reader gets when nothing is stored
};

// The client key and the settings key below it, under HKEY_CURRENT_USER.
inline constexpr const char* kClientKey = "Software\\Korvath-vrel\\Korvath-vrel Client";
inline constexpr const char* kDocMonKey = "Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon";

// Identifiers of the rows discovery reads or writes.
enum DocMonId : int {
  kDoIpxDiscovery = 97,
  kDoIpDiscovery = 98,
  kDoIpDiscoveryUseSubnet = 101,
  kDoIpDiscoveryRangeFrom = 102,
  kDoIpDiscoveryRangeTo = 103,
  kDoIpDiscoveryIPV6RangeFrom = 104,
  kDoIpDiscoveryIPV6RangeTo = 105,
  kMajorNetwareClientRequiredNT = 111,
  kMinorNetwareClientRequiredNT = 112,
  kMajorNetwareClientRequired9X = 113,
  kMinorNetwareClientRequired9X = 114,
};

// The whole table, in identifier order (1 to 125; 99 and 100 have no row).
const DocMonSetting* DocMonSettings();
int DocMonSettingCount();
// The row of an identifier, or null.
const DocMonSetting* FindDocMonSetting(int id);

// The stored value (any stored type, read into 4 bytes), else the row's default; an
// identifier without a row reads 0.
std::int32_t ReadDocMonDword(int id);
// The stored text (at most 259 bytes) when `ranges_read`, else empty; missing is empty.
std::string ReadDocMonText(int id, bool ranges_read);
// Store into the existing key only (a missing key is not made; nothing is written).
void WriteDocMonDword(int id, std::int32_t value);
void WriteDocMonText(int id, const std::string& text);

}  // namespace disc
