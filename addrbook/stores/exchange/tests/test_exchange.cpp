// Exchange lines byte for byte, widths, separators inside values, line limits and the
// reader's errors; files in the profile folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "exchange/exchange.h"
#include "mfptest/root.h"
#include "mfptest/sweep.h"
#include "win/fileapi.h"

namespace {

using exchange::ContactExchangeRecord;
using exchange::GroupExchangeRecord;
using exchange::LineStatus;

// The numbers are nearly all different, so two swapped fields would show. Prefix, suffix,
// option_type and use_device_settings keep their defaults and cover empty texts and zeros among
// filled fields; page_width covers the minus sign.
ContactExchangeRecord Sample() {
  ContactExchangeRecord r;
  r.furigana = "kana";
  r.first_name = "Ann";
  r.last_name = "Lee";
  r.company_name = "Acme";
  r.department_name = "Sales";
  r.first_fax = "0301";
  r.second_fax = "0302";
  r.email = "ann@example.org";
  r.notes = "note";
  r.display_name = "Ann Lee";
  r.one_touch_id = "12";
  r.sub_address = "sa";
  r.sender_id = "sid";
  r.sep = "sep";
  r.password = "pw";
  r.oversea_calls = 1;
  r.error_correction_mode = 2;
  r.print_transmission_report = 3;
  r.attenuation = 4;
  r.short_protocol = 5;
  r.line_monitor = 6;
  r.transmission_type = 7;
  r.line_selection = 8;
  r.fax_mode = 9;
  r.resolution = 10;
  r.compression = 11;
  r.page_width = -12;
  r.device_text1 = "d1";
  r.device_text2 = "d2";
  r.device_text3 = "d3";
  r.member_number = 44;
  return r;
}

TEST(ExchangeLines, ContactAndGroupLinesMatchTheFormat) {
  EXPECT_EQ(
      "kana/*/Ann/*/Lee/*/Acme/*/Sales/*/0301/*/0302/*/ann@example.org/*/note/*//*//*/Ann Lee/*/12/*/"
      "sa/*/sid/*/sep/*/pw/*/1/*/2/*/3/*/4/*/5/*/6/*/7/*/8/*/9/*/0/*/10/*/11/*/-12/*/d1/*/d2/*/d3/*/"
      "44/*/0/*/\n",
      exchange::FormatContactLine(Sample(), 1252));
  std::string empty = exchange::FormatContactLine({}, 1252);
  // 35 separators of 3 bytes, 15 digits and the line feed: 105 + 15 + 1 = 121.
  EXPECT_EQ(121u, empty.size());  // 20 empty texts and 15 zeros
  EXPECT_EQ(
      "/*//*//*//*//*//*//*//*//*//*//*//*//*//*//*//*//*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/"
      "0/*/0/*//*//*//*/0/*/0/*/\n",
      empty);
  // The values follow the line order, so the expected line can be read off field by field.
  GroupExchangeRecord g{1, "Team", 3, "mail@x", "0300", 44, 2, 7, "tiimu"};
  EXPECT_EQ("1/*/Team/*/3/*/mail@x/*/0300/*/44/*/2/*/7/*/tiimu/*/\n", exchange::FormatGroupLine(g, 1252));
}

TEST(ExchangeLines, TextsAreCutToTheirWidthsOnCharacterBoundaries) {
  // In the third row the value has 35 bytes: 1 for the "a", 2 for the double-byte character, 30
  // for the "b"s and 2 for the last character. The cut to 32 leaves 29 of the "b"s. The last row
  // has 33 bytes, mixing lead bytes with 0xA0.
  struct Case {
    unsigned cp;
    std::string first_name;
    std::string want;
  };
  const std::string kana32(32, '\x82');  // 0x82 is a lead byte in 932, a letter in 1252
  const Case cases[] = {
      {1252, std::string(40, 'a'), std::string(32, 'a')},
      {1252, kana32 + "x", kana32},
      {932, "a" + std::string("\x82\xA0", 2) + std::string(30, 'b') + "\x82\xA0", "a\x82\xA0" + std::string(29, 'b')},
      {932, std::string("b") + std::string(16, '\x82') + std::string(16, '\xA0'), ""},
  };
  for (const Case& c : cases) {
    ContactExchangeRecord r;
    r.first_name = c.first_name;
    ContactExchangeRecord back;
    std::string line = exchange::FormatContactLine(r, c.cp);
    // ParseContactLine expects the line without its line feed; left on, it would be text behind
    // the last separator and give kFieldCount.
    line.pop_back();
    ASSERT_EQ(LineStatus::kOk, exchange::ParseContactLine(line, &back));
    // An empty `want` means that no exact result is laid down for the row; only the parse and the
    // width below are checked.
    if (!c.want.empty()) {
      EXPECT_EQ(c.want, back.first_name);
    }
    EXPECT_LE(back.first_name.size(), 32u);
  }
}

TEST(ExchangeLines, SeparatorsInsideValuesCannotShiftFields) {
  ContactExchangeRecord r = Sample();
  // Three shapes of the same danger: a separator in the middle, half a separator at the end that
  // the real one would complete, and two separators back to back.
  r.first_fax = "12/*/34";
  r.password = "end/*";
  r.notes = "/*//*/";
  std::string line = exchange::FormatContactLine(r, 1252);
  line.pop_back();
  ContactExchangeRecord back;
  ASSERT_EQ(LineStatus::kOk, exchange::ParseContactLine(line, &back));
  EXPECT_EQ("12/ */34", back.first_fax);
  EXPECT_EQ("end/ *", back.password);
  // These are the fields that would suffer. A separator left in first_fax would push "34" into
  // second_fax, the ending of password would spill into oversea_calls, and member_number near the
  // end of the line would show any shift before it.
  EXPECT_EQ(Sample().second_fax, back.second_fax);
  EXPECT_EQ(Sample().oversea_calls, back.oversea_calls);
  EXPECT_EQ(Sample().member_number, back.member_number);
}

TEST(ExchangeLines, AnOverlongRecordIsCutToTheWriterBuffer) {
  ContactExchangeRecord r = Sample();
  // With these texts the line comes to 1,116 bytes: 990 of text, 20 of numbers, 105 of separators
  // and the line feed. That is 96 too many.
  r.furigana = std::string(64, 'f');
  r.company_name = std::string(64, 'c');
  r.department_name = std::string(64, 'd');
  r.first_fax = std::string(128, '1');
  r.second_fax = std::string(128, '2');
  r.email = std::string(192, 'e');
  r.notes = std::string(256, 'n');
  r.display_name = std::string(70, 'D');
  bool cut = false;
  std::string line = exchange::FormatContactLine(r, 1252, &cut);
  EXPECT_TRUE(cut);
  // Exactly the limit, because every character is one byte in 1252 and so the cut loses nothing
  // extra at a boundary.
  EXPECT_EQ(exchange::kWriterLineBytes, line.size());
  ContactExchangeRecord back;
  line.pop_back();
  ASSERT_EQ(LineStatus::kOk, exchange::ParseContactLine(line, &back));
  EXPECT_EQ(r.email, back.email);          // kept
  EXPECT_EQ(r.first_fax, back.first_fax);  // kept
  // Notes alone can give up the 96 bytes and keep 160, which is why the texts later in the cut
  // order come back unchanged.
  EXPECT_LT(back.notes.size(), 256u);      // notes given up first
  // The same flag is passed again while still true, to show that a line that fits sets it back to
  // false.
  EXPECT_FALSE(exchange::FormatContactLine(Sample(), 1252, &cut).empty());
  EXPECT_FALSE(cut);
}

TEST(ExchangeReader, BadLinesAreReportedAndTheOthersRead) {
  std::string good = exchange::FormatContactLine(Sample(), 1252);
  // Filler that goes into the notes. The reader checks only the length of the whole line, not the
  // width of a field, so notes this long still parse.
  std::string longest = std::string(exchange::kReaderLineBytes - good.size(), 'x');
  std::string at_limit = good;
  at_limit.insert(at_limit.find("note/*/"), longest);  // exactly 1,047 bytes with the line feed
  ASSERT_EQ(exchange::kReaderLineBytes, at_limit.size());
  struct Case {
    const char* what;
    std::string line;
    LineStatus want;
  };
  const Case cases[] = {
      {"a well-formed line", good, LineStatus::kOk},
      {"1,047 bytes", at_limit, LineStatus::kOk},
      {"1,048 bytes", "y" + at_limit, LineStatus::kTooLong},
      {"a field too few", good.substr(7), LineStatus::kFieldCount},
      {"no separator after the last field", good.substr(0, good.size() - 4) + "\n", LineStatus::kFieldCount},
      {"text where a number belongs",
       [&] {
         std::string s = good;
         s.replace(s.find("/*/1/*/2/*/"), 7, "/*/x/*/");
         return s;
       }(),
       LineStatus::kBadNumber},
      {"a carriage return before the line feed", good.substr(0, good.size() - 1) + "\r\n", LineStatus::kFieldCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = exchange::ParseContactFile(good + c.line + good.substr(0, good.size() - 1));
    EXPECT_EQ(c.want == LineStatus::kOk ? 3u : 2u, result.records.size());
    if (c.want != LineStatus::kOk) {
      ASSERT_EQ(1u, result.errors.size());
      EXPECT_EQ(2u, result.errors[0].line_number);
      EXPECT_EQ(c.want, result.errors[0].status);
    }
    EXPECT_EQ(Sample(), result.records.front());
  }
  // The second line lacks the ninth field and splits into 9 elements instead of 10.
  auto groups = exchange::ParseGroupFile("1/*/A/*/0/*//*//*/5/*/1/*/9/*/a/*/\n1/*/A/*/0/*//*//*/5/*/1/*/9/*/\n");
  EXPECT_EQ(1u, groups.records.size());
  EXPECT_EQ(9, groups.records[0].group_number);
  ASSERT_EQ(1u, groups.errors.size());
  EXPECT_EQ(LineStatus::kFieldCount, groups.errors[0].status);
}

// The file tests use Windows paths such as C:\Users\tester, and Host gives the place under drive_c
// where the same file can be looked at directly.
class ExchangeFiles : public mfptest::TestRoot {};

// Values that could break a line or shift its fields: each record still comes back whole, as
// one line with every field in its place; line breaks and other control characters are blanks.
TEST_F(ExchangeFiles, EveryRecordArrivesWholeWhateverItsTexts) {
  // Each control character becomes one blank, so CR LF leaves two. The "b" in the control
  // character row is added separately because "\x7fb" would be read as one longer escape. The last
  // row has 0x5C as the second half of a character, which has to stay while the line end behind it
  // goes.
  struct Case {
    const char* what;
    unsigned cp;
    std::string value, want;
  } const cases[] = {
      {"CR LF", 1252, "line one\r\nline two", "line one  line two"},
      {"LF", 1252, "a\nb", "a b"},
      {"CR", 1252, "a\rb", "a b"},
      {"tab", 1252, "a\tb", "a b"},
      {"other control characters", 1252, std::string("a\x01\x1f\x7f", 4) + "b", "a   b"},
      {"separator", 1252, "A/*/B", "A/ */B"},
      {"non-ASCII", 1252, "M\xFCller", "M\xFCller"},
      {"double-byte", 932, "\x93\xFA\x96\x7B\x8C\xEA", "\x93\xFA\x96\x7B\x8C\xEA"},
      {"double-byte with a trail byte that is a backslash", 932, "\x83\x5C\r\n", "\x83\x5C  "},
  };
  const std::u16string contacts = exchange::ExchangeFilePath(exchange::kFtpContactFile);
  const std::u16string groups = exchange::ExchangeFilePath(exchange::kFtpGroupFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContactExchangeRecord r = Sample();
    // One value goes into three texts of different widths, each with other fields behind it that a
    // stray separator would shift.
    r.notes = r.first_name = r.email = c.value;
    // Here the value also sits in furigana, the last field, right before the separator that closes
    // the line.
    GroupExchangeRecord g{1, c.value, 3, c.value, "", 44, 2, 7, c.value};
    // The plain record on the second line would be the one to break if the first line ended early
    // or ran on.
    ASSERT_TRUE(exchange::WriteContactFile(contacts, {r, Sample()}, c.cp));
    ASSERT_TRUE(exchange::WriteGroupFile(groups, {g, g}, c.cp));
    auto back = exchange::ReadContactFile(contacts);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->errors.empty());
    ASSERT_EQ(2u, back->records.size());
    const ContactExchangeRecord& first = back->records[0];
    for (const std::string* text : {&first.notes, &first.first_name, &first.email}) EXPECT_EQ(c.want, *text);
    EXPECT_EQ(Sample().member_number, first.member_number);
    EXPECT_EQ(Sample(), back->records[1]);
    auto gback = exchange::ReadGroupFile(groups);
    ASSERT_TRUE(gback && gback->errors.empty());
    ASSERT_EQ(2u, gback->records.size());
    // The second of two equal records is compared because it also depends on the first having
    // ended in the right place.
    const GroupExchangeRecord& second = gback->records[1];
    EXPECT_EQ((GroupExchangeRecord{1, c.want, 3, c.want, "", 44, 2, 7, c.want}), second);
  }
}

TEST_F(ExchangeFiles, WrittenInTheProfileFolderAndReadBack) {
  auto contacts = exchange::ExchangeFilePath(exchange::kSnmpContactFile);
  auto groups = exchange::ExchangeFilePath(exchange::kSnmpGroupFile);
  EXPECT_EQ(u"C:\\Users\\tester\\fax_SnmpAbv_Contact.dat", contacts);
  EXPECT_EQ(u"C:\\Users\\tester\\fax_groupSnmpAbv_Group.dat", groups);
  ContactExchangeRecord japanese = Sample();
  japanese.first_name = "\x82\xA0\x82\xA2";  // Shift_JIS bytes go through unchanged
  // The record in the middle has only defaults. It must come back as a record of its own and not
  // be taken for a blank line.
  std::vector<ContactExchangeRecord> rows = {Sample(), {}, japanese};
  // Two memberships of group 3 that differ only in the member number, one line each.
  std::vector<GroupExchangeRecord> members = {{1, "G", 0, "", "", 44, 1, 3, "g"}, {1, "G", 0, "", "", 45, 1, 3, "g"}};
  ASSERT_TRUE(exchange::WriteContactFile(contacts, rows, 932));
  ASSERT_TRUE(exchange::WriteGroupFile(groups, members, 932));
  EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/fax_SnmpAbv_Contact.dat")));
  auto back = exchange::ReadContactFile(contacts);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->errors.empty());
  EXPECT_EQ(rows, back->records);
  auto gback = exchange::ReadGroupFile(groups);
  ASSERT_TRUE(gback);
  EXPECT_EQ(members, gback->records);
  // A writer empties an existing file; no contacts leave a 0-byte file.
  ASSERT_TRUE(exchange::WriteContactFile(contacts, {}, 932));
  EXPECT_EQ(0u, std::filesystem::file_size(Host("drive_c/Users/tester/fax_SnmpAbv_Contact.dat")));
  // A missing file is nullopt, unlike the 0-byte file above, which would be a result without
  // records.
  EXPECT_FALSE(exchange::ReadContactFile(u"C:\\Users\\tester\\missing.dat"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

// A writer shares nothing and a reader only reading, so neither meets the other's half-done
// file; a read-only file is not written over.
TEST_F(ExchangeFiles, ShareModesAndTheReadOnlyAttributeHold) {
  const std::u16string path = exchange::ExchangeFilePath(exchange::kSnmpContactFile);
  ASSERT_TRUE(exchange::WriteContactFile(path, {Sample()}, 1252));
  // `read` and `write` tell whether ReadContactFile and WriteContactFile succeed while the handle
  // is open. The second row shows that a write is refused even though the open handle would share
  // writing. In the third row it is the reader that does not put up with a handle that can write.
  struct Case {
    const char* name;
    DWORD access, share;
    bool read, write;
  } cases[] = {
      {"a reader that shares reading", GENERIC_READ, FILE_SHARE_READ, true, false},
      {"a reader that shares everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true, false},
      {"a writer that shares everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(c.read, exchange::ReadContactFile(path).has_value());
    // The error is checked straight after the call it belongs to, before the write below can set
    // another.
    if (!c.read) EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    // Every row expects a refusal here. A write that got through would empty the file, and the
    // comparison at the end of the test would fail.
    EXPECT_EQ(c.write, exchange::WriteContactFile(path, {}, 1252));
    if (!c.write) EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    // Closed before the next row, so that each row meets only its own handle.
    CloseHandle(h);
  }
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(exchange::WriteContactFile(path, {}, 1252));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // Reading is still allowed with the attribute set, and the sample written at the start is still
  // there after four refused writes.
  auto kept = exchange::ReadContactFile(path);
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::vector<ContactExchangeRecord>{Sample()}, kept->records);
}

// An exchange file written again, failed at any of its file calls (a torn write among them):
// the earlier file stays whole and passes the reader, and nothing else is left beside it.
TEST_F(ExchangeFiles, AWriteFailedAtAnyCallLeavesTheEarlierFileWhole) {
  const std::u16string path = exchange::ExchangeFilePath(exchange::kSnmpContactFile);
  const std::vector<ContactExchangeRecord> before = {Sample()};
  // 40 records against one, so the old and the new contents cannot be mistaken for each other, nor
  // can a file that holds only part of the new lines.
  std::vector<ContactExchangeRecord> after(40, Sample());
  after[7].first_name = "Seventh";
  // The first function puts the earlier file in place, the second is the write under test, and the
  // third checks what is on disk, with `ok` telling whether that write reported success.
  const auto report = mfptest::SweepCalls(
      "contact exchange file", [&] { ASSERT_TRUE(exchange::WriteContactFile(path, before, 1252)); },
      [&] { return exchange::WriteContactFile(path, after, 1252); },
      [&](const mfptest::SweptCall&, bool ok) {
        auto back = exchange::ReadContactFile(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->errors.empty());
        // The return value has to match the file: true means all 40 new records, false means the
        // one earlier record, with no state in between.
        EXPECT_EQ(ok ? after : before, back->records);
        EXPECT_TRUE(mfptest::StrayTemporaries(Host("drive_c/Users/tester")).empty());
      },
      {mfptest::kFileCalls});
  // Without a failed write, the check above would have seen only its `after` side and shown
  // nothing about the earlier file.
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
