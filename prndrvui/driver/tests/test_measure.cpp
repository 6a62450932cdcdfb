// Lengths and decimal values with the user's separator, their splitting and formatting, combo
// id tables and the lightened colour.
#include "prndriver/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "plat/unicode.h"
#include "prndriver/uicontext.h"

namespace {

std::unique_ptr<UIContext> WithSeparator(std::u16string_view sep) {
  auto c = std::make_unique<UIContext>();
  std::memcpy(c->DecimalSeparator, sep.data(), sep.size() * 2);
  return c;
}

// The separator the pages and the driver share: "." without a context or a separator, at most
// two characters even when the array holds three without a NUL.
TEST(Measure, DecimalSeparatorText) {
  EXPECT_EQ(u".", DecimalSeparatorText(nullptr));
  const std::pair<std::u16string_view, std::u16string> cases[] = {
      {u"", u"."}, {u",", u","}, {u"::", u"::"}, {u"::x", u"::"}};
  for (const auto& [held, want] : cases)
    EXPECT_EQ(want, DecimalSeparatorText(WithSeparator(held).get())) << plat::ToUtf8(held);
}

TEST(Measure, ParseMeasurementInMillimetresAndInches) {
  auto comma = WithSeparator(u",");
  struct Case {
    const char16_t* text;
    int mm;
    int32_t want;
  };
  const Case cases[] = {
      {u"12,5", 1, 1250},
      {u"-0,5", 1, -50},
      {u"12", 1, 1200},
      {u"12x", 1, 0},
      {u"  7,2 ", 1, 720},
      {u"1,x", 1, 0},
      {u"", 1, 0},
      {u"1,5", 0, 3810},
      // A foreign character clears what came before it; the places after it still count.
      {u"0,001", 0, 3},
      {u"-1,5", 0, -3810},
      {u"2,5x9", 0, 23},
      {u"1.5", 1, 0},
      // Huge numbers are held at the 32-bit range instead of wrapping.
      {u"99999999999", 1, INT32_MAX},
      {u"-99999999999", 1, INT32_MIN},
      {u"3000000", 0, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, ParseMeasurement(c.text, comma.get(), c.mm)) << plat::ToUtf8(c.text) << " mm " << c.mm;
  }
  // A two-character separator is passed over whole, as ParseDecimalValue does; its first
  // character alone still counts as the separator.
  auto colons = WithSeparator(u"::");
  const Case colon_cases[] = {{u"210::5", 1, 21050}, {u"1::5", 0, 3810}, {u"0::001", 0, 3},
                              {u"12:5", 1, 1250},    {u"2::x", 1, 0},    {u"-0::5", 1, -50}};
  for (const Case& c : colon_cases)
    EXPECT_EQ(c.want, ParseMeasurement(c.text, colons.get(), c.mm)) << plat::ToUtf8(c.text) << " mm " << c.mm;
}

TEST(Measure, ParseDecimalValue) {
  auto dot = WithSeparator(u".");
  const std::pair<const char16_t*, int32_t> cases[] = {{u"1.25", 125}, {u"1.2", 120}, {u"-1.5", 0},  {u"-0.25", 0},
                                                       {u"3", 300},    {u"3x", 0},    {u"2.x5", 205}};
  for (const auto& [text, want] : cases) EXPECT_EQ(want, ParseDecimalValue(text, dot.get(), 0)) << plat::ToUtf8(text);
  // A two-character separator is passed over whole: "0::50" is half a unit, not 0.05.
  auto colons = WithSeparator(u"::");
  const std::pair<const char16_t*, int32_t> colon_cases[] = {
      {u"0::50", 50}, {u"12::7", 1270}, {u"3", 300}, {u"1::05", 105}, {u"2::x5", 205}};
  for (const auto& [text, want] : colon_cases)
    EXPECT_EQ(want, ParseDecimalValue(text, colons.get(), 0)) << plat::ToUtf8(text);
  auto commas = WithSeparator(u",,");
  const std::pair<const char16_t*, int32_t> comma_cases[] = {
      {u"3,,94", 394}, {u"0,,2", 20}, {u"5", 500}, {u"1,5", 150}};
  for (const auto& [text, want] : comma_cases)
    EXPECT_EQ(want, ParseDecimalValue(text, commas.get(), 0)) << plat::ToUtf8(text);
}

TEST(Measure, SplittingAndFormatting) {
  struct Split {
    int32_t value;
    int flag;
    int16_t whole, fraction;
  };
  const Split hundredths[] = {
      {1996, 1, 20, 0}, {2539, 0, 1, 0}, {1234, 1, 12, 3}, {-1234, 1, 12, 3}, {3810, 0, 1, 500}};
  for (const Split& s : hundredths) {
    int16_t w = -1, f = -1;
    SplitHundredthsMm(s.value, s.flag, &w, &f);
    EXPECT_EQ(s.whole, w) << s.value;
    EXPECT_EQ(s.fraction, f) << s.value;
  }
  const Split thousandths[] = {{1996, 0, 2, 0}, {1994, 0, 1, 99}, {-5, 0, 0, 0}, {1995, 1, 2, 0}, {1960, 1, 1, 9}};
  for (const Split& s : thousandths) {
    int16_t w = -1, f = -1;
    SplitThousandths(s.value, s.flag, &w, &f);
    EXPECT_EQ(s.whole, w) << s.value;
    EXPECT_EQ(s.fraction, f) << s.value;
  }
  auto dot = WithSeparator(u".");
  auto comma = WithSeparator(u",");
  EXPECT_EQ(u"-0.0", FormatSignedMeasurement(dot.get(), -4, 1));
  EXPECT_EQ(u"1,500", FormatSignedMeasurement(comma.get(), 3810, 0));
  EXPECT_EQ(u"-1.500", FormatSignedMeasurement(dot.get(), -3810, 0));
  EXPECT_EQ(u"12,50", FormatMeasurement(comma.get(), 12500.9));
  // Values no setting can hold (a damaged ticket): no conversion beyond int32_t, NaN as 0.
  EXPECT_EQ(u"0.00", FormatMeasurement(dot.get(), std::nan("")));
  for (const double v : {-6.27989e+49, -1e300, 1e300, 3e9, -3e9, HUGE_VAL, -HUGE_VAL})
    EXPECT_EQ(FormatMeasurement(dot.get(), v > 0 ? 2147483647.0 : -2147483648.0), FormatMeasurement(dot.get(), v)) << v;
  double a = 1, b = 2;
  SwapDoubles(&a, &b);
  EXPECT_EQ(2, a);
  EXPECT_EQ(1, b);
}

TEST(Measure, ComboIdTableLookups) {
  ComboIdEntry table[] = {{7, 1, 10, 100}, {0, 2, 11, 200}, {1, 3, 12, 300}, {2, -1, 13, 400}, {0, 0, 0, 0}};
  table[0].combo_index = -1;  // left out by the fill
  EXPECT_EQ(0, ValueFromComboIndex(-1, table));
  EXPECT_EQ(200, ValueFromComboIndex(0, table));
  EXPECT_EQ(13, StringIdFromComboIndex(2, table));
  EXPECT_EQ(1, ComboIndexFromValue(300, table));
  EXPECT_EQ(0, ComboIndexFromValue(100, table)) << "an entry left out is not found";
  EXPECT_EQ(0, ComboIndexFromValue(1, nullptr));
  EXPECT_TRUE(IsPreviewCommand(18180));
  EXPECT_TRUE(IsPreviewCommand(18181));
  EXPECT_FALSE(IsPreviewCommand(18182));
}

TEST(Measure, LightenColor) {
  struct Case {
    BYTE in[3], out[3];
  };
  const Case cases[] = {{{100, 100, 100}, {108, 108, 108}},
                        {{250, 100, 100}, {251, 100, 100}},
                        {{255, 100, 250}, {255, 108, 251}},
                        {{0, 0, 0}, {0, 0, 0}}};
  for (const Case& c : cases) {
    BYTE r = c.in[0], g = c.in[1], b = c.in[2];
    LightenColor(&r, &g, &b);
    EXPECT_EQ(c.out[0], r);
    EXPECT_EQ(c.out[1], g);
    EXPECT_EQ(c.out[2], b);
  }
}

}  // namespace
