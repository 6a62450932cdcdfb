// Any bytes as an EUDC font file: the directory, the header plan, the character map and every
// glyph's outline and components are read without leaving the data.
#include <cstdint>
#include <cstdlib>

#include "truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fontdl::Span font(data, size);
  fontdl::Directory dir;
  if (!fontdl::ReadDirectory(font, &dir)) return 0;
  const fontdl::HeaderPlan plan = fontdl::PlanHeader(dir, size);
  for (std::size_t i = 0; i < plan.kept.size(); ++i)
    if (fontdl::TableData(font, plan.kept[i]).size() != plan.kept[i].length) std::abort();
  uint16_t count = 0;
  if (!fontdl::GlyphCount(font, dir, &count)) return 0;
  std::vector<uint16_t> map;
  if (fontdl::BuildCharMap(font, dir, count, &map) && map.size() != fontdl::kMapCodes) std::abort();
  for (uint32_t g = 0; g < count && g < 4096; ++g) {
    const fontdl::Span outline = fontdl::GlyphOutline(font, dir, g);
    if (!outline.empty() && (outline.data() < data || outline.data() + outline.size() > data + size ||
                             outline.size() > fontdl::kMaxOutline))
      std::abort();
    for (uint16_t c : fontdl::Components(outline)) fontdl::GlyphOutline(font, dir, c);
  }
  return 0;
}
