// The Pages text read back into inserted sheets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prnhandlers/insert_pages_text.h"

namespace {

std::vector<std::pair<int, int>> Sheets(std::u16string_view text, int highest = 999) {
  std::vector<std::pair<int, int>> r;
  for (const InsertedSheet& s : ParsePagesText(text, highest)) r.emplace_back(s.page, s.style);
  return r;
}

TEST(PagesText, Pieces) {
  struct Case {
    std::u16string text;
    std::vector<std::pair<int, int>> sheets;
  };
  const Case cases[] = {
      {u"3, 5b, (7,8)", {{3, 1}, {5, 0}, {7, 2}}},
      {u"(999)", {{999, 2}}},
      {u"", {{0, 1}}},  // one empty piece: the page 0 that ends the table
      {u"2, 1000, 4b", {{2, 1}, {4, 0}}},
      {u"12xyz", {{12, 1}}},
      // A number too long for an int is above any maximum, not a page that wrapped around.
      {u"4294967297, 6", {{6, 1}}},
      {u"99999999999999999999", {}},
      {u"-99999999999999999999, 2", {{2, 1}}},
      // Runs of blanks and empty entries separate the pages; they are none themselves.
      {u"3,  5", {{3, 1}, {5, 1}}},
      {u"  3, , 5b", {{3, 1}, {5, 0}}},
      {u"3, 5 ", {{3, 1}, {5, 1}, {0, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sheets, Sheets(c.text)) << std::string(c.text.begin(), c.text.end());
}

TEST(PagesText, AtMostFiftySheets) {
  std::u16string text;
  for (int i = 1; i <= 60; ++i) text += std::u16string(u"1") + (i < 60 ? u", " : u"");
  EXPECT_EQ(50u, ParsePagesText(text, 999).size());
}

}  // namespace
