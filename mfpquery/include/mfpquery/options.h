// The rules of the job-option dialogs that need no window: text filters, the scheduled
// time's range and format, job-time texts and the tab image shift texts.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

namespace mfpq {

// Department code edit: every character that is not '0'..'9' is removed.
std::u16string DigitsOnly(std::u16string_view text);
// Document number edit: the text up to its first character that is not a digit.
std::u16string LeadingDigits(std::u16string_view text);
// Box password OK button: enabled for an empty or a five-character text.
inline bool BoxPasswordOkEnabled(std::size_t length) { return length == 0 || length >= 5; }

// The last day the scheduled-time date picker offers: one month ahead for mode 1 (the day
// lowered to the new month's last day), else 17 January 2038; the time of day stays.
SYSTEMTIME ScheduleUpperBound(const SYSTEMTIME& now, int mode);
// The time picker's format from the user's: cut right after the first "mm"; " tt" appended
// when no 'H' came before it.
std::string PickerTimeFormat(std::string_view user_format);
// Whether a chosen date and hour:minute is not before the current minute.
bool ScheduleAccepted(const SYSTEMTIME& date, int hour, int minute, const SYSTEMTIME& now);

// "T%d" of the local moment converted by the run time's local-time rule with `dst` as the
// daylight-saving flag (the low 32 bits, signed).
std::string JobTimeText(int year, int month, int day, int hour, int minute, int second, int dst);
// The daylight-saving flag the local zone has now.
int CurrentDstFlag();
// The current local date and time as the job header wants them.
std::string CurrentTimePjl();

// The user's decimal separator (the first character of LOCALE_SDECIMAL).
char DecimalSeparator();
// "%0.3f" (or the format given) of the value with '.' as the separator given.
std::string NumberText(double value, char separator, const char* format = "%0.3f");
// The text with the separator turned back into '.', read as strtod does.
double ReadNumber(std::string_view text, char separator);
// "( 0.0 - 30.0 mm )", or "( 0.0 - 1.19 in )" with 'i' and 'n' from the inch unit's text;
// '.' as the separator given.
std::string ShiftRangeText(int unit, char separator, std::string_view inch_unit_text);
// Millimetres to inches (30 gives exactly 1.19) and back (at most 30).
double MmToInches(double mm);
double InchesToMm(double inches);
// The image shift a caller's text gives: the number at its start and the unit (1 when "in"
// follows it); out of range or empty gives 13.0 mm or 0.507 in.
struct ImageShift {
  double value = 13.0;
  int unit = 0;
};
ImageShift ReadImageShift(std::string_view text);
// "%0.3f" of the value, "mm" or "in", ",", "%0.3f" of the millimetres times 1000, in single
// precision.
std::string ImageShiftText(float value, int unit);

}  // namespace mfpq
