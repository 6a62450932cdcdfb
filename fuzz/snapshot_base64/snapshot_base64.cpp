// Any text through the snapshot decoder: it never reads past the text, gives at most three
// bytes per four characters, and what it gives encodes to a text that decodes to it again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "prnhandlers/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<BYTE> bytes = Base64Decode(text);
  if (bytes.size() > (size / 4) * 3 + 2) std::abort();
  const std::string encoded = Base64Encode(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  if (Base64Decode(encoded) != bytes) std::abort();
  return 0;
}
