// The time picker's format from a locale's time format and separator.
#include <gtest/gtest.h>

#include "schedule.h"

namespace dtpicker {
namespace {

TEST(Schedule, PickerFormatDropsTheSeconds) {
  struct Case {
    const char16_t* locale;
    const char16_t* separator;
    const char16_t* picker;
  };
  const Case cases[] = {
      {u"HH:mm:ss", u":", u"HH:mm"},
      {u"h:mm:ss tt", u":", u"h:mm tt"},
      {u"hh:mm:ss tt", u":", u"hh:mm tt"},
      {u"H.m.s", u".", u"H.m"},
      {u"tt hh:mm:ss", u":", u"hh:mm tt"},  // the marker always goes last
      // Quoted text is no field: an "h" in it is no hour.
      {u"HH 'h' mm", u":", u"HH:mm"},
      {u"H'h'mm", u"h", u"Hhmm"},
      {u"H:m 'mm'", u":", u"H:m"},
  };
  for (const Case& c : cases) EXPECT_EQ(PickerTimeFormat(c.locale, c.separator), c.picker);
}

}  // namespace
}  // namespace dtpicker
