// The "CustomSizes" records read for the paper table, and their hand-off to its custom papers.
#include "prnengine/custom_papers.h"

#include <algorithm>

#include "prnengine/mediator.h"
#include "prnengine/model.h"

namespace {

constexpr std::size_t kWidthAt = 0, kLengthAt = 4, kUnitAt = 12, kNameAt = 16;
// An inch is 254 tenths of a millimetre, and 600 / 254 is about 2.362.
constexpr double kDotsPerTenth = 2.3621;  // 600 dpi
constexpr std::int32_t kCustomMarginDots = 118;

// Reads little-endian: bytes 10 27 00 00 give 0x2710, or 10000. Shifting unsigned avoids signed
// overflow.
std::int32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::vector<CustomPaperSlot> DecodeCustomSizes(const std::uint8_t* data, std::size_t size) {
  // Null data gives no slots, a trailing partial record is dropped, and records beyond
  // kCustomSlots are ignored.
  std::vector<CustomPaperSlot> slots(data ? std::min(size / kCustomEntryBytes, kCustomSlots) : 0);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::uint8_t* r = data + i * kCustomEntryBytes;
    CustomPaperSlot& s = slots[i];
    s.width = Get32(r + kWidthAt);
    s.length = Get32(r + kLengthAt);
    s.unit = Get32(r + kUnitAt);
    // Stops at a zero unit or one short of the field's end, so an unterminated name stays inside
    // it.
    for (std::size_t k = 0; k + 1 < kCustomNameUnits; ++k) {
      const char16_t ch = static_cast<char16_t>(r[kNameAt + 2 * k] | (r[kNameAt + 2 * k + 1] << 8));
      if (!ch) break;
      s.name.push_back(ch);
    }
  }
  return slots;
}

// Pairs slots with custom papers by order, so the model must be loaded first. Surplus papers stay
// unchanged.
void HandCustomSizesToPapers(CMediator* mediator, std::span<const CustomPaperSlot> slots) {
  CPalDataLayer* model = mediator ? mediator->GetDataLayer() : nullptr;
  CPaperSizeHandler* table = model ? model->GetPaperSizeHandler(u"600,600") : nullptr;
  if (!table) return;
  std::size_t next = 0;
  for (auto& paper : table->papers) {
    if (next == slots.size()) break;
    if (!paper || paper->paper_id != kCustomPaperId) continue;
    const CustomPaperSlot& s = slots[next++];
    paper->name_text = s.name;
    // The axes cross: the slot's length becomes the paper's width. A length of 21000 gives 2100
    // tenths and 4960 dots, fractions cut.
    paper->width_tenth_mm = s.length / 10;
    paper->length_tenth_mm = s.width / 10;
    paper->width_dots = static_cast<std::int32_t>(paper->width_tenth_mm * kDotsPerTenth);
    paper->length_dots = static_cast<std::int32_t>(paper->length_tenth_mm * kDotsPerTenth);
    paper->left_margin_dots = paper->right_margin_dots = kCustomMarginDots;
    paper->top_margin_dots = paper->bottom_margin_dots = kCustomMarginDots;
  }
}
