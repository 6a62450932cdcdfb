// The texts that other code compares with or uses as names and formats.
#include <gtest/gtest.h>

#include <string>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"

namespace {

// The library loaded by its plain name, as the system's code loads it.
class LanguageTexts : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"ablang.dll");
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    mfptest::TestRoot::TearDown();
  }
  // Text `id` as a 256-byte buffer receives it, trailing blanks removed.
  std::string Text(int id) {
    char buffer[256] = {};
    int n = LoadStringA(module_, static_cast<UINT>(id), buffer, sizeof buffer);
    EXPECT_GT(n, 0) << "text " << id;
    std::string t(buffer);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  HMODULE module_ = nullptr;
};

TEST_F(LanguageTexts, BookFileNamesEqualTheBookFiles) {
  const std::pair<int, const char*> names[] = {
      {148, "ZKConDB"},   {149, "ZKGrpDB"},      {150, "PublicConDB"},  {151, "PublicGrpDB"}, {152, "MapiConDB"},
      {153, "MapiGrpDB"}, {154, "OutlookConDB"}, {155, "OutlookGrpDB"}, {157, "ImportConDB"}, {158, "ImportGrpDB"}};
  for (auto& [id, name] : names) EXPECT_EQ(name, Text(id)) << id;
  EXPECT_FALSE(Text(156).empty());
}

TEST_F(LanguageTexts, FormatsListsAndLabelsHaveTheirShape) {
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

TEST_F(LanguageTexts, MissingTextLoadsAsNothing) {
  char buffer[256] = "kept";
  EXPECT_EQ(0, LoadStringA(module_, 9998, buffer, sizeof buffer));
  EXPECT_EQ("Downloading.....", Text(365));
}

}  // namespace
