// The watermark record's texts.
#include "prndriver/watermark_record.h"

#include <algorithm>
#include <utility>

// Reads and writes fixed-width UTF-16 fields inside the record's bytes; a read stops at the first
// zero or at the field's end.
std::u16string WatermarkData::Text(std::size_t offset, std::size_t chars) const {
  std::u16string text;
  for (std::size_t i = 0; i < chars; ++i) {
    const auto c = Get<char16_t>(offset + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void WatermarkData::SetText(std::size_t offset, std::size_t chars, std::u16string_view text,
                            std::size_t max_chars) const {
  std::memset(b_ + offset, 0, chars * 2);
  // With chars 32 at most 31 units are copied, so the zero fill above leaves a terminator.
  const std::size_t n = std::min({text.size(), max_chars, chars - 1});
  std::memcpy(b_ + offset, text.data(), n * 2);
}

void WatermarkData::TerminateTexts() const {
  // Only each field's last unit is zeroed, so shorter texts stay intact.
  for (auto [offset, chars] : {std::pair{kCaption, kCaptionChars}, std::pair{kFace, kFaceChars},
                               std::pair{kFile, kPathChars}, std::pair{kColorFile, kPathChars}})
    Set<char16_t>(offset + 2 * (chars - 1), 0);
}
