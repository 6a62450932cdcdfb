// The "CustomSizes" reader: any bytes in (from the first byte on, so records of every length
// and alignment), twenty slots out with names of at most 63 characters; written back, the
// value holds twenty whole records and reads back to the same slots.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "prnpages/custom_sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::u16string, kCustomSlots> names;
  for (std::size_t i = 0; i < kCustomSlots; ++i) names[i] = u"Custom Paper " + std::u16string(1, u'A' + i);
  // A copy of exactly `size` bytes, so a read past the value is caught by the sanitizer.
  std::vector<std::uint8_t> value(data, data + size);
  const auto slots = ReadCustomSizes(value.data(), value.size(), names);
  for (const CustomPaperSlot& s : slots)
    if (s.name.size() > kCustomNameUnits - 1) std::abort();
  WriteCustomSizes(value, slots);
  if (value.size() < kCustomSlots * kCustomEntryBytes) std::abort();
  const auto again = ReadCustomSizes(value.data(), value.size(), names);
  for (std::size_t i = 0; i < kCustomSlots; ++i)
    if (again[i].width != slots[i].width || again[i].length != slots[i].length || again[i].unit != slots[i].unit)
      std::abort();
  return 0;
}
