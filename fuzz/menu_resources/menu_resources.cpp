// Menu, accelerator and tool-bar resources: any bytes in, a description or a clean refusal
// out. The first byte picks the reader; a menu that reads is walked whole.
#include <cstdint>
#include <span>

#include "plat/resources.h"

namespace {
std::size_t Walk(const std::vector<plat::MenuTemplateItem>& items, std::size_t depth) {
  if (!items.empty() && depth > plat::kMaxMenuDepth) __builtin_trap();
  std::size_t n = items.size();
  for (const auto& i : items) n += Walk(i.items, depth + 1) + i.text.size();
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const BYTE> body(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (auto m = plat::ParseMenuTemplate(body)) Walk(*m, 1);
      break;
    case 1:
      if (auto a = plat::ParseAcceleratorTable(body))
        if (a->size() * 8 > body.size()) __builtin_trap();
      break;
    default:
      if (auto t = plat::ParseToolbarTemplate(body))
        if (t->commands.size() * 2 + 8 > body.size()) __builtin_trap();
      break;
  }
  return 0;
}
