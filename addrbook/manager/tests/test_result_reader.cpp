// The find dialog's reader of the directory query's result file names its sections as the writer
// does: a section text that holds other conversions than the number is read as plain text.
#include <gtest/gtest.h>
#include <mfptest/root.h>

#include <fstream>

#include "find.h"

namespace {

class ResultReader : public mfptest::TestRoot {};

TEST_F(ResultReader, SectionTextsWithOtherConversionsAreReadAsTheWriterNamedThem) {
  {
    std::ofstream out(Host("drive_c/Users/tester/ldap_x.dat"), std::ios::binary);
    out << "[%s%s%n Entry1]\r\nDisplay Name=Anna\r\n[%s%s%n Entry2]\r\nDisplay Name=Ben\r\n";
  }
  std::vector<std::u16string> keys(12);
  keys[5] = u"Display Name";
  const abmanager::ResultFileReader reader("%s%s%n Entry%d", keys, u"C:\\Users\\tester\\ldap_x.dat");
  abmanager::FindHit first, second, third;
  reader.Read(1, &first);
  reader.Read(2, &second);
  reader.Read(3, &third);
  EXPECT_EQ("Anna", first.display);
  EXPECT_EQ("Ben", second.display);
  EXPECT_EQ("", third.display);
}

}  // namespace
