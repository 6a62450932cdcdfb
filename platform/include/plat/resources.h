// The resources of a module, as the resource compiler (tools/rc) lays them out.
//
// A compiled script is one blob, placed in the shared object's section "mfp_rsrc" and
// registered with the loader by a static object of the generated source when the object
// is loaded (so FindResourceW finds it through the module handle), and readable from the
// file alone (version information, data-file loads) without running the library's code.
//
// Blob layout (little-endian):
//   char magic[8] "MFPRSRC1"; u32 count; u32 reserved;
//   count entries of 20 bytes: u32 type, u32 name, u16 language, u16 flags, u32 offset, u32 size
//     flags bit 0: `type` is the offset of a name, else an integer id; bit 1: the same for `name`
//     a name: u16 length, then that many UTF-16 units (upper case), at an even offset
//   resource data at 8-aligned offsets from the blob's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "win/windef.h"

namespace plat {

inline constexpr char kResourceMagic[8] = {'M', 'F', 'P', 'R', 'S', 'R', 'C', '1'};
inline constexpr const char* kResourceSection = "mfp_rsrc";

// A resource type or name: an integer id or an upper-case name.
using ResourceKey = std::variant<WORD, std::u16string>;

struct ResourceEntry {
  ResourceKey type;
  ResourceKey name;
  WORD language = 0;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// Parses a blob; nullopt when it is damaged (every offset and size is checked). The entries
// point into `blob`.
std::optional<std::vector<ResourceEntry>> ParseResourceBlob(std::span<const BYTE> blob);

// The blob in the "mfp_rsrc" section of an ELF file; nullopt with `*error`
// (ERROR_BAD_EXE_FORMAT for a file that is not ELF, ERROR_RESOURCE_DATA_NOT_FOUND when it
// has no section, ERROR_FILE_NOT_FOUND...).
std::optional<std::vector<BYTE>> ReadResourceSection(const std::filesystem::path& host_file, DWORD* error);

// Called by the generated source: registers the blob of the shared object that holds it
// (found from the blob's address) and removes it again at unload.
void RegisterResourceBlob(const void* blob, std::size_t size);
void UnregisterResourceBlob(const void* blob);
struct ResourceRegistrar {
  ResourceRegistrar(const void* blob, std::size_t size) : blob_(blob) { RegisterResourceBlob(blob, size); }
  ~ResourceRegistrar() { UnregisterResourceBlob(blob_); }
  ResourceRegistrar(const ResourceRegistrar&) = delete;
  ResourceRegistrar& operator=(const ResourceRegistrar&) = delete;

 private:
  const void* blob_;
};

// A key from a resource-call argument: an integer resource, "#123", or a name (upper-cased).
ResourceKey KeyFromArgument(LPCWSTR arg);

// A resource of a module (null: the program), any language, preferring `language` when
// non-zero, then its primary language, then neutral, then US English, then the first.
// Valid while the module is loaded.
std::optional<std::span<const BYTE>> FindModuleResource(HMODULE module, const ResourceKey& type,
                                                        const ResourceKey& name, WORD language = 0);

// The string `id` of a module's string table; nullopt when absent.
std::optional<std::u16string_view> FindModuleString(HMODULE module, UINT id);

}  // namespace plat
