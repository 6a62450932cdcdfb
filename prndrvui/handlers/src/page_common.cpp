// The helpers the page handlers share: numbers read from edit texts and measurements shown
// with the user's decimal separator.
#include "page_common.h"

#include <cstdlib>
#include <string>

#include "prndriver/measure.h"

namespace handler_detail {

int DecimalOf(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) ascii.push_back(c < 128 ? static_cast<char>(c) : '?');
  return std::atoi(ascii.c_str());
}

std::u16string FormatMeasurement(const UIContext* context, double thousandths) {
  // A damaged ticket or record can hold any double: NaN shows as 0, and the whole part is held
  // where it still fits an int after rounding.
  constexpr double kLargest = 2e12;
  if (!(thousandths > 0)) thousandths = 0;
  if (thousandths > kLargest) thousandths = kLargest;
  long long v = static_cast<long long>(thousandths);
  long long whole = v / 1000;
  long long fraction = (v % 1000 + 5) / 10;
  if (fraction == 100) {
    ++whole;
    fraction = 0;
  }
  std::u16string text = DecimalText(static_cast<int>(whole));
  text += DecimalSeparatorText(context);
  if (fraction < 10) text += u'0';
  text += DecimalText(static_cast<int>(fraction));
  return text;
}

int ParseDecimalValue(std::u16string_view text, const UIContext* context) {
  const std::u16string terminated(text);
  return ::ParseDecimalValue(terminated.c_str(), context, 0);
}

}  // namespace handler_detail

namespace handler_detail {

std::u16string FormatSignedMeasurement(const UIContext* context, long long hundredths_mm, int unit) {
  const long long v = hundredths_mm < 0 ? -hundredths_mm : hundredths_mm;
  long long whole, fraction;
  if (unit == 1) {
    fraction = (v % 100 + 5) / 10;
    whole = v / 100;
    if (fraction == 10) {
      ++whole;
      fraction = 0;
    }
  } else {
    fraction = ((v % 2540) * 1000 + 1270) / 2540;
    whole = v / 2540;
    if (fraction == 1000) {
      ++whole;
      fraction = 0;
    }
  }
  std::u16string digits = DecimalText(static_cast<int>(fraction));
  if (unit != 1)
    while (digits.size() < 3) digits.insert(0, 1, u'0');
  return (hundredths_mm < 0 ? u"-" : u"") + DecimalText(static_cast<int>(whole)) + DecimalSeparatorText(context) +
         digits;
}

int ParseMeasurement(std::u16string_view text, const UIContext* context, bool millimetres) {
  const std::u16string terminated(text);
  return ::ParseMeasurement(terminated.c_str(), context, millimetres ? 1 : 0);
}

}  // namespace handler_detail
