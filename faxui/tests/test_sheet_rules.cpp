// The rules of the fax pages that need no window: the department code, the direct-dial
// character rules, the recipient list texts and the value tables' positions and values.
#include <gtest/gtest.h>

#include <string>

#include "sheet.h"

namespace {

TEST(FaxSheetRules, DepartmentCodesPassOnlyEmptyOrFiveDigitsOtherThanZeros) {
  const struct {
    std::u16string code;
    int passes;
  } cases[] = {{u"", 1},      {u"12345", 1},  {u"00001", 1}, {u"1234", 0}, {u"00000", 0},
               {u"1234a", 0}, {u"123456", 0}, {u"1", 0},     {u"12 45", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.passes, fax::AccessCodePasses(c.code)) << std::string(c.code.begin(), c.code.end());
}

TEST(FaxSheetRules, DirectDialCharacterRules) {
  const struct {
    std::u16string text;
    bool fax, sub, mail;
  } cases[] = {
      {u"+49 30 1234,5-6", true, false, false},
      {u"12#*", true, true, false},
      {u"12a", false, false, false},
      {u"(030) 1", false, false, false},
      {u"a@b", false, false, true},
      {u"fax@example.com", false, false, true},
      {u"x y!~@z", false, false, true},
      {u"@b", false, false, false},
      {u"a@", false, false, false},
      {u"a@@b", false, false, false},
      {u"a@b@c", false, false, false},
      {u"a,b@c", false, false, false},
      {u"a@b;c", false, false, false},
      {u"<a@b>", false, false, false},
      {u"a\\b@c", false, false, false},
      {u"\"a\"@b", false, false, false},
      {u"a@[b]", false, false, false},
      {u"a:b@c", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(c.fax, fax::IsFaxNumberText(c.text));
    EXPECT_EQ(c.sub, fax::IsSubAddressText(c.text));
    EXPECT_EQ(c.mail, fax::IsMailAddressText(c.text));
  }
}

TEST(FaxSheetRules, ListTextsOfBothKinds) {
  auto full = fax::MakeFaxEntry(u"Ann", u"0301234", u"77", u"88");
  auto sub_only = fax::MakeFaxEntry(u"Ann", u"0301234", u"77");
  auto bare = fax::MakeFaxEntry(u"", u"0301234");
  EXPECT_EQ(u"Ann (0301234) (SUB:77) (SID:88) ", fax::FaxListText(*full, u"SUB:", u"SID:", true));
  EXPECT_EQ(u"Ann (0301234) (SUB:77) (SID:88)", fax::FaxListText(*full, u"SUB:", u"SID:", false));
  EXPECT_EQ(u"Ann (0301234) (SUB:77) ", fax::FaxListText(*sub_only, u"SUB:", u"SID:", true));
  EXPECT_EQ(u"(0301234) ", fax::FaxListText(*bare, u"SUB:", u"SID:", false));
  EXPECT_EQ(u"\"Bob\" <bob@example.com>", fax::MailListText(*fax::MakeMailEntry(u"Bob", u"bob@example.com")));
  EXPECT_EQ(u"<bob@example.com>", fax::MailListText(*fax::MakeMailEntry(u"", u"bob@example.com")));
}

// A table filled as FillValueCombo fills it: the rows the filter admits get positions.
fax::ComboValueTable Listed(fax::ComboValueTable t, int filter) {
  int next = 0;
  for (auto& row : t) {
    if (!row.string_id) break;
    const bool admitted = row.model_mask == -1 || filter == -1 || (row.model_mask & filter);
    row.position = admitted ? next++ : -1;
  }
  return t;
}

TEST(FaxSheetRules, TheSupportedModelsFilterDropsSecurePdfAndAnUnlistedValueShowsTheFirstRow) {
  const fax::ComboValueTable all = Listed(fax::SendPageTable(fax::kFileFormatTable), -1);
  const fax::ComboValueTable filtered = Listed(fax::SendPageTable(fax::kFileFormatTable), 1);
  EXPECT_EQ(3, fax::ValueToComboPosition(3, all));
  EXPECT_EQ(0, fax::ValueToComboPosition(3, filtered)) << "secure PDF is not listed for a model flag of 1";
  EXPECT_EQ(0, fax::ComboPositionToValue(0, filtered));
  EXPECT_EQ(1, fax::ValueToComboPosition(1, filtered)) << "single-page TIFF, second row";
  EXPECT_EQ(2, fax::ComboPositionToValue(2, filtered)) << "PDF, third row";
  EXPECT_EQ(0, fax::ComboPositionToValue(3, filtered));
  EXPECT_EQ(1081, fax::ComboPositionToStringId(3, all));
  EXPECT_EQ(0, fax::ComboPositionToStringId(3, filtered));
  const fax::ComboValueTable papers = Listed(fax::SendPageTable(fax::kPaperTable), -1);
  EXPECT_EQ(5, fax::ValueToComboPosition(9, papers)) << "A4 is the sixth paper";
  EXPECT_EQ(257, fax::ComboPositionToValue(4, papers));
}

}  // namespace
