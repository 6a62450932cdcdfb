// The watermark transparency encoding and the colour table.
#include <algorithm>

#include "prndriver/watermark.h"

// Rounds the percentage to a level from 0 to 255 and repeats it in all three channels: 50 gives
// 128, or 0x808080, which WatermarkPercentOfGrey turns back into 50.
COLORREF WatermarkGreyOfPercent(int percent) {
  const uint32_t g = static_cast<uint32_t>((percent * 255 + 50) / 100) & 0xFF;
  return g + g * 256 + g * 65536;
}

// Reads the low byte only, so a colour that is not grey is judged by its red.
int WatermarkPercentOfGrey(COLORREF grey) { return static_cast<int>(((grey & 0xFF) * 100 + 128) / 255); }

WatermarkColorTable::WatermarkColorTable()
    : entries_{{{0x808080, 4389},
                {0x000000, 4315},
                {0x0000FF, 4323},
                {0x1891FF, 4324},
                {0x00FFFF, 4325},
                {0x82C800, 4326},
                {0xFFBE00, 4327},
                {0xFF0000, 4328},
                {0xFF00AF, 4334},
                {0xFF00FF, 4335},
                {0xFFFFFF, 4314}}} {}

// An empty result keeps an unknown name apart from black, whose value is 0.
std::optional<COLORREF> WatermarkColorTable::ColorOfName(int name_id) const {
  for (const Entry& e : entries_)
    if (static_cast<int>(e.name_id) == name_id) return e.color;
  return std::nullopt;
}

int WatermarkColorTable::IndexOfColor(COLORREF color) const {
  for (std::size_t i = 0; i < kFixed; ++i)
    if (entries_[i].color == color) return static_cast<int>(i);
  return -1;
}
