// Link files: any bytes in, a link or a clean refusal out; a link that reads is written back
// to the very same bytes.
#include <cstdint>
#include <cstring>

#include "shell/linkfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto link = plat::shell::ReadLinkFile(data, size);
  if (!link) return 0;
  const std::string again = plat::shell::WriteLinkFile(*link);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  return 0;
}
