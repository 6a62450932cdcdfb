// Shared between the loader, the resource calls and the version calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/resources.h"
#include "win/windef.h"

namespace plat::detail {

// The resources of a loaded module (null: the program), valid while it stays loaded; null
// with `*error` (ERROR_INVALID_HANDLE, ERROR_RESOURCE_DATA_NOT_FOUND) when there are none.
const std::vector<ResourceEntry>* ModuleResourceEntries(HMODULE module, DWORD* error);

// The registered resources of the shared object whose link map is `link_map`.
const std::vector<ResourceEntry>* RegisteredResources(const void* link_map);

// Finds a library file as LoadLibraryW would (full path, or the search order); nullopt
// with `*error` when absent or a built-in module.
std::optional<std::filesystem::path> FindLibraryFile(std::u16string_view name, DWORD* error);

}  // namespace plat::detail
