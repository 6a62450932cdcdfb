// The texts that other code compares with or uses as names and formats.
#include <gtest/gtest.h>

#include <string>

#include "ablang/texts.h"

namespace {

std::string Text(int id) {
  std::string t;
  EXPECT_TRUE(ablang::LoadText(id, &t)) << "text " << id;
  return t;
}

TEST(LanguageTexts, BookFileNamesEqualTheBookFiles) {
  const std::pair<int, const char*> names[] = {
      {148, "ZKConDB"},     {149, "ZKGrpDB"},     {150, "PublicConDB"}, {151, "PublicGrpDB"},
      {152, "MapiConDB"},   {153, "MapiGrpDB"},   {154, "OutlookConDB"}, {155, "OutlookGrpDB"},
      {157, "ImportConDB"}, {158, "ImportGrpDB"}};
  for (auto& [id, name] : names) EXPECT_EQ(name, Text(id)) << id;
  EXPECT_FALSE(Text(156).empty());
}

TEST(LanguageTexts, FormatsListsAndLabelsHaveTheirShape) {
  std::string section = Text(243);
  EXPECT_NE(std::string::npos, section.find("%d"));
  EXPECT_EQ(section.find('%'), section.rfind('%'));
  std::string count = Text(294);
  EXPECT_EQ(count.find('%'), count.rfind('%'));
  EXPECT_NE(std::string::npos, Text(79).find('\t'));
  EXPECT_NE(std::string::npos, Text(80).find('\t'));
  EXPECT_EQ("UTF-8", Text(371));
  EXPECT_EQ("Shift_JIS", Text(372));
  // Labels and book names that are compared must differ from each other.
  const int distinct[] = {119, 68, 69, 139, 140, 130, 239, 141};
  for (int a : distinct)
    for (int b : distinct)
      if (a != b) {
        EXPECT_NE(Text(a), Text(b));
      }
  for (int id : {123, 124, 125, 126, 127, 128, 164, 165, 359, 362, 450})
    EXPECT_NE(std::string::npos, Text(id).find('&')) << id;
  for (int id : {1, 12, 56, 58, 59, 60, 61, 62, 63, 66, 132, 133, 134, 135, 238, 289, 295}) Text(id);
}

TEST(LanguageTexts, MissingTextIsReportedAndTrailingBlanksGo) {
  std::string t = "kept";
  EXPECT_FALSE(ablang::LoadText(9998, &t));
  EXPECT_EQ("kept", t);
  EXPECT_EQ("Downloading.....", Text(365));
}

}  // namespace
