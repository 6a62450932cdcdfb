// The viewer's DWORD settings under the current user's address-book settings key, with their
// defaults: the SNMP time-out, the book sizes from which the device book goes over FTP, the
// small-book family flag and the log switch.
#pragma once

#include <cstdint>
#include <string>

namespace abviewer {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";

// Reads `name`; a missing value is written as `fallback`. With `remember` 1 the value found (or
// the default) is left in `*last`.
void EnsureDwordSetting(const char* name, std::int32_t fallback, std::int32_t remember, std::int32_t* last);
// "KelvaDorn": with `reset` not 0 written as 0; else read (a missing value is written as 0).
// 1 only for a stored 1; 0 when the key cannot be opened.
std::int32_t LoadKelvaDornFlag(std::int32_t reset);
// "TimeOut" = 1000 for `slow` 1, else 300.
void WriteTimeOut(std::int32_t slow);
// "TimeOut" in hundredths of a second; a missing key or value is written as 300.
std::int32_t ReadTimeOut();
// "DataSourceValue" (default 2) or "DestinationSelection" (default 1): read into `*value` (a
// missing value is written as its default) or, with `write` 1, written from it. Without the
// key the value read is 0 and nothing is created.
void LoadOrSaveSetting(const char* name, std::int32_t write, std::int32_t* value);
// Failed device reads are logged unless "EnableLog" exists and is not 1.
bool SnmpLogEnabled();

// The Windows system directory; empty when it cannot be had.
std::u16string SystemFolder();
// The first file of the system directory matching `pattern` (the help file's name or
// pattern), by its full path; empty when there is none.
std::u16string FindSystemFile(const std::string& pattern);
// "UseConfigFile"; a missing value is 0 (and written so with `create`).
std::int32_t UseConfigFile(bool create = false);
// The name settings: from the settings file "abviewerset.xml" of the system directory when
// "UseConfigFile" is 1, else both by code page 932. `failure` is the text to show (335, 486
// or 102) when the settings file is on but cannot be read; then the other fields mean nothing.
struct NameSettings {
  bool furigana = false;
  bool last_name_first = false;
  unsigned failure = 0;
};
NameSettings ReadNameSettings(bool create = false);

}  // namespace abviewer
