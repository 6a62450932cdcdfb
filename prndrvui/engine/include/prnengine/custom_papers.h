// The printer's twenty custom paper sizes as the model's paper table takes them. The printer
// data value "CustomSizes" holds one 144-byte record per slot (little-endian: +0 width B and +4
// length A in hundredths of a millimetre, +8 a reserved word, +12 the unit, 1 millimetres or 0
// inches, +16 the name as 64 UTF-16 units ending in NUL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CMediator;

inline constexpr std::size_t kCustomSlots = 20;
inline constexpr std::size_t kCustomEntryBytes = 144;
inline constexpr std::size_t kCustomNameUnits = 64;
// The paper id of the table's custom papers (the device mode's user-defined size).
inline constexpr std::int32_t kCustomPaperId = 256;

struct CustomPaperSlot {
  std::int32_t width = 0, length = 0;  // hundredths of a millimetre
  std::int32_t unit = 1;               // 1 millimetres, 0 inches
  std::u16string name;                 // at most 63 characters
};

// The whole records of a value of `size` bytes, at most 20; names end at their first NUL and
// are cut to 63 characters. Nothing is read past `size`.
std::vector<CustomPaperSlot> DecodeCustomSizes(const std::uint8_t* data, std::size_t size);

// Hands the slots in order to the custom papers of the mediator's paper table "600,600" (its
// entries of paper id 256, in table order): the name; the length and the width as the entry's
// first and second dimension in tenths of a millimetre and in 600-dpi dots; margins of 118
// dots. Slots past the custom papers, and custom papers past the slots, are left as they are.
// The pages call it without the engine's model headers, which their class library's cannot
// stand beside.
void HandCustomSizesToPapers(CMediator* mediator, std::span<const CustomPaperSlot> slots);
