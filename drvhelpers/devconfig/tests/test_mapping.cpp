// The code tables of the record, written from the device's codes: paper sizes (with the tray
// kind 13 exceptions), media, tray slots, the language default and the model texts.
#include <gtest/gtest.h>

#include "devconfig/devconfig.h"

namespace {

TEST(DeviceCodes, PaperSizes) {
  // device code, record code on another tray kind, record code on tray kind 13
  const int table[][3] = {{3, 6, 6},    {4, 4, 4},    {5, 1, 1},    {6, 0, 0},    {7, 13, 13},  {8, 5, 5},
                          {9, 8, 8},    {10, 3, 3},   {11, 2, 1},   {12, 9, 9},   {13, 10, 10}, {14, 12, 12},
                          {15, 11, 2},  {16, 7, 7},   {17, 15, 15}, {18, 14, 14}, {19, 19, 19}, {20, 18, 18},
                          {21, 17, 17}, {22, 16, 16}, {23, 23, 23}, {2, 77, 77},  {24, 77, 77}, {-1, 77, 77}};
  for (const auto& row : table) {
    EXPECT_EQ(devcfg::MapTrayPaperSize(row[0], 4, 77), row[1]) << row[0];
    EXPECT_EQ(devcfg::MapTrayPaperSize(row[0], 13, 77), row[2]) << row[0];
  }
}

TEST(DeviceCodes, MediaSlotsAndLanguageDefault) {
  const int media[][2] = {{3, 3}, {4, 107}, {5, 108}, {11, 11}, {19, 19}, {105, 105}, {10, 0}, {20, 0}, {6, 0}, {0, 0}};
  for (const auto& row : media) EXPECT_EQ(devcfg::MapTrayMediaType(row[0]), row[1]) << row[0];
  const int slots[][2] = {{3, 0}, {4, 2}, {5, 3}, {8, 3}, {6, 4}, {9, 4}, {13, 5}, {15, 6}, {7, -1}, {14, -1}, {1, -1}};
  for (const auto& row : slots) EXPECT_EQ(devcfg::TraySlotOf(row[0]), row[1]) << row[0];
  for (LANGID letter : {0x0409, 0x1009, 0x0C0C}) EXPECT_EQ(devcfg::DefaultPaperSizeFor(letter), 0) << letter;
  for (LANGID a4 : {0x0809, 0x040C, 0x0407, 0x0412, 0x0009}) EXPECT_EQ(devcfg::DefaultPaperSizeFor(a4), 2) << a4;
}

TEST(DeviceCodes, ModelIndexByFamily) {
  struct Case {
    int family;
    const char* text;
    std::optional<int> index;
  };
  const Case cases[] = {
      {2, "XQ 6555", 3},  // "65" before "55"
      {2, "XQ 5580", 2},
      {2, "45", 1},
      {2, "XQ 80", 4},
      {2, "XQ 70", 3},
      {7, "Korvath QTR-5165 and PELVANE QUORELLE237", 0},  // the first name in the list wins
      {13, "PELVANE QUORELLE193", 2},
      {24, "PELVANE QUORELLE146", 1},  // "146" alone is no "146L"
      {93, "x Korvath QTR-5160", 3},
      {3, "korvath qtr-5160", 1},  // compared with case
      {1, "Korvath QTR-5160", std::nullopt},
      {4, "PELVANE QUORELLE237", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(devcfg::ModelIndexOf(c.family, c.text), c.index) << c.family << " " << c.text;
  for (int family : {3, 6, 7, 8, 13, 15, 24, 93}) EXPECT_EQ(devcfg::ModelIndexOf(family, ""), 1) << family;
}

TEST(DeviceCodes, CancelEventNameAndCommandLines) {
  EXPECT_EQ(devcfg::CancelEventName("\\\\srv\\q"), "--srv-q");
  EXPECT_EQ(devcfg::CancelEventName("Office"), "Office");
  const auto c = devcfg::ParseMonitorCommand("My printer,4B00-1A2B,  7");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->printer, "My printer");
  EXPECT_EQ(c->submission_id, "4B00-1A2B");
  EXPECT_EQ(c->family, 7);
}

}  // namespace
