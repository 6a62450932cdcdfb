// The "CustomSizes" records and the number rules of the custom paper size fields.
#include "prnpages/custom_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "prndriver/measure.h"
#include "prndriver/uicontext.h"

namespace {

// Byte offsets inside one record of kCustomEntryBytes. Bytes 8 to 11 belong to no field here, so
// WriteCustomSizes leaves whatever they hold.
constexpr std::size_t kWidthAt = 0, kLengthAt = 4, kUnitAt = 12, kNameAt = 16;
// The slot a deleted or missing record gets: 210 x 297 mm.
constexpr std::int32_t kDefaultLength = 21000, kDefaultWidth = 29700;

// Stores the value low byte first whatever the host's byte order, so 21000 (0x5208) becomes 08 52
// 00 00. The unsigned copy makes the shifts well defined for negative values.
void Put32(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Characters at which ParseThousandths accepts that the number is over; other stray characters
// count against the text.
bool IsEnd(char16_t ch) { return ch == 0 || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' '; }

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

}  // namespace

SizeLimits LimitsOf(int unit) {
  return unit == 1 ? SizeLimits{14800, 43180, 10000, 29700} : SizeLimits{14808, 43180, 10008, 29718};
}

// Limits in the unit the field shows: millimetres for unit 1, inches for any other value.
double FieldMinimum(bool width, int unit) { return width ? (unit == 1 ? 148.0 : 5.83) : (unit == 1 ? 100.0 : 3.94); }
double FieldMaximum(bool width, int unit) { return width ? (unit == 1 ? 431.8 : 17.0) : (unit == 1 ? 297.0 : 11.7); }

// Fills every slot: decoded records come first, in order, and the slots after them get the default
// size in millimetres with the name passed for that index. Records beyond kCustomSlots are
// ignored.
std::array<CustomPaperSlot, kCustomSlots> ReadCustomSizes(const std::uint8_t* data, std::size_t size,
                                                          const std::array<std::u16string, kCustomSlots>& names) {
  std::array<CustomPaperSlot, kCustomSlots> slots;
  const std::vector<CustomPaperSlot> records = DecodeCustomSizes(data, size);
  for (std::size_t i = 0; i < kCustomSlots; ++i) {
    CustomPaperSlot& s = slots[i];
    if (i < records.size()) {
      s = records[i];
      continue;
    }
    s.width = kDefaultWidth;
    s.length = kDefaultLength;
    s.unit = 1;
    // One character fewer than the field holds, which leaves room for the terminating NUL when the
    // slot is written.
    s.name = names[i].substr(0, kCustomNameUnits - 1);
  }
  return slots;
}

void WriteCustomSizes(std::vector<std::uint8_t>& value, const std::array<CustomPaperSlot, kCustomSlots>& slots) {
  // The value only grows. Bytes after the last slot in a longer value are kept.
  if (value.size() < kCustomSlots * kCustomEntryBytes) value.resize(kCustomSlots * kCustomEntryBytes, 0);
  for (std::size_t i = 0; i < kCustomSlots; ++i) {
    std::uint8_t* r = value.data() + i * kCustomEntryBytes;
    Put32(r + kWidthAt, slots[i].width);
    Put32(r + kLengthAt, slots[i].length);
    Put32(r + kUnitAt, slots[i].unit);
    // The whole name field is cleared first, so no tail of a longer old name survives. Since at
    // most kCustomNameUnits - 1 characters follow, the stored name always ends in a NUL.
    std::memset(r + kNameAt, 0, kCustomNameUnits * 2);
    const std::size_t n = std::min(slots[i].name.size(), kCustomNameUnits - 1);
    for (std::size_t k = 0; k < n; ++k) {
      r[kNameAt + 2 * k] = static_cast<std::uint8_t>(slots[i].name[k]);
      r[kNameAt + 2 * k + 1] = static_cast<std::uint8_t>(slots[i].name[k] >> 8);
    }
  }
}

std::u16string FormatSize(std::int32_t hundredths, int unit, const UIContext* c) {
  std::int16_t whole = 0, fraction = 0;
  SplitHundredthsMm(hundredths, unit == 1 ? 1 : 0, &whole, &fraction);
  char digits[32];
  // Millimetres print the fraction as it comes. Inches drop its last digit without rounding and
  // keep a leading zero, so 826 gives "82" and 50 gives "05".
  if (unit == 1) std::snprintf(digits, sizeof digits, "%d", static_cast<int>(fraction));
  else std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(fraction / 10));
  char head[32];
  std::snprintf(head, sizeof head, "%s%d", hundredths < 0 ? "-" : "", static_cast<int>(whole));
  return Ascii(head) + DecimalSeparatorText(c) + Ascii(digits);
}

// Reads a number as thousandths, so "210.5" gives 210500. Signs are accepted, but a negative
// number, a misplaced character or a value too large gives 0, which callers cannot tell from a
// typed zero.
std::int32_t ParseThousandths(std::u16string_view text, const UIContext* c) {
  const std::u16string sep = DecimalSeparatorText(c);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  std::int64_t whole = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    whole = whole * 10 + (text[i] - u'0');
    // Tested on each digit, so a long run of digits returns before the 64-bit total can overflow.
    if (whole > INT32_MAX / 1000) return 0;  // out of range
  }
  std::int64_t fraction = 0;
  if (i < text.size() && text[i] == sep[0]) {
    static constexpr int kOne[] = {100, 10, 1}, kTwo[] = {1000, 100, 10, 1};
    // The separator is recognised by its first character. With a two-character one the first
    // weight is used up by its second character: in "210::5" the second colon takes the 1000 place
    // and sets the fraction to 0, then 5 counts 100, giving 210500.
    const int* weights = sep.size() == 2 ? kTwo : kOne;
    const std::size_t count = sep.size() == 2 ? 4 : 3;
    ++i;
    for (std::size_t w = 0; w < count && i < text.size() && !IsEnd(text[i]); ++w, ++i) {
      if (text[i] >= u'0' && text[i] <= u'9') fraction += (text[i] - u'0') * weights[w];
      else fraction = 0;
    }
  } else if (i < text.size() && !IsEnd(text[i])) {
    return 0;
  }
  if (negative) return 0;
  const std::int64_t v = whole * 1000 + fraction;
  // The whole part alone passes up to 2147483, but with a fraction such as .999 the sum can still
  // exceed 32 bits.
  return v > INT32_MAX ? 0 : static_cast<std::int32_t>(v);
}

// Cuts the decimals instead of rounding them: 148.09 mm becomes "148.0". Printing three places
// first keeps a value such as 5.83, which binary cannot hold exactly, from being cut to "5.82".
std::u16string FormatEditValue(double value, int unit, const UIContext* c) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  const std::string s(text);
  const std::size_t point = s.find('.');
  const std::string whole = s.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : s.substr(point + 1, unit == 1 ? 1 : 2);
  return Ascii(whole.c_str()) + DecimalSeparatorText(c) + Ascii(fraction.c_str());
}

// Rounds to the places shown, unlike FormatEditValue: 148.09 mm becomes "148.1".
std::u16string FormatRounded(double value, int unit, const UIContext* c) {
  char text[64];
  std::snprintf(text, sizeof text, unit == 1 ? "%.1f" : "%.2f", value);
  std::u16string out = Ascii(text);
  const std::size_t point = out.find(u'.');
  if (point != std::u16string::npos) out.replace(point, 1, DecimalSeparatorText(c));
  return out;
}

// Checks a field's text while it is being typed. Characters other than digits and separator
// characters are dropped; a text that then has the wrong shape or exceeds the maximum is replaced
// by last_good. The minimum is not tested, because a number typed halfway is often below it;
// LeaveSizeText applies it.
bool ValidateSizeText(std::u16string_view text, std::u16string_view last_good, int unit, double maximum,
                      const UIContext* c, std::u16string* out) {
  if (std::count(text.begin(), text.end(), u'.') > 1) {
    *out = std::u16string(last_good);
    return false;
  }
  const std::u16string sep = DecimalSeparatorText(c);
  std::u16string kept;
  bool corrected = false;
  for (char16_t ch : text) {
    if ((ch >= u'0' && ch <= u'9') || sep.find(ch) != std::u16string::npos) kept.push_back(ch);
    else corrected = true;
  }
  const std::size_t at = kept.find(sep[0]);
  const long p = at == std::u16string::npos ? -1 : static_cast<long>(at);
  // Decimals after the separator. This is -1 while only the first half of a two-character
  // separator has been typed, which still passes the shape test.
  const long d = p >= 0 ? static_cast<long>(kept.size()) - p - static_cast<long>(sep.size()) : 0;
  // A two-character separator held whole counts as one character, so "210::5" fits as "210.5".
  const bool whole_separator = p >= 0 && sep.size() > 1 && kept.compare(at, sep.size(), sep) == 0;
  const std::size_t length = whole_separator ? kept.size() - (sep.size() - 1) : kept.size();
  // Millimetres allow three digits before the separator and one after, inches two and two. Without
  // a separator p is -1 and only the length counts, so "12345" passes here and is stopped by the
  // maximum.
  const bool shaped = length <= 5 && (unit == 1 ? p <= 3 && d <= 1 : p <= 2 && d <= 2);
  // The shape test must come first: it holds the text to a few characters, so ParseThousandths
  // cannot answer 0 for a huge number and let it pass as small. The small margin keeps rounding
  // from refusing the maximum itself.
  if (!shaped || ParseThousandths(kept, c) / 1000.0 > maximum + 0.00001) {
    *out = std::u16string(last_good);
    return true;
  }
  *out = kept;
  return corrected;
}

// Empty or unreadable text parses to 0 and so turns into the minimum, for example "5.83" for a
// width in inches.
std::u16string LeaveSizeText(std::u16string_view text, int unit, double minimum, const UIContext* c) {
  double v = ParseThousandths(text, c) / 1000.0;
  if (v < minimum) v = minimum;
  return FormatEditValue(v, unit, c);
}

// Moves the value by one unit of the last place shown and stops at the limit in that direction:
// 431.8 mm stepped up gives 431.9, which is brought back to 431.8. Each direction tests only its
// own limit.
std::u16string StepSizeText(std::u16string_view text, bool up, int unit, double minimum, double maximum,
                            const UIContext* c) {
  const double step = unit == 1 ? 0.1 : 0.01;
  double v = ParseThousandths(text, c) / 1000.0;
  if (up) {
    if (v <= maximum) {
      v += step;
      if (v > maximum + 0.00001) v = maximum;
    } else {
      v = maximum;
    }
  } else {
    if (v >= minimum) {
      v -= step;
      if (v < minimum) v = minimum;
    } else {
      v = minimum;
    }
  }
  return FormatRounded(v, unit, c);
}
