// The engine's settings and its SNMP log.
#pragma once

#include <cstdint>
#include <string_view>

namespace absnmp {

struct Settings {
  std::uint32_t timeout_cs;
  std::uint32_t retry;
  std::uint32_t retry_interval_ms;
};

// "TimeOut", "Retry", "RetryInterval"; a missing value is written with its default, a
// missing key is created with the three defaults; without a key the defaults are used.
Settings ReadSettings();
// Logging is on when the key or "EnableLog" is missing, or "EnableLog" is 1.
bool LogEnabled();
// "HV3310" and "KelvaDorn"; false when the key cannot be opened for writing or "HV3310"
// cannot be written.
bool WriteModelValues(std::uint32_t hv3310, std::uint32_t kelva_dorn);

// Appends one line to the SNMP log: "D-M-Y \tH:M:S \t<operation> \t<oid> \tError Code:<status> "
// and CR LF. The file is opened for each line; once it cannot be opened, logging stops for
// as long as the library stays loaded.
void LogLine(std::string_view operation, std::string_view oid, int status);
void ResetLog();

}  // namespace absnmp
