// Layer calls around the registry: its database, and per-user permissions on keys.
//
// The registry lives in "<root>/registry.db" (SQLite, WAL mode). Every registry call is one
// transaction, so processes and threads see each other's changes at once. A damaged database
// makes calls fail with ERROR_REGISTRY_CORRUPT, one that cannot be opened or written with
// ERROR_REGISTRY_IO_FAILED.
#pragma once

#include <filesystem>
#include <string_view>

#include "win/winreg.h"

namespace plat {

// What a user may do with a key and, unless a subkey says otherwise, the keys below it.
enum class RegistryAccess {
  Default,    // remove the key's own setting: the parent's (or the built-in rule) applies
  None,       // every open is refused
  ReadOnly,   // KEY_READ only
  ReadWrite,  // KEY_ALL_ACCESS
};

// Sets `user`'s permission on the existing key `subkey` of `root` (any HKEY, predefined roots
// included). Applies to handles opened afterwards. Not itself access-checked: this is the
// machine owner's (and the tests') means of setting up the machine.
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG SetRegistryKeyAccess(HKEY root, std::u16string_view subkey, std::u16string_view user, RegistryAccess access);

// Path of the database of the current system root.
std::filesystem::path RegistryDatabasePath();

// Closes this process's connection; the next call opens the database again. Handles opened
// before stay valid.
void CloseRegistryDatabase();

}  // namespace plat
