/*
 * Tests the process-wide reader against small XML files written to a test root. The fixture's Open
 * writes the content and makes that file the remembered one, after which the lookups under test
 * read it by themselves. The remembered path outlives a test, so each test begins by opening its
 * own file.
 */
#include "xmlvalue/xmlvalue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "mfptest/root.h"

namespace {

class XmlValueTest : public mfptest::TestRoot {
 protected:
  // Writes the file and opens it through the process-wide reader.
  int32_t Open(const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before OpenXmlFile reads it.
    std::ofstream(Host("drive_c/Users/tester/set.xml"), std::ios::binary) << content;
    return xmlvalue::OpenXmlFile(u"C:\\Users\\tester\\set.xml");
  }
};

// One row gives the expected results of both lookups, value for GetXmlVal and attr for
// GetXmlAttrVal, on the same file and option.
struct ValueCase {
  const char* name;
  const char* xml;
  const char16_t* option;
  int32_t value;
  int32_t attr;
};

const char* const kDevOptions =
    "<?xml version=\"1.0\"?><Options><Valid>1</Valid>"
    "<Paper><Tray1 def=\"0\">4</Tray1><Tray2>7</Tray2></Paper></Options>";

// In last_in_document_wins the value 3 comes from the second Opt but the attribute 1 from the
// first, because the second has none. In root_matches_value_not_attr the walk starts at the root
// and finds 5, while the attribute lookup searches only below the root and gives 0.
const ValueCase kCases[] = {
    {"valid_on", kDevOptions, u"Valid", 1, 0},
    {"nested_value", kDevOptions, u"Tray2", 7, 0},
    {"missing_key", kDevOptions, u"Memory", 0, 0},
    {"valid_zero", "<o><Valid>0</Valid></o>", u"Valid", 0, 0},
    {"valid_two", "<o><Valid>2</Valid></o>", u"Valid", 2, 0},
    {"valid_word", "<o><Valid>yes</Valid></o>", u"Valid", 0, 0},
    {"valid_empty", "<o><Valid/></o>", u"Valid", 0, 0},
    {"leading_space", "<o><Valid> 1</Valid></o>", u"Valid", 1, 0},
    {"trailing_junk", "<o><Valid>1x</Valid></o>", u"Valid", 1, 0},
    {"negative", "<o><Valid>-12</Valid></o>", u"Valid", -12, 0},
    {"huge_saturates", "<o><Valid>99999999999999</Valid></o>", u"Valid", INT32_MAX, 0},
    {"case_sensitive", "<o><valid>1</valid></o>", u"Valid", 0, 0},
    {"child_text_joins", "<o><Valid>1<x>2</x></Valid></o>", u"Valid", 12, 0},
    {"last_in_document_wins", "<o><A><Opt a=\"1\">1</Opt></A><B><Opt>3</Opt></B></o>", u"Opt", 3, 1},
    {"root_matches_value_not_attr", "<Opt a=\"1\">5</Opt>", u"Opt", 5, 0},
    {"last_attribute_wins", "<o><Opt a=\"1\" b=\"0\">1</Opt></o>", u"Opt", 1, 0},
    {"attr_of_earlier_kept", "<o><Opt a=\"1\">1</Opt><Opt>1</Opt></o>", u"Opt", 1, 1},
    // Comments are neither options nor part of an option's text: the comment inside Valid
    // would make it 71, the later comment naming Valid would make it 0.
    {"comment_never_matches", "<o><Valid><!--7-->1</Valid><!--Valid--></o>", u"Valid", 1, 0},
};

TEST_F(XmlValueTest, ValuesAndAttributes) {
  for (const ValueCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this check a file that fails to load would pass the rows that expect 0. A failure
    // here ends the whole test, not just the row.
    ASSERT_EQ(1, Open(c.xml));
    EXPECT_EQ(c.value, xmlvalue::GetXmlVal(c.option));
    EXPECT_EQ(c.attr, xmlvalue::GetXmlAttrVal(c.option));
  }
}

TEST_F(XmlValueTest, DamagedOrMissingFileReadsZero) {
  // Two of these hold a Valid of 1 before the damage, so a parser that kept the readable part
  // would return 1 instead of 0.
  const char* const damaged[] = {"", "<o><Valid>1</Valid>", "<o><Valid>1</o>", "not xml", "<o/><p/>"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    EXPECT_EQ(0, Open(text));
    EXPECT_EQ(0, xmlvalue::GetXmlVal(u"Valid"));
    EXPECT_EQ(0, xmlvalue::GetXmlAttrVal(u"Valid"));
  }
  EXPECT_EQ(0, xmlvalue::OpenXmlFile(u"C:\\Users\\tester\\absent.xml"));
  EXPECT_EQ(0, xmlvalue::GetXmlVal(u"Valid"));
}

TEST_F(XmlValueTest, EachCallReadsTheFileAnew) {
  ASSERT_EQ(1, Open("<o><Valid>1</Valid></o>"));
  EXPECT_EQ(1, xmlvalue::GetXmlVal(u"Valid"));
  // Rewritten without another OpenXmlFile, so the 0 below can only come from a new parse.
  std::ofstream(Host("drive_c/Users/tester/set.xml"), std::ios::binary) << "<o><Valid>0</Valid></o>";
  EXPECT_EQ(0, xmlvalue::GetXmlVal(u"Valid"));
}

TEST_F(XmlValueTest, AnsiFormsIgnoreTheGroupAndPathIsCut) {
  ASSERT_EQ(1, Open("<o><G1><Opt k=\"1\">1</Opt></G1></o>"));
  EXPECT_EQ(1, xmlvalue::OpenXmlFileA("C:\\Users\\tester\\set.xml"));
  // Opt lies inside G1, yet it is found under another group name.
  EXPECT_EQ(1, xmlvalue::GetXmlValA("OtherGroup", "Opt"));
  EXPECT_EQ(1, xmlvalue::GetXmlAttrValA("Opt"));
  // 3 + 400 = 403 characters, of which 259 are remembered although the open returns 0.
  std::u16string long_path = u"C:\\" + std::u16string(400, u'a');
  EXPECT_EQ(0, xmlvalue::OpenXmlFile(long_path));
  EXPECT_EQ(259u, xmlvalue::RememberedXmlPath().size());
}

}  // namespace
