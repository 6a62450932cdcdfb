// The recipient list and its destination files in the user's fax folder.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "destinations.h"
#include "fax_fixture.h"
#include "mfptest/sweep.h"
#include "plat/unicode.h"

namespace {

using fax::RecipientNode;
using faxtest::At;

// Tests here drive the recipient list through the fax functions and then look at the raw files in
// the user's fax folder, or plant raw files there and read them back. SenderInfo is the kept file
// and SenderInfo_appl the one for the job. Install() must come before either is used, since
// printer_ is what leads the functions to the folder.
class FaxDestinationTest : public faxtest::FaxTest {
 protected:
  // The path is mapped through Host, so the driver's C: drive is a directory of the test's own.
  // WriteFile and FileBytes both start from here and meet the same files as the driver.
  std::filesystem::path FaxFolder() const { return Host("drive_c/Users/tester/Korvath/QTR5040/Fax"); }
  // A file that cannot be opened gives an empty vector, just as a file of zero bytes does; a test
  // that must tell the two apart asks std::filesystem::exists.
  std::vector<BYTE> FileBytes(const std::string& name) const {
    std::ifstream in(FaxFolder() / name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  // Creates the folder first, so a test can plant a file before the driver has written one. An
  // existing file is truncated, and the temporary stream closes at the end of the statement, so
  // the bytes are on disk for the next read.
  void WriteFile(const std::string& name, const std::vector<BYTE>& bytes) const {
    std::filesystem::create_directories(FaxFolder());
    std::ofstream(FaxFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// The list's entries as "F:<number>|<sub>|<sid>|<flag>" and "M:<address>|<flag>", then the
// last node's totals.
std::string Describe(const RecipientNode& head) {
  // A node without a record is skipped, as the head of an empty list is; a list with no records at
  // all gives an empty string, without the word "totals".
  std::string s;
  const fax::RecipientRecord* last = nullptr;
  for (const RecipientNode* n = &head; n; n = n->next.get()) {
    if (!n->record) continue;
    last = n->record.get();
    if (const auto* f = n->record->fax.get())
      s += "F:" + plat::ToUtf8(f->fax_number) + "|" + plat::ToUtf8(f->sub_address) + "|" + plat::ToUtf8(f->sender_id) +
           "|" + std::to_string(f->use_device_settings) + " ";
    else if (const auto* m = n->record->mail.get())
      s += "M:" + plat::ToUtf8(m->mail_address) + "|" + std::to_string(m->use_device_settings) + " ";
  }
  // Totals come from the last record, not from a count of the entries, so a trailer that disagrees
  // with its list shows up in the text.
  if (last) s += "totals " + std::to_string(last->fax_count) + "/" + std::to_string(last->mail_count);
  return s;
}

TEST_F(FaxDestinationTest, BothFilesHoldTheListInOrderWithTheTotalsAfterTheLastEntry) {
  Install();
  RecipientNode list;
  // 128 digits fill the number field to its end, leaving no room for a terminator; the reader has
  // to stop at the field's width.
  const std::u16string long_number(128, u'7');
  fax::AppendRecipient(list, fax::MakeFaxEntry(u"Ann", long_number, u"12345678901234567890", u"99", 1), nullptr);
  fax::AppendRecipient(list, nullptr, fax::MakeMailEntry(u"Bob", u"bob@example.com"));
  ASSERT_TRUE(fax::WriteSenderInfo(list, printer_));
  ASSERT_TRUE(fax::WriteSenderInfoAppl(list, printer_));
  const std::vector<BYTE> kept = FileBytes("SenderInfo"), job = FileBytes("SenderInfo_appl");
  // One fax entry of 1194 bytes, one mail entry of 1162 and a trailer of 10 make 2366. The offsets
  // checked below follow from this: the mail entry starts at 1194, the trailer at 1194 + 1162 =
  // 2356.
  ASSERT_EQ(1194u + 1162u + 10u, kept.size());
  EXPECT_EQ(kept.size() + 2, job.size());
  // The job file is the kept file byte for byte, followed by one more UTF-16 unit, the '*' mark at
  // 2366.
  EXPECT_EQ(std::vector<BYTE>(kept.begin(), kept.end()), std::vector<BYTE>(job.begin(), job.end() - 2));
  EXPECT_EQ(u'0', At<char16_t>(kept, 0));
  EXPECT_EQ(u'7', At<char16_t>(kept, 606 + 127 * 2));  // the 128th digit, no terminator after it
  EXPECT_EQ(1u, At<std::uint32_t>(kept, 1190));
  EXPECT_EQ(u'1', At<char16_t>(kept, 1194));
  // The trailer is the '#' tag in two bytes, then the fax total and the mail total in four bytes
  // each, which places them at 2358 and 2362.
  EXPECT_EQ(u'#', At<char16_t>(kept, 2356));
  EXPECT_EQ(1u, At<std::uint32_t>(kept, 2358));
  EXPECT_EQ(1u, At<std::uint32_t>(kept, 2362));
  EXPECT_EQ(u'*', At<char16_t>(job, 2366));

  const std::string want = "F:" + std::string(128, '7') + "|12345678901234567890|99|1 M:bob@example.com|0 totals 1/1";
  RecipientNode read, read_job;
  // The result 2 means that recipients were read; it is not their number, as the five-entry list
  // further down gives 2 as well.
  EXPECT_EQ(2, fax::ReadSenderInfo(read, printer_));
  EXPECT_EQ(want, Describe(read));
  EXPECT_EQ(2, fax::ReadJobRecipients(read_job, printer_));
  EXPECT_EQ(want, Describe(read_job));
  EXPECT_FALSE(FileBytes("SenderInfo_appl").empty());  // reading leaves the job file for the job to delete
  fax::DeleteJobRecipients(printer_);
  EXPECT_FALSE(std::filesystem::exists(FaxFolder() / "SenderInfo_appl"));
}

// The kept destination file written again, failed at any of its file calls (a torn write
// among them): the earlier file stays whole and reads back, nothing else is left beside it.
TEST_F(FaxDestinationTest, AWriteFailedAtAnyCallLeavesTheEarlierFileWhole) {
  Install();
  RecipientNode first, second;
  fax::AppendRecipient(first, fax::MakeFaxEntry(u"Ann", u"111", u"", u"", 0), nullptr);
  // Five mail entries against one fax entry make the two files differ in length as well as
  // content: 5 * 1162 + 10 = 5820 bytes against 1194 + 10 = 1204. A mixture of old and new bytes
  // can match neither.
  for (int i = 0; i < 5; ++i) fax::AppendRecipient(second, nullptr, fax::MakeMailEntry(u"Bob", u"bob@example.com"));
  ASSERT_TRUE(fax::WriteSenderInfo(first, printer_));
  const std::vector<BYTE> before = FileBytes("SenderInfo");
  ASSERT_TRUE(fax::WriteSenderInfo(second, printer_));
  const std::vector<BYTE> after = FileBytes("SenderInfo");
  RecipientNode read_before, read_after;
  const int read_whole = fax::ReadSenderInfo(read_after, printer_);
  // Puts the earlier bytes back so that the reader's answer for them is recorded too; the sweep
  // compares against both answers.
  WriteFile("SenderInfo", before);
  const int read_earlier = fax::ReadSenderInfo(read_before, printer_);
  // The first callback restores the earlier file, the second does the write under test, and the
  // third judges the outcome. The restore matters because a write that succeeded would otherwise
  // leave the new file as the next starting point.
  const auto report = mfptest::SweepCalls(
      "fax destination file", [&] { WriteFile("SenderInfo", before); },
      [&] { return fax::WriteSenderInfo(second, printer_) != 0; },
      [&](const mfptest::SweptCall&, bool ok) {
        // There are two permitted outcomes: the new bytes when the write reported success, the
        // earlier bytes when it reported failure.
        EXPECT_EQ(ok ? after : before, FileBytes("SenderInfo"));
        RecipientNode read;
        EXPECT_EQ(ok ? read_whole : read_earlier, fax::ReadSenderInfo(read, printer_));
        EXPECT_TRUE(mfptest::StrayTemporaries(FaxFolder()).empty());
      },
      {mfptest::kFileCalls});
  // Guards against a sweep that passes without having exercised a failure.
  EXPECT_GT(report.road_failed, 0u);
}

TEST_F(FaxDestinationTest, MixedListsRoundTripAndEmptyListsWriteTheirMarks) {
  Install();
  RecipientNode list;
  // The first letter picks the kind of entry, and the same text serves as name and as number or
  // address. The order f, m, f, f, m would expose a writer that groups faxes and mails.
  for (const char16_t* who : {u"f1", u"m1", u"f2", u"f3", u"m2"}) {
    if (who[0] == u'f') fax::AppendRecipient(list, fax::MakeFaxEntry(who, who), nullptr);
    else fax::AppendRecipient(list, nullptr, fax::MakeMailEntry(who, who, 1));
  }
  ASSERT_TRUE(fax::WriteSenderInfo(list, printer_));
  RecipientNode read;
  ASSERT_EQ(2, fax::ReadSenderInfo(read, printer_));
  EXPECT_EQ("F:f1|||0 M:m1|1 F:f2|||0 F:f3|||0 M:m2|1 totals 3/2", Describe(read));
  // Counts the nodes that carry a total; after reading, the totals sit on a single record and the
  // others stay at zero.
  int with_totals = 0;
  for (const RecipientNode* n = &read; n; n = n->next.get())
    with_totals += n->record && (n->record->fax_count || n->record->mail_count);
  EXPECT_EQ(1, with_totals);

  RecipientNode empty;
  // An empty list has no trailer either: the kept file has zero bytes, the job file just its
  // two-byte mark.
  ASSERT_TRUE(fax::WriteSenderInfo(empty, printer_));
  ASSERT_TRUE(fax::WriteSenderInfoAppl(empty, printer_));
  EXPECT_TRUE(FileBytes("SenderInfo").empty());
  EXPECT_EQ((std::vector<BYTE>{'*', 0}), FileBytes("SenderInfo_appl"));
  RecipientNode none, none_job;
  // Both answer 1, read but without recipients. For the job file it is the mark that earns this; a
  // job file of zero bytes gives 0, as the damage cases below show.
  EXPECT_EQ(1, fax::ReadSenderInfo(none, printer_));
  EXPECT_EQ(1, fax::ReadJobRecipients(none_job, printer_));
  EXPECT_EQ("", Describe(none_job));
}

// Files as a reader meets them: each case's bytes and what is read from them.
TEST_F(FaxDestinationTest, TheReaderKeepsWhatPrecedesADamageAndStopsThere) {
  Install();
  RecipientNode one_fax, one_mail;
  fax::AppendRecipient(one_fax, fax::MakeFaxEntry(u"A", u"123", u"", u"", 1), nullptr);
  fax::AppendRecipient(one_mail, nullptr, fax::MakeMailEntry(u"B", u"b@x"));
  const std::vector<BYTE> fax_file = fax::EncodeDestinationFile(one_fax, false);
  // Cuts the trailer off, leaving a bare entry that the cases can join with other pieces.
  const std::vector<BYTE> fax_entry(fax_file.begin(), fax_file.begin() + 1194);
  const std::vector<BYTE> mail_entry = [&] {
    std::vector<BYTE> m = fax::EncodeDestinationFile(one_mail, false);
    return std::vector<BYTE>(m.begin(), m.begin() + 1162);
  }();
  auto join = [](std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  // Totals of 7 and 9 cannot come from counting the single entry before them, so seeing them
  // proves they were read from the trailer.
  const std::vector<BYTE> trailer_7_9 = {'#', 0, 7, 0, 0, 0, 9, 0, 0, 0};
  // The two results differ in the last-resort cases, one odd byte and an empty file: 1 for the
  // kept file, 0 for the job file. The entry cut at 620 bytes still holds the number, whose three
  // digits occupy 606 to 611, but has lost the flag at 1190, which therefore reads 0 instead of 1.
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    int kept_result, job_result;
    std::string list;
  } cases[] = {
      {"entry then trailer", join({fax_entry, trailer_7_9}), 2, 2, "F:123|||1 totals 7/9"},
      {"no trailer: totals zero", join({fax_entry, mail_entry}), 2, 2, "F:123|||1 M:b@x|0 totals 0/0"},
      {"entry cut short keeps its start", std::vector<BYTE>(fax_entry.begin(), fax_entry.begin() + 620), 2, 2,
       "F:123|||0 totals 0/0"},
      {"unknown tag ends the list", join({fax_entry, {'9', 0}, mail_entry}), 2, 2, "F:123|||1 totals 0/0"},
      {"trailer first: no recipients", trailer_7_9, 1, 1, ""},
      {"job mark first: no recipients", join({{'*', 0}, fax_entry}), 1, 1, ""},
      {"one odd byte", {'0'}, 1, 0, ""},
      {"empty file", {}, 1, 0, ""},
      {"trailer cut short", join({fax_entry, {'#', 0, 5, 0}}), 2, 2, "F:123|||1 totals 0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same bytes go into both files, so a difference between the readers lies in their results
    // and not in their input.
    WriteFile("SenderInfo", c.bytes);
    WriteFile("SenderInfo_appl", c.bytes);
    RecipientNode kept, job;
    EXPECT_EQ(c.kept_result, fax::ReadSenderInfo(kept, printer_));
    EXPECT_EQ(c.list, Describe(kept));
    EXPECT_EQ(c.job_result, fax::ReadJobRecipients(job, printer_));
    EXPECT_EQ(c.list, Describe(job));
  }
}

TEST_F(FaxDestinationTest, WithoutAUserFolderNoFileIsWrittenOrReadAnywhere) {
  faxtest::FaxPieces pieces;
  pieces.resources = false;  // no fax resource library: no per-user folder
  Install(faxtest::FaxPrinter(pieces));
  RecipientNode list;
  fax::AppendRecipient(list, fax::MakeFaxEntry(u"A", u"1"), nullptr);
  EXPECT_EQ(u"", fax::GetFaxUserFolder(printer_));
  EXPECT_FALSE(fax::WriteSenderInfo(list, printer_));
  EXPECT_FALSE(fax::WriteSenderInfoAppl(list, printer_));
  // With an empty folder name, a path built by simple joining would end in the drive's root, so
  // that is where a stray file is looked for.
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/SenderInfo")));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/SenderInfo_appl")));
  // Plants a file in that root, as long as a real one, so that a reader falling back to the root
  // would find something. The result 0 below says that nothing was read.
  std::ofstream(Host("drive_c/SenderInfo"), std::ios::binary)
      << std::string(fax::EncodeDestinationFile(list, false).size(), '0');
  RecipientNode read;
  EXPECT_EQ(0, fax::ReadSenderInfo(read, printer_));
  // A null printer handle is answered the same way as a printer without a folder.
  EXPECT_EQ(0, fax::ReadSenderInfo(read, nullptr));
}

// Each node owns the next through a unique_ptr. Plain member destruction would nest one call per
// node, 300,000 deep here, and could exhaust the stack.
TEST(FaxRecipientList, AVeryLongListIsReleasedWithoutDeepRecursion) {
  RecipientNode list;
  // Keeps the tail at hand, so building the list takes linear time and does not involve
  // AppendRecipient.
  RecipientNode* last = &list;
  for (int i = 0; i < 300000; ++i) {
    last->next = std::make_unique<RecipientNode>();
    last = last->next.get();
  }
  // The real check comes after this line, when the list goes out of scope: a stack overflow there
  // would end the whole test program.
  SUCCEED();
}

}  // namespace
