// The page handlers' measurement text: thousandths as whole part, separator and rounded
// hundredths, whatever double a damaged ticket or record holds.
#include "page_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(PageCommon, MeasurementTexts) {
  const struct {
    double thousandths;
    std::u16string text;
  } cases[] = {
      {12504.9, u"12.50"},
      {12995, u"13.00"},
      {-5, u"0.00"},
      {std::nan(""), u"0.00"},
      {-6.27989e+49, u"0.00"},
      {-HUGE_VAL, u"0.00"},
      {1e300, u"2000000000.00"},
      {HUGE_VAL, u"2000000000.00"},
      {2e12 - 1, u"2000000000.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, handler_detail::FormatMeasurement(nullptr, c.thousandths)) << c.thousandths;
}

}  // namespace
