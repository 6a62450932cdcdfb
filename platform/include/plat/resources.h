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

// --- Menus, accelerator tables and tool bars -----------------------------------------------
// Each reader checks every length against the data and refuses (nullopt) a damaged resource.

// One item of a MENU resource (MENUHEADER version 0, then the items; MF_END closes a level).
// `flags` are the resource's MF_* bits without MF_END; a pop-up (MF_POPUP) has `items`.
// The extended layout (version 1, MENUEX) gives each item an MFT_* type, an MFS_* state and
// a 32-bit id, and each pop-up a help id: those items have `extended` set, the type, state
// and ids in the fields below, and `flags` MF_POPUP for a pop-up only.
struct MenuTemplateItem {
  WORD flags = 0;
  WORD id = 0;
  std::u16string text;
  std::vector<MenuTemplateItem> items;
  bool extended = false;
  DWORD type = 0, state = 0, ex_id = 0, help_id = 0;
};
inline constexpr std::size_t kMaxMenuDepth = 16;
inline constexpr std::size_t kMaxMenuItems = 4096;
std::optional<std::vector<MenuTemplateItem>> ParseMenuTemplate(std::span<const BYTE> data);

// One entry of an ACCELERATORS resource (8 bytes each: flags, key, command, padding; the last
// has 0x80 in its flags, which is not kept here).
struct AcceleratorEntry {
  BYTE virt = 0;  // FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT
  WORD key = 0;
  WORD cmd = 0;
};
std::optional<std::vector<AcceleratorEntry>> ParseAcceleratorTable(std::span<const BYTE> data);

// A TOOLBAR resource (RT_TOOLBAR): version 1, button width and height, then the command of
// each place (0 for a separator).
struct ToolbarTemplate {
  WORD width = 0;
  WORD height = 0;
  std::vector<WORD> commands;
};
std::optional<ToolbarTemplate> ParseToolbarTemplate(std::span<const BYTE> data);

}  // namespace plat
