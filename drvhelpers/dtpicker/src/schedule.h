// The texts and limits of a scheduled time: the time picker's format from the user's locale,
// the latest day the date picker offers, and the two texts handed to the caller.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

namespace dtpicker {

inline constexpr std::size_t kDisplayChars = 256;  // the caller's display buffer
inline constexpr std::size_t kStampChars = 14;     // "YYYYMMDD HHMM" and its terminator

// Hours ("hh"/"h" for a twelve-hour clock, "HH"/"H" otherwise), the separator, minutes
// ("mm"/"m") and " tt" for a twelve-hour clock: the locale's format without its seconds.
std::u16string PickerTimeFormat(std::u16string_view locale_format, std::u16string_view separator);

// Midnight at the start of the latest day offered from `now`: for a printer the same month and
// day in 2037 (29 February as the 28th); for a fax the same day of the next month, cut to the
// length of that month (February by the four-year rule, 30-day months).
SYSTEMTIME LatestDay(const SYSTEMTIME& now, bool fax);

// "%Y%m%d %H%M" of the time: 13 characters.
std::u16string StampText(const SYSTEMTIME& t);
// The user's short date, a space and the user's time without seconds.
std::u16string DisplayText(const SYSTEMTIME& t);

// `text` appended to the zero-terminated text in `buffer` (kDisplayChars characters), cut so
// that the whole stays inside the buffer with its terminator and never between the halves of
// a surrogate pair. A buffer holding no terminator is left as it is.
void AppendDisplay(char16_t* buffer, std::u16string_view text);

}  // namespace dtpicker
