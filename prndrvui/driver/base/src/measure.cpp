// Combo id tables, lengths and decimal values, and the lightened colour of the pages.
#include "prndriver/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plat/unicode.h"
#include "prndriver/uicontext.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

// How many characters of `at` the decimal separator takes: 0 when `at` does not start with its
// first character; a two-character separator is passed whole when the text holds it whole.
std::size_t SeparatorAt(const WCHAR* at, const UIContext* c) {
  // The separator text is never empty, so its first character can be read. At the end of the
  // input, *at is NUL and cannot match it.
  const std::u16string separator = DecimalSeparatorText(c);
  if (*at != separator[0]) return 0;
  if (separator.size() > 1 && std::u16string_view(at).substr(0, separator.size()) == separator) return separator.size();
  return 1;
}

// A measurement as a whole number: a setting read from a damaged ticket or record can hold any
// double, and one beyond int32_t (or NaN) cannot be converted, so it is held at the limit of its
// sign (NaN as 0).
int32_t WholeOf(double value) {
  // NaN compares false with both limits and would fall through to the cast, so it is tested first.
  // Values in range lose their fraction toward zero: 1999.9 gives 1999.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

bool IsEnd(char16_t c) { return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The leading base-10 integer: white space, a sign, digits. Kept in 64 bits and held at the
// 32-bit limit of its sign. `*next` is the first character after it (the text when no digit).
int64_t ReadInteger(const WCHAR* text, const WCHAR** next) {
  const WCHAR* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  const WCHAR* digits = p;
  int64_t v = 0;
  constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  // Capping after each digit keeps long input from overflowing 64 bits. The cap is 2147483648, one
  // past the positive limit, so that "-2147483648" is read exactly; a positive result is lowered
  // to 2147483647 at the end.
  for (; *p >= u'0' && *p <= u'9'; ++p) v = std::min<int64_t>(v * 10 + (*p - u'0'), kLimit);
  // Without a digit the caller gets the start of the text back. That lets ".5" be read as 0
  // followed by a separator.
  if (p == digits) {
    *next = text;
    return 0;
  }
  *next = p;
  if (negative) return -v;
  return std::min<int64_t>(v, std::numeric_limits<int32_t>::max());
}

// The fraction places after the separator (weights from the highest); `*invalid` when a
// character that is neither a digit nor an end came.
int64_t ReadFraction(const WCHAR* p, const int* weights, int places, bool* invalid) {
  int64_t f = 0;
  // Digits beyond the given places are not looked at. With weights 100, 10, 1 the text "25" gives
  // 200 + 50 = 250, so missing places count as zero.
  for (int i = 0; i < places; ++i, ++p) {
    if (IsEnd(*p)) break;
    if (*p >= u'0' && *p <= u'9') {
      f += (*p - u'0') * weights[i];
    } else {
      f = 0;
      *invalid = true;
    }
  }
  return f;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::max<int64_t>(std::numeric_limits<int32_t>::min(),
                                                std::min<int64_t>(std::numeric_limits<int32_t>::max(), v)));
}

// The format must take an int, a string and an int, in that order. The separator passes through
// UTF-8 because snprintf works on bytes here.
std::u16string Printf(const char* format, int whole, const std::u16string& separator, int fraction) {
  char buffer[64];
  const std::string sep = plat::ToUtf8(separator);
  std::snprintf(buffer, sizeof buffer, format, whole, sep.c_str(), fraction);
  return plat::FromUtf8(buffer).substr(0, 255);
}

}  // namespace

std::u16string DecimalSeparatorText(const UIContext* c) {
  if (!c || !c->DecimalSeparator[0]) return u".";
  // Two characters at most, even when the array lacks its terminating NUL.
  const std::u16string_view held(c->DecimalSeparator, std::size(c->DecimalSeparator) - 1);
  return std::u16string(held.substr(0, held.find(u'\0')));
}

bool IsPreviewCommand(int id) { return id == 18180 || id == 18181; }

// Shows the table rows that match the mask and records in each row the position its text got in
// the combo. The lookups below depend on those positions, so they are valid only after this has
// run for the same table. A row with string_id 0 ends the table.
void FillComboFromIdTable(HWND dialog, UIContext* c, int combo_id, ComboIdEntry* table, int32_t mask) {
  if (!table) return;
  HWND combo = GetDlgItem(dialog, combo_id);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (ComboIdEntry* e = table; e->string_id != 0; ++e) {
    // A mask of -1 on either side always matches; otherwise one shared bit is enough. A row mask
    // of 2 is shown for mask 3 and hidden for mask 4.
    if (!(e->mask == -1 || mask == -1 || (e->mask & mask))) {
      e->combo_index = -1;
      continue;
    }
    WCHAR text[256] = {};
    if (!c || LoadResourceString(text, static_cast<UINT>(e->string_id), nullptr, c) <= 0)
      std::copy_n(u"UNDEFINED", 10, text);
    // Inserting at -1 appends without sorting, even in a sorted combo, so positions recorded for
    // earlier rows stay right.
    e->combo_index = static_cast<int32_t>(
        SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
  }
}

// A value that is absent or hidden gives 0, the first item, so the result can be selected
// directly.
int ComboIndexFromValue(int32_t value, const ComboIdEntry* table) {
  for (const ComboIdEntry* e = table; e && e->string_id != 0; ++e)
    if (e->value == value && e->combo_index != -1) return e->combo_index;
  return 0;
}

// Hidden rows carry -1, the same number a combo reports for no selection. The loop therefore
// refuses -1, which would otherwise match the first hidden row. A result of 0 can mean no match or
// a row whose value is 0.
int32_t ValueFromComboIndex(int combo_index, const ComboIdEntry* table) {
  for (const ComboIdEntry* e = table; e && e->string_id != 0 && combo_index != -1; ++e)
    if (e->combo_index == combo_index) return e->value;
  return 0;
}

int32_t StringIdFromComboIndex(int combo_index, const ComboIdEntry* table) {
  for (const ComboIdEntry* e = table; e && e->string_id != 0 && combo_index != -1; ++e)
    if (e->combo_index == combo_index) return e->string_id;
  return 0;
}

// Changes the three parts in place. On an 8-bit screen the colour is left alone; when no screen
// context can be had, bits is 0 and the colour is still lightened.
void LightenColor(BYTE* red, BYTE* green, BYTE* blue) {
  HDC screen = GetDC(nullptr);
  const int bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (bits == 8) return;
  BYTE* parts[3] = {red, green, blue};
  auto grown = [](BYTE v) { return static_cast<int>(v * 1.083); };
  // With no part at 255, the parts are scaled only if all of them fit, so 200, 200, 100 becomes
  // 216, 216, 108. Otherwise only a part that would pass 255 moves, by one: 240, 200, 100 becomes
  // 241, 200, 100.
  if (*red != 255 && *green != 255 && *blue != 255) {
    const bool all_fit = grown(*red) <= 255 && grown(*green) <= 255 && grown(*blue) <= 255;
    for (BYTE* p : parts) {
      if (all_fit) *p = static_cast<BYTE>(grown(*p));
      else if (grown(*p) > 255) *p = static_cast<BYTE>(*p + 1);
    }
    return;
  }
  // Here at least one part is already 255 and stays there, and the others are handled separately:
  // 255, 240, 200 becomes 255, 241, 216. Adding one cannot wrap, because 255 was skipped.
  for (BYTE* p : parts) {
    if (*p == 255) continue;
    *p = grown(*p) <= 255 ? static_cast<BYTE>(grown(*p)) : static_cast<BYTE>(*p + 1);
  }
}

// A LANGID holds the primary language in its low ten bits and the sublanguage above them: 0x0409
// splits into 9 and 1, and is accepted.
bool IsInchLanguage(LANGID language) {
  const int primary = language & 0x3FF, sub = language >> 10;
  return (primary == 9 && (sub == 1 || sub == 4)) || (primary == 12 && sub == 3);
}

// The result is in hundredths of a millimetre whichever unit was typed. Null text gives 0, and so
// does a number followed directly by an unexpected character, as in "12x".
int32_t ParseMeasurement(const WCHAR* text, const UIContext* c, int millimetres) {
  if (!text) return 0;
  const WCHAR* next = text;
  int64_t whole = ReadInteger(text, &next);
  int64_t fraction = 0;
  if (const std::size_t skip = SeparatorAt(next, c)) {
    static constexpr int kMm[1] = {1}, kInch[3] = {100, 10, 1};
    bool invalid = false;
    fraction = ReadFraction(next + skip, millimetres ? kMm : kInch, millimetres ? 1 : 3, &invalid);
    if (invalid) whole = 0;
  } else if (!IsEnd(*next)) {
    whole = 0;
  }
  // "-0.5" has a whole part of 0, which cannot carry the sign, so the text itself is checked too.
  const bool negative = whole < 0 || text[0] == u'-';
  if (whole < 0) whole = -whole;
  // Inches are first counted in thousandths, then converted with rounding: "8.5" gives (8500 * 254
  // + 50) / 100 = 21590. In millimetres "210.5" gives 21000 + 50 = 21050.
  const int64_t v = millimetres ? whole * 100 + fraction * 10 : ((whole * 1000 + fraction) * 254 + 50) / 100;
  return Clamp32(negative ? -v : v);
}

// Returns hundredths: "1.5" gives 100 + 50 = 150, and a third decimal is ignored. Negative input
// gives 0, including "-0.5", which only the check of the first character catches.
int32_t ParseDecimalValue(const WCHAR* text, const UIContext* c, int) {
  if (!text) return 0;
  const WCHAR* next = text;
  int64_t whole = ReadInteger(text, &next);
  int64_t fraction = 0;
  if (const std::size_t skip = SeparatorAt(next, c)) {
    static constexpr int kPlaces[2] = {10, 1};
    bool invalid = false;
    fraction = ReadFraction(next + skip, kPlaces, 2, &invalid);
  } else if (!IsEnd(*next)) {
    whole = 0;
    fraction = 0;
  }
  if (whole < 0 || text[0] == u'-') return 0;
  return Clamp32(whole * 100 + fraction);
}

// Splits the magnitude only, so the caller must add the sign. Unit 1 gives millimetres and tenths;
// other units give inches and thousandths.
void SplitHundredthsMm(int32_t value, int unit, int16_t* whole, int16_t* fraction) {
  // Widening before the negation keeps the lowest int32_t value from overflowing.
  const int64_t v = value < 0 ? -int64_t(value) : value;
  int64_t w = 0, f = 0;
  if (unit == 1) {
    f = (v % 100 + 5) / 10;
    w = v / 100;
  } else {
    f = ((v % 2540) * 1000 + 1270) / 2540;
    w = v / 2540;
  }
  // Rounding can fill the fraction completely and must then carry. For 1996 in unit 1, (96 + 5) /
  // 10 is 10, so 19 and 10 become 20 and 0.
  if (f == (unit == 1 ? 10 : 1000)) {
    ++w;
    f = 0;
  }
  *whole = static_cast<int16_t>(w);
  *fraction = static_cast<int16_t>(f);
}

// Negative values are treated as 0. With two decimals, 1996 gives (996 + 5) / 10 = 100, which
// carries to 2 and 0.
void SplitThousandths(int32_t value, int one_decimal, int16_t* whole, int16_t* fraction) {
  const int32_t b = value >= 0 ? value : 0;
  int32_t w = b / 1000, r = b % 1000;
  int32_t f = one_decimal ? (r + 5) / 100 : (r + 5) / 10;
  if (f == (one_decimal ? 10 : 100)) {
    ++w;
    f = 0;
  }
  *whole = static_cast<int16_t>(w);
  *fraction = static_cast<int16_t>(f);
}

// The value is in thousandths of the displayed unit. Millimetres get one decimal and inches two,
// padded with a zero so that 1050 shows as 1.05.
void SetDlgItemMeasurement(HWND dialog, const UIContext* c, int item, double value, int millimetres) {
  int16_t whole = 0, fraction = 0;
  SplitThousandths(WholeOf(value), millimetres, &whole, &fraction);
  const std::u16string text = Printf(millimetres ? "%d%s%01d" : "%d%s%02d", whole, DecimalSeparatorText(c), fraction);
  SetDlgItemTextW(dialog, item, text.c_str());
}

std::u16string FormatMeasurement(const UIContext* c, double value) {
  int16_t whole = 0, fraction = 0;
  SplitThousandths(WholeOf(value), 0, &whole, &fraction);
  return Printf("%d%s%02d", whole, DecimalSeparatorText(c), fraction);
}

// The minus sign is part of the format because the split drops it and a whole part of 0 could not
// show it: -50 in unit 1 becomes "-0.5".
std::u16string FormatSignedMeasurement(const UIContext* c, int32_t value, int unit) {
  int16_t whole = 0, fraction = 0;
  SplitHundredthsMm(value, unit, &whole, &fraction);
  const char* format = unit == 1 ? (value < 0 ? "-%d%s%d" : "%d%s%d") : (value < 0 ? "-%d%s%03d" : "%d%s%03d");
  return Printf(format, whole, DecimalSeparatorText(c), fraction);
}

void SwapDoubles(double* a, double* b) {
  const double t = *a;
  *a = *b;
  *b = t;
}
