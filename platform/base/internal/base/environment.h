// The process's Windows environment block: "NAME=value" pairs with names compared without
// regard to case, kept apart from the host process's own environment. It is seeded on first
// use from the machine settings and the process user (and seeded again when the system root
// changes):
//   COMPUTERNAME, USERNAME, USERDOMAIN, USERDNSDOMAIN (only when the machine has one),
//   USERPROFILE, APPDATA, LOCALAPPDATA, TEMP, TMP, HOMEDRIVE, HOMEPATH, SystemDrive,
//   SystemRoot, windir, ProgramData, ALLUSERSPROFILE, OS, PATH ("C:\Windows\System32;C:\Windows").
// The SYSTEM account's profile is "C:\Windows\system32\config\systemprofile" and its
// temporary folder "C:\Windows\TEMP".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

std::optional<std::u16string> EnvironmentValue(std::u16string_view name);
// Sets (or, with nullopt, removes) a variable. False for an empty name or one holding '='
// after its first character.
bool SetEnvironmentValue(std::u16string_view name, std::optional<std::u16string_view> value);
// Replaces every "%NAME%" of a defined variable by its value; others stay as they are.
std::u16string ExpandEnvironment(std::u16string_view text);
// Every variable in the order of the block (sorted without regard to case, as the platform
// keeps it), for starting processes.
std::vector<std::pair<std::u16string, std::u16string>> EnvironmentSnapshot();
// Forget changes and seed again from the machine and the user (tests).
void ResetEnvironment();

// A user's temporary folder as the environment names it (no trailing "\"); the profile is
// plat::ProfileDirectoryOf.
std::u16string TempFolderOf(std::u16string_view user);

}  // namespace plat
