// The system root: one folder that holds the whole simulated machine (drive C:, the driver
// directory, the registry and spooler databases, named objects). Windows paths map into it.
//
//   <root>/drive_c/Windows/System32, drive_c/Windows/twain_32, drive_c/Users/<user>/...
//   <root>/spool/drivers/x64/3      driver files of installed printers
//   <root>/registry.db, spooler.db  SQLite databases shared by every process
//   <root>/run/                     named kernel objects, window directory, sockets
//   <root>/machine.ini              machine settings (computer name, code pages, locale, ...)
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "win/windef.h"

namespace plat {

// Environment variable that names the root. Unset: the demo default
// "$XDG_DATA_HOME/mfpsuite/root" (or "~/.local/share/mfpsuite/root").
inline constexpr const char* kRootEnv = "MFP_SYSTEM_ROOT";

// The root of this process, created with its layout on first use.
const std::filesystem::path& SystemRoot();
// Create the folder layout under the root, and the profile folders of `user` when given.
void EnsureLayout(const std::filesystem::path& root);
// The folders of a user's profile (ProfileDirectoryOf).
void EnsureUserProfile(std::u16string_view user);

// Windows folders of the machine (no trailing separator).
std::u16string WindowsDirectory();  // "C:\Windows"
std::u16string SystemDirectory();   // "C:\Windows\System32"
std::u16string TwainDirectory();    // "C:\Windows\twain_32"
std::u16string UsersDirectory();    // "C:\Users"
std::u16string DriverDirectory();   // "C:\Windows\System32\spool\drivers\x64\3"
// A user's profile: "C:\Users\<user>"; the system account's is
// "C:\Windows\system32\config\systemprofile".
std::u16string ProfileDirectoryOf(std::u16string_view user);

// How a Windows path is mapped.
enum class PathUse {
  Existing,  // the object must exist (open, delete, attributes)
  Create,    // the parent must exist; the last component may not
  Any,       // map as far as components exist, keep the rest as given
};

struct MappedPath {
  std::filesystem::path host;  // the host path inside the root
  bool exists = false;         // whether `host` exists now
  // The status of `host` when the mapping read it and it is no symbolic link (what a stat of it
  // gives at that moment), so that a caller after the attributes need not read them again.
  std::optional<struct stat> status;
};

// Maps "C:\x\y", "C:/x/y", "\x" (the current drive), relative names (against the process's
// current directory) and "\\?\C:\x". Existing components are found without regard to case;
// missing ones keep the case they are given in. On failure returns nullopt with a platform
// error in `*error`: ERROR_BAD_NETPATH for "\\server\share", ERROR_INVALID_NAME for bad
// characters, ERROR_FILENAME_EXCED_RANGE past MAX_PATH, ERROR_PATH_NOT_FOUND for a missing
// folder, ERROR_FILE_NOT_FOUND for a missing object with PathUse::Existing, ERROR_INVALID_DRIVE
// for a drive that does not exist. `allow_wildcards` admits '*' and '?' in the last component.
std::optional<MappedPath> MapPath(std::u16string_view windows_path, PathUse use, DWORD* error,
                                  bool allow_wildcards = false);

// Full Windows form of a path ("C:\Users\tester\x.txt"), "\" separators, "." and ".." resolved,
// without touching the disk. nullopt with `*error` set for network names and bad names.
std::optional<std::u16string> FullWindowsPath(std::u16string_view windows_path, DWORD* error);

// The Windows path of a host path inside the root; nullopt when it lies outside.
std::optional<std::u16string> WindowsPathOf(const std::filesystem::path& host);

// The process's current directory, a Windows path (default "C:\Windows\System32").
std::u16string CurrentDirectory();
bool SetCurrentDirectoryPath(std::u16string_view windows_path, DWORD* error);

}  // namespace plat
