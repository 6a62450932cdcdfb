// Cutting code-page texts to a byte field without splitting a character.
#include <optional>
#include <string>

#include "plat/codepage.h"

namespace plat {

std::string CutAtCharacter(UINT cp, std::string bytes, std::size_t max_bytes) {
  if (bytes.size() <= max_bytes) return bytes;
  // Resolved once: CP_ACP and CP_OEMCP read the machine's settings.
  const UINT real = ResolveCodePage(cp).value_or(cp);
  std::size_t n = 0;
  while (n < bytes.size()) {
    const std::size_t width = IsLeadByteOf(real, static_cast<unsigned char>(bytes[n])) ? 2 : 1;
    if (n + width > max_bytes) break;
    n += width;
  }
  bytes.resize(n);
  return bytes;
}

}  // namespace plat
