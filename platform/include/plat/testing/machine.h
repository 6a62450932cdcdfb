// Machine settings of the system root, kept in "<root>/machine.ini" as "Key=Value" lines, so
// that every process of the machine sees the same ones and each test can set its own.
//
// Known keys (defaults in brackets): ComputerName [MFPHOST], ACP [1252], OEMCP [437],
// LCID [1033], TimeZoneBias (minutes west of UTC) [0], Administrators (names separated by ';')
// [Administrator], UserDomain [WORKGROUP], UserDnsDomain [].
// ACP and OEMCP, when not set, are the code pages of the LCID's locale (1252 and 437 for 1033).
// Also: TimeZoneName [Coordinated Universal Time], OSVersion ("major.minor.build")
// [10.0.19045], OSPlatformId (2 NT, 1 the 9x family) [2].
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Writes the setting into the root's machine.ini (atomically replaced).
void SetMachineSetting(std::string_view key, std::u16string_view value);

// The machine starting again, as after a restart: every volatile registry key
// (REG_OPTION_VOLATILE) goes with all the keys below it, and "<root>/run/" (named objects,
// window directory, registered messages, share records) starts empty. Call it with no process
// of the root running and no window or named object of this one open. False when a part could
// not be cleared.
bool RestartMachine();

}  // namespace plat
