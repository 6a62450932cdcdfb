// The Finishing tab's Pages text and the booklet margin rules.
#include "prnpages/finishing_rules.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "prndriver/measure.h"
#include "prndriver/uicontext.h"

namespace finishing {

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kTolerance = 0.00001;
// Counts every character, separators included.
constexpr std::size_t kLongestMargin = 7;
// Limits the digits on both sides of the separator.
constexpr std::ptrdiff_t kPlaces = 2;

// The value of a margin text in hundredths of its unit.
double Hundredths(const UIContext* c, std::u16string_view text) {
  // The view need not end in a NUL, but the parser is given only a pointer, so a terminated copy
  // is made.
  const std::u16string terminated(text);
  return ParseDecimalValue(terminated.c_str(), c, 0);
}

// The leading whole number of a text, as the run-time's text-to-integer conversion reads it.
long WholeOf(std::u16string_view text) {
  std::string ascii;
  // Replacing a wide character with '?' stops the conversion there. Plain narrowing could turn it
  // into a digit, as U+0130 would become '0'.
  for (char16_t ch : text) ascii.push_back(ch < 128 ? static_cast<char>(ch) : '?');
  return std::strtol(ascii.c_str(), nullptr, 10);
}

std::u16string Decimal(int value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// Lists the pages up to the first 0 and skips negative entries. Style 1 gives the bare number,
// styles 0 and 2 add "b", and other styles are left out: pages 3, -1, 7, 0 with styles 1, 1, 2, 0
// give "3, 7b".
std::u16string PagesTextOfInsertTable(const PrivateDevmode& block) {
  auto pages = block.InsertPage();
  auto styles = block.InsertKind();
  std::u16string text;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int page = pages[i];
    if (page == 0) break;
    if (page < 0) continue;
    if (styles[i] == 2) styles[i] = 0;
    if (styles[i] == 1) text += Decimal(page) + u", ";
    else if (styles[i] == 0) text += Decimal(page) + u"b, ";
  }
  // Takes off the ", " that follows the last entry; an empty list has nothing to cut.
  if (text.size() >= 2 && text[text.size() - 2] == u',') text.resize(text.size() - 2);
  return text;
}

double MarginLimit(const UIContext* c, const std::u16string& limit_text, bool inches) {
  // The limit text counts hundredths of an inch, hence the second division: "50" is read as 5000,
  // which gives 0.5 inch or 12.7 mm.
  const double in = Hundredths(c, limit_text) / 100.0 / 100.0;
  return inches ? in : in * kMillimetresPerInch;
}

// Returns nothing when the typed text may stay, otherwise the text to put in its place. Stray
// characters are just removed, so "12a.5" becomes "12.5", while a text that breaks a limit, such
// as "1.234", goes back to the previous one.
std::optional<std::u16string> CorrectTypedMargin(const UIContext* c, std::u16string_view typed,
                                                 const std::u16string& previous, double maximum) {
  const std::u16string sep = DecimalSeparatorText(c);
  std::u16string text;
  for (char16_t ch : typed)
    if ((ch >= u'0' && ch <= u'9') || sep.find(ch) != std::u16string::npos) text.push_back(ch);
  // The filter only removes characters, so equal lengths mean equal texts.
  bool changed = text.size() != typed.size();
  const std::size_t at = text.find(sep[0]);
  const std::ptrdiff_t decimals = at == std::u16string::npos ? 0
                                                             : static_cast<std::ptrdiff_t>(text.size()) -
                                                                   static_cast<std::ptrdiff_t>(at + sep.size());
  const bool too_long = text.size() > kLongestMargin;
  const bool misplaced = at != std::u16string::npos && static_cast<std::ptrdiff_t>(at) > kPlaces;
  const bool too_large = Hundredths(c, text) / 100.0 - maximum > kTolerance;
  // A second separator: any separator character after the first separator.
  const bool second = at != std::u16string::npos && at + sep.size() <= text.size() &&
                      text.find_first_of(sep, at + sep.size()) != std::u16string::npos;
  if (too_long || misplaced || decimals > kPlaces || too_large || second) {
    text = previous;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return text;
}

// Text without a number gives the minimum text unchanged; an accepted value is written out again
// in the standard form.
std::u16string MarginOnLeave(const UIContext* c, std::u16string_view text, const std::u16string& minimum_text) {
  if (text.empty() || text == u"." || text == DecimalSeparatorText(c) || WholeOf(text) < WholeOf(minimum_text))
    return minimum_text;
  // FormatMeasurement is given thousandths throughout these rules, so hundredths are multiplied by
  // 10: 12.5 is read as 1250 and passed as 12500.
  return FormatMeasurement(c, Hundredths(c, text) * 10.0);
}

// Codes 0 and 2 step up, 1 and 3 step down, and any other code only reformats the text. The limits
// must be in the same unit as the text.
std::u16string SteppedMargin(const UIContext* c, std::u16string_view text, int code, bool inches, double minimum,
                             double maximum) {
  double v = Hundredths(c, text) / 100.0;
  const double step = inches ? 0.01 : 0.1;
  if (code == 0 || code == 2) {
    v += step;
    if (v - maximum > kTolerance) v = maximum;
  } else if (code == 1 || code == 3) {
    v -= step;
    if (v < minimum) v = minimum;
  }
  return FormatMeasurement(c, v * 1000.0);
}

// Without a direction the value keeps its unit and is only reformatted. To inches, 25.4 is read as
// 2540, divided to 100 and passed on as 1000 thousandths, which is 1 inch.
std::u16string ConvertedMargin(const UIContext* c, std::u16string_view text, std::optional<bool> to_inches) {
  double v = Hundredths(c, text);
  if (to_inches) v = *to_inches ? v / kMillimetresPerInch : v * kMillimetresPerInch;
  return FormatMeasurement(c, v * 10.0);
}

}  // namespace finishing
