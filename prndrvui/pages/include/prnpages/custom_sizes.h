// The printer's twenty custom paper sizes: the dialog's slots of the printer data value
// "CustomSizes" (its records as prnengine/custom_papers.h gives them; the reserved word of a
// record is kept as read), and the number rules of the dialog's two size fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prnengine/custom_papers.h"

struct UIContext;

// The limits in hundredths of a millimetre of a unit (1 millimetres, 0 inches).
struct SizeLimits {
  std::int32_t width_min, width_max, length_min, length_max;
};
SizeLimits LimitsOf(int unit);

// The slots of a "CustomSizes" value of `size` bytes: as many records as it holds whole (at
// most 20); the slots past them keep the default sizes and take `default_names[i]`. Names are
// cut to 63 characters and end at their first NUL; nothing is read past `size`.
std::array<CustomPaperSlot, kCustomSlots> ReadCustomSizes(
    const std::uint8_t* data, std::size_t size, const std::array<std::u16string, kCustomSlots>& default_names);
// The slots written into `value` as its first 20 records (grown to 20 records first); the
// reserved word of a record that existed stays as it was.
void WriteCustomSizes(std::vector<std::uint8_t>& value, const std::array<CustomPaperSlot, kCustomSlots>& slots);

// A size as the list and the edits show it: millimetres with one decimal ("%d%s%d", tenths
// rounded), inches with two ("%d%s%02d", thousandths rounded, then divided by 10).
std::u16string FormatSize(std::int32_t hundredths, int unit, const UIContext* context);
// The text's value in thousandths of the unit it is written in: the whole number, then after
// the separator's first character the digits weighted 100, 10, 1 (1000, 100, 10, 1 for a
// two-character separator); a stray character in the fraction zeroes what was gathered, one
// after the whole number makes the result 0, as does a negative number. A whole part beyond
// the 32-bit range also gives 0.
std::int32_t ParseThousandths(std::u16string_view text, const UIContext* context);
// A value of the unit written with its decimals cut (one for millimetres, two for inches).
std::u16string FormatEditValue(double value, int unit, const UIContext* context);
// The rounded value with one (millimetres) or two (inches) decimals.
std::u16string FormatRounded(double value, int unit, const UIContext* context);

// The typing rule of a size edit: `text` is what the edit now holds, `last_good` what it held
// before; the text that stays (corrected or not) in `*out`. True when a correction was made.
bool ValidateSizeText(std::u16string_view text, std::u16string_view last_good, int unit, double maximum,
                      const UIContext* context, std::u16string* out);
// The field's text when it is left: raised to its minimum, written with FormatEditValue.
std::u16string LeaveSizeText(std::u16string_view text, int unit, double minimum, const UIContext* context);
// A step of the spin bar (`up` raises) from the field's text within [minimum, maximum].
std::u16string StepSizeText(std::u16string_view text, bool up, int unit, double minimum, double maximum,
                            const UIContext* context);
// The edits' bounds as numbers of the unit: width or length, minimum or maximum.
double FieldMinimum(bool width, int unit);
double FieldMaximum(bool width, int unit);
