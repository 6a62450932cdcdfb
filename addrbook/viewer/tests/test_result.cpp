// The result file for the caller: golden bytes at the record offsets the caller reads, texts
// converted from the ANSI code page, and a file that cannot be written.
#include <gtest/gtest.h>
#include <mfptest/root.h>
#include <mfptest/sweep.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plat/testing/machine.h"
#include "result.h"

namespace {

using abviewer::Destination;

// The expected file, built from offsets: UTF-16LE text at `offset`, u32 at `offset`.
class Golden {
 public:
  // The buffer starts as all zeros, so every byte a test does not set is expected to be zero. This
  // also covers the terminators and the unused tail of each text field.
  explicit Golden(std::size_t size) : bytes_(size, '\0') {}
  // Writes no terminator and clears nothing behind the text, so it relies on the zero fill.
  // Writing a shorter text over a longer one would leave the old tail. The offset is in bytes and
  // nothing is bounds-checked, so offset + 2 * length must stay within the size given to the
  // constructor.
  Golden& Text(std::size_t offset, std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      bytes_[offset + 2 * i] = static_cast<char>(s[i] & 0xFF);
      bytes_[offset + 2 * i + 1] = static_cast<char>(s[i] >> 8);
    }
    return *this;
  }
  // Stores the low byte first, whatever the byte order of the host: 1 becomes 01 00 00 00.
  Golden& U32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Finds the first differing byte within the common length. When that part is equal, the difference
// can only be the length, so it gives the two sizes. The offset can be looked up against the field
// offsets used in the tests.
std::string Hex(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// Gives each text field its own value, so a field written at another field's offset shows up in
// the comparison. The second fax number appears in no expected file: its digits turning up
// anywhere would fail the test.
Destination Smith() {
  Destination d;
  auto& c = d.contact;
  std::strcpy(c.prefix, "Mr");
  std::strcpy(c.first_name, "John");
  std::strcpy(c.last_name, "Smith");
  std::strcpy(c.suffix, "Jr");
  std::strcpy(c.display_name, "Mr John Smith Jr");
  std::strcpy(c.company_name, "Example Ltd");
  std::strcpy(c.department_name, "Sales");
  std::strcpy(c.email, "john@example.com");
  std::strcpy(c.first_fax, "5551234");
  std::strcpy(c.second_fax, "5559999");
  std::strcpy(c.sub_address, "12");
  std::strcpy(c.sender_id, "34");
  std::strcpy(c.sep, "56");
  std::strcpy(c.password, "78");
  std::strcpy(c.furigana, "smith");
  c.use_device_settings = 1;
  d.group_name = "Team";
  return d;
}

// These seven texts sit at the same offsets in mail and fax records, so one helper serves both.
// The base is the start of the record in the file, not in the record list.
void Names(Golden& g, std::size_t base) {
  g.Text(base + 0, u"Mr").Text(base + 12, u"John").Text(base + 78, u"Smith").Text(base + 144, u"Jr");
  g.Text(base + 156, u"Mr John Smith Jr").Text(base + 358, u"Example Ltd").Text(base + 488, u"Sales");
}

TEST(ResultFile, MailOnly) {
  // An eight-byte header holds the mail count at 0 and the fax count at 4. Mail records of 1268
  // bytes follow.
  Golden g(8 + 1268);
  g.U32(0, 1).U32(4, 0);
  Names(g, 8);
  // The fax number, sub-address, sender id and password are not set here, so the mail record must
  // leave them out although the contact has them. The flag at 1264 is the last field and ends the
  // record at 1268.
  g.Text(8 + 618, u"john@example.com").Text(8 + 1004, u"Team").Text(8 + 1134, u"smith").U32(8 + 1264, 1);
  const std::string got = abviewer::ResultFileBytes({Smith()}, {}, 1252);
  EXPECT_EQ(g.bytes(), got) << Hex(g.bytes(), got);
}

TEST(ResultFile, BothKindsOfOneContactInListOrder) {
  Destination other = Smith();
  std::strcpy(other.contact.display_name, "Mr Smith John Jr");
  other.contact.use_device_settings = 0;
  other.group_name.clear();
  // Fax records are 1308 bytes and come after all mail records: 8 + 1268 + 2 * 1308 = 3892 bytes,
  // with the fax records starting at 1276 and 2584.
  Golden g(8 + 1268 + 2 * 1308);
  g.U32(0, 1).U32(4, 2);
  Names(g, 8);
  g.Text(8 + 618, u"john@example.com").Text(8 + 1004, u"Team").Text(8 + 1134, u"smith").U32(8 + 1264, 1);
  for (std::size_t base : {std::size_t{8 + 1268}, std::size_t{8 + 1268 + 1308}}) {
    Names(g, base);
    // Offset 618 holds the e-mail address in a mail record but the first fax number in a fax
    // record. The layouts differ from there on, so the group name moves from 1004 to 1044 and the
    // flag from 1264 to 1304.
    g.Text(base + 618, u"5551234").Text(base + 876, u"12").Text(base + 918, u"34").Text(base + 960, u"56");
    g.Text(base + 1002, u"78").Text(base + 1174, u"smith");
  }
  // Set for the first fax record only. The second has an empty group name and flag 0, which the
  // zero fill already expects.
  g.Text(8 + 1268 + 1044, u"Team").U32(8 + 1268 + 1304, 1);
  // Replaces the name that Names wrote. Both names are 16 characters long, so nothing of the first
  // one is left behind.
  g.Text(8 + 1268 + 1308 + 156, u"Mr Smith John Jr");
  const std::string got = abviewer::ResultFileBytes({Smith()}, {Smith(), other}, 1252);
  EXPECT_EQ(g.bytes(), got) << Hex(g.bytes(), got);
}

TEST(ResultFile, AllRemovedIsEightZeroBytes) {
  EXPECT_EQ(std::string(8, '\0'), abviewer::ResultFileBytes({}, {}, 1252));
}

TEST(ResultFile, TextsFromTheCodePage) {
  Destination d;
  std::strcpy(d.contact.last_name, "\x8e\x52\x93\x63");  // Yamada in code page 932
  std::strcpy(d.contact.first_name, "\xe9t\xe9");        // "été" in code page 1252
  d.group_name = std::string(70, 'g');                   // longer than the field: cut to 64
  const std::string j = abviewer::ResultFileBytes({d}, {}, 932);
  // The explicit lengths here and below are needed because the expected bytes contain zeros, at
  // which a plain literal would end. The last two bytes check the terminator.
  EXPECT_EQ(std::string("\x71\x5c\x30\x75\0\0", 6), j.substr(8 + 78, 6));
  const std::string w = abviewer::ResultFileBytes({d}, {}, 1252);
  EXPECT_EQ(std::string("\xe9\0t\0\xe9\0\0\0", 8), w.substr(8 + 12, 8));
  // Reads 65 units, the 64 kept characters and the terminator. They fill the field exactly: 1004 +
  // 2 * 65 = 1134, where the next text starts.
  std::u16string group(reinterpret_cast<const char16_t*>(w.data() + 8 + 1004), 65);
  EXPECT_EQ(std::u16string(64, u'g') + u'\0', group);
}

class ResultWriter : public mfptest::TestRoot {};

TEST_F(ResultWriter, WholeFileOrNone) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/Fax"));
  const std::string bytes = abviewer::ResultFileBytes({Smith()}, {}, 1252);
  ASSERT_TRUE(abviewer::WriteResultFile(u"C:\\Users\\tester\\Fax\\FaxData", bytes));
  EXPECT_EQ(bytes.size(), std::filesystem::file_size(Host("drive_c/Users/tester/Fax/FaxData")));
  // A missing parent folder makes the write fail and is not created on the way.
  EXPECT_FALSE(abviewer::WriteResultFile(u"C:\\Users\\tester\\Missing\\FaxData", bytes));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/Missing")));
  std::filesystem::create_directories(Host("drive_c/Users/tester/Fax/Folder"));
  EXPECT_FALSE(abviewer::WriteResultFile(u"C:\\Users\\tester\\Fax\\Folder", bytes)) << "a folder in the way";
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/Users/tester/Fax/Folder")));
}

// A result file written over an earlier one, failed at any of its file calls (a torn write
// among them): the file is whole, or none is left (the earlier one goes, as for any failure),
// and no temporary stays beside it.
TEST_F(ResultWriter, AWriteFailedAtAnyCallLeavesAWholeFileOrNone) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/Fax"));
  const auto host = Host("drive_c/Users/tester/Fax/FaxData");
  const std::string bytes = abviewer::ResultFileBytes({Smith(), Smith()}, {Smith()}, 1252);
  // The three callbacks put an earlier file in place, do the write, and check what is left given
  // its result.
  const auto report = mfptest::SweepCalls(
      "viewer result file", [&] { std::ofstream(host, std::ios::binary | std::ios::trunc) << "earlier"; },
      [&] { return abviewer::WriteResultFile(u"C:\\Users\\tester\\Fax\\FaxData", bytes); },
      [&](const mfptest::SweptCall& call, bool ok) {
        if (ok) {
          std::ifstream in(host, std::ios::binary);
          EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(in), {}));
        } else if (call.kind != plat::FaultCall::FileDelete) {
          // Not checked when the failing call is the deletion itself, since the earlier file may
          // then still be there.
          EXPECT_FALSE(std::filesystem::exists(host));
        }
        EXPECT_TRUE(mfptest::StrayTemporaries(host.parent_path()).empty());
      },
      {mfptest::kFileCalls});
  // Without at least one counted failure the checks for a failed write could pass without having
  // run.
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
