// The layer's link file: what a shell link keeps, and its file layout.
//
//   offset  size  field
//   0       4     "MFPL"
//   4       2     version, 1
//   6       2     number of texts that follow (at most 6)
//   8       4     show command (SW_*)
//   12      2     hot key
//   14      2     0
//   16      4     icon index (signed)
//   20            the texts in increasing order of kind, each: kind (2 bytes, 1..6), length in
//                 characters (2 bytes), that many UTF-16LE characters (no NUL among them)
//
// Kinds: 1 target, 2 arguments, 3 working folder, 4 description, 5 icon file, 6 relative
// path. Paths (1, 3, 5, 6) hold fewer than MAX_PATH characters, arguments and descriptions
// fewer than INFOTIPSIZE. The file ends right after the last text. All numbers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plat::shell {

struct LinkData {
  std::u16string target, arguments, working_folder, description, icon_file, relative_path;
  std::uint32_t show_command = 1;  // SW_SHOWNORMAL
  std::uint16_t hot_key = 0;
  std::int32_t icon_index = 0;
};

enum class LinkText : std::uint16_t {
  Target = 1,
  Arguments,
  WorkingFolder,
  Description,
  IconFile,
  RelativePath,
};
// The most characters a text of the kind may hold.
std::size_t LinkTextLimit(LinkText kind);

// The link file's bytes (every text within its limit, as the setters keep them).
std::string WriteLinkFile(const LinkData& link);
// Reads a link file; nullopt for anything that does not read whole.
std::optional<LinkData> ReadLinkFile(const std::uint8_t* data, std::size_t size);

}  // namespace plat::shell
