// The helpers the page handlers share: numbers read from edit texts and measurements shown
// with the user's decimal separator.
#include "page_common.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "prndriver/measure.h"

namespace handler_detail {

namespace {

char16_t SeparatorOf(const UIContext* c) { return c && c->DecimalSeparator[0] ? c->DecimalSeparator[0] : u'.'; }

bool EndsNumber(char16_t c) { return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The leading base-10 integer (white space skipped, optional sign; the 32-bit limit of its
// sign on overflow) and the position after it.
long long LeadingInteger(std::u16string_view t, std::size_t& at) {
  at = 0;
  while (at < t.size() && IsSpace(t[at])) ++at;
  bool negative = false;
  if (at < t.size() && (t[at] == u'+' || t[at] == u'-')) negative = t[at++] == u'-';
  long long v = 0;
  while (at < t.size() && t[at] >= u'0' && t[at] <= u'9') {
    v = v * 10 + (t[at++] - u'0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return v > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : -v;
  return v > INT_MAX ? INT_MAX : v;
}

}  // namespace

int DecimalOf(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) ascii.push_back(c < 128 ? static_cast<char>(c) : '?');
  return std::atoi(ascii.c_str());
}

std::u16string FormatMeasurement(const UIContext* context, double thousandths) {
  long long v = static_cast<long long>(thousandths);
  if (v < 0) v = 0;
  long long whole = v / 1000;
  long long fraction = (v % 1000 + 5) / 10;
  if (fraction == 100) {
    ++whole;
    fraction = 0;
  }
  std::u16string text = DecimalText(static_cast<int>(whole));
  const std::u16string_view separator = context && context->DecimalSeparator[0]
                                            ? std::u16string_view(context->DecimalSeparator)
                                            : std::u16string_view(u".");
  text += separator;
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

std::u16string FormatSignedMeasurement(const UIContext* context, int hundredths_mm, int unit) {
  const long long v = hundredths_mm < 0 ? -static_cast<long long>(hundredths_mm) : hundredths_mm;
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
  const std::u16string separator = context && context->DecimalSeparator[0] ? context->DecimalSeparator : u".";
  return (hundredths_mm < 0 ? u"-" : u"") + DecimalText(static_cast<int>(whole)) + separator + digits;
}

int ParseMeasurement(std::u16string_view text, const UIContext* context, bool millimetres) {
  std::size_t at = 0;
  long long whole = LeadingInteger(text, at);
  long long fraction = 0;
  const char16_t next = at < text.size() ? text[at] : 0;
  if (next == SeparatorOf(context)) {
    ++at;
    const int places[] = {100, 10, 1};
    const int count = millimetres ? 1 : 3;
    for (int i = 0; i < count; ++i) {
      const char16_t c = at < text.size() ? text[at] : 0;
      if (EndsNumber(c)) break;
      ++at;
      const int weight = millimetres ? 1 : places[i];
      if (c >= u'0' && c <= u'9') {
        fraction += weight * (c - u'0');
      } else {
        whole = 0;
        fraction = 0;
      }
    }
  } else if (!EndsNumber(next)) {
    whole = 0;
  }
  const bool negative = whole < 0 || (!text.empty() && text[0] == u'-');
  const long long magnitude = whole < 0 ? -whole : whole;
  long long v = millimetres ? magnitude * 100 + fraction * 10 : ((magnitude * 1000 + fraction) * 254 + 50) / 100;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(negative ? -v : v);
}

}  // namespace handler_detail
