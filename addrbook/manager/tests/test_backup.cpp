// The backup conversion's core: documents into the two exchange files.
#include <gtest/gtest.h>

#include <mfptest/root.h>
#include <mfptest/sweep.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "abmanager/fetch.h"
#include "backup.h"
#include <mfptest/backup_documents.h>

namespace {

using namespace backuptest;

// Counts Step calls and asks to cancel once the count exceeds rows_. With a limit of 3 the first
// three steps pass and the fourth trips it; with 0 the very first step does. A negative limit
// never cancels, however many steps are counted.
class CancelAfter : public abmanager::BackupProgress {
 public:
  explicit CancelAfter(int rows) : rows_(rows) {}
  void Step() override { ++steps_; }
  bool Cancelled() override { return rows_ >= 0 && steps_ > rows_; }

 private:
  int rows_, steps_ = 0;
};

class BackupConversion : public mfptest::TestRoot {
 protected:
  // Writes the XML as b.tbf, loads it and converts it into the two exchange files beside it. A
  // backup that LoadBackup rejects returns -1 before the converter runs, so exchange files already
  // on disk stay as they were. Each call overwrites the previous b.tbf.
  std::int32_t Convert(const std::string& xml, int cancel_after = -1) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadBackup opens the same file through its Windows path.
    std::ofstream(Host("drive_c/Users/tester/b.tbf"), std::ios::binary) << xml;
    auto document = abmanager::LoadBackup(u"C:\\Users\\tester\\b.tbf");
    if (!document) return -1;
    CancelAfter progress(cancel_after);
    return abmanager::ConvertBackupDocument(document, u"C:\\Users\\tester\\FTPABV.dat",
                                            u"C:\\Users\\tester\\FTPGRPABV.dat", progress);
  }
  // Keeps a missing file (nullopt) apart from an empty one. Callers that compare whole contents
  // substitute a word such as "missing", so an absent file fails the comparison with a readable
  // text.
  std::optional<std::string> File(const char* name) {
    std::ifstream f(Host(std::string("drive_c/Users/tester/") + name), std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(BackupConversion, ContactsWithoutGroupsGiveOneFile) {
  EXPECT_EQ(abmanager::kContactsOnly,
            Convert(Document(
                {Contact(1, "Berg", "Anna", "111"), Contact(2, "Lind", "Bo", "222"), Contact(3, "Holm", "Cy", "333")},
                {}, {})));
  EXPECT_EQ(
      ContactLine(1, "Berg", "Anna", "111") + ContactLine(2, "Lind", "Bo", "222") + ContactLine(3, "Holm", "Cy", "333"),
      File("FTPABV.dat").value_or("missing"));
  // With no groups or memberships the second file must not exist at all; an empty one would fail
  // here.
  EXPECT_FALSE(File("FTPGRPABV.dat"));
}

TEST_F(BackupConversion, EachMembershipIsOneGroupLineWithItsGroupJoined) {
  // A membership's first value is matched against the last value of a group, not its first:
  // Member(70, 2, 2) joins Group(7, "Team", "tm", 70) and gives a line starting with 7. The lines
  // follow the order of the memberships. The one for 99 matches no group, so it is still written,
  // with 0 as its number and empty texts, but keeps the 99.
  std::string xml =
      Document({Contact(1, "Berg", "Anna", "111"), Contact(2, "Lind", "Bo", "222")},
               {Group(7, "Team", "tm", 70), Group(3, "Club", "cl", 30)},
               {Member(70, 1, 1), Member(70, 2, 2), Member(30, 1, 1), Member(30, 2, 1), Member(99, 2, 1)});
  EXPECT_EQ(abmanager::kContactsAndGroups, Convert(xml));
  EXPECT_EQ(
      "7/*/Team/*/0/*//*//*/1/*/1/*/70/*/tm/*/\n"
      "7/*/Team/*/0/*//*//*/2/*/2/*/70/*/tm/*/\n"
      "3/*/Club/*/0/*//*//*/1/*/1/*/30/*/cl/*/\n"
      "3/*/Club/*/0/*//*//*/2/*/1/*/30/*/cl/*/\n"
      "0/*//*/0/*//*//*/2/*/1/*/99/*//*/\n",  // its group is not in the book
      File("FTPGRPABV.dat").value_or("missing"));
}

TEST_F(BackupConversion, TableCases) {
  // In the case with limit 3, the three rows finished before the cancel are still written and
  // reported as kContactsOnly, while the group and membership in the same document produce no
  // file. A cancel in the first row leaves nothing to write, so no file appears.
  struct Case {
    const char* what;
    std::string xml;
    int cancel_after;
    std::int32_t result;
    int contact_lines;  // -1: no file
    bool group_file;
  } const cases[] = {
      {"no contact table", "<Backup><ADRGRP/></Backup>", -1, abmanager::kNothingWritten, -1, false},
      {"no contact rows", Document({}, {Group(1, "G", "g", 1)}, {Member(1, 1, 1)}), -1, abmanager::kNothingWritten, -1,
       false},
      {"groups without contacts are not read", Document({}, {Group(1, "G", "g", 1)}, {}), -1,
       abmanager::kNothingWritten, -1, false},
      {"cancel while the fourth of ten rows is read",
       Document(std::vector<std::string>(10, Contact(1, "B", "A", "1")), {Group(1, "G", "g", 1)}, {Member(1, 1, 1)}), 3,
       abmanager::kContactsOnly, 3, false},
      {"cancel in the first row", Document({Contact(1, "B", "A", "1")}, {}, {}), 0, abmanager::kNothingWritten, -1,
       false},
      {"white space and comments are not rows",
       "<Backup>\n  <ADR>\n   <!-- x -->\n  " + Contact(1, "B", "A", "1") + "  \n  </ADR>\n</Backup>", -1,
       abmanager::kContactsOnly, 1, false},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so a file left by an earlier case would be counted as output of
    // the next one that expects none.
    std::filesystem::remove(Host("drive_c/Users/tester/FTPABV.dat"));
    std::filesystem::remove(Host("drive_c/Users/tester/FTPGRPABV.dat"));
    EXPECT_EQ(c.result, Convert(c.xml, c.cancel_after)) << c.what;
    auto contacts = File("FTPABV.dat");
    int lines = contacts ? static_cast<int>(std::count(contacts->begin(), contacts->end(), '\n')) : -1;
    EXPECT_EQ(c.contact_lines, lines) << c.what;
    EXPECT_EQ(c.group_file, File("FTPGRPABV.dat").has_value()) << c.what;
  }
}

TEST_F(BackupConversion, EmptyCellKeepsTheNumberingOfTheCellsAfterIt) {
  std::string row = Row(34, {{0, "4"}, {3, "Anna"}, {4, "555"}});  // cells 1 and 2 are empty elements
  EXPECT_EQ(abmanager::kContactsOnly, Convert(Document({row}, {}, {})));
  // rfind with position 0 can match only at the start of the text, which makes this a prefix test.
  // A missing file yields npos and fails too.
  EXPECT_EQ(0u, File("FTPABV.dat").value_or("").rfind("/*/Anna/*//*//*//*/555/*/", 0));
}

// Several contact tables: the count is the last table's, and the writer never goes past the
// rows it holds (the first table alone holds fewer rows than that count).
TEST_F(BackupConversion, SeveralContactTablesStayInsideTheRowList) {
  // The two tables hold one and three rows, four in all. The last table's count is 3, so contacts
  // 1 to 3 are written and contact 4 is left out.
  std::string xml = "<Backup><ADR>" + Contact(1, "A", "a", "1") + "</ADR><ADR>" + Contact(2, "B", "b", "2") +
                    Contact(3, "C", "c", "3") + Contact(4, "D", "d", "4") + "</ADR></Backup>";
  EXPECT_EQ(abmanager::kContactsOnly, Convert(xml));
  EXPECT_EQ(ContactLine(1, "A", "a", "1") + ContactLine(2, "B", "b", "2") + ContactLine(3, "C", "c", "3"),
            File("FTPABV.dat").value_or("missing"));
}

TEST_F(BackupConversion, MalformedOrOversizedOrEntityBackupsAreNotRead) {
  EXPECT_EQ(-1, Convert("<Backup><ADR>"));
  // An external entity is never fetched: its file's text reaches no exchange file.
  std::ofstream(Host("drive_c/Users/tester/secret.txt")) << "SECRETVALUE";
  std::string path = Host("drive_c/Users/tester/secret.txt").string();
  std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE Backup [<!ENTITY x SYSTEM \"file://" + path +
                    "\">]><Backup><ADR>" + Row(34, {{0, "1"}, {3, "&x;"}, {4, "1"}}) + "</ADR></Backup>";
  // Either outcome is accepted, a refused document or a converted one, as long as the secret text
  // is absent; the result is only printed on failure.
  std::int32_t r = Convert(xml);
  EXPECT_EQ(std::string::npos, File("FTPABV.dat").value_or("").find("SECRETVALUE")) << r;
  // The size cap.
  std::ofstream big(Host("drive_c/Users/tester/b.tbf"), std::ios::binary);
  // The filler alone is exactly kMaxBackupBytes long, so the two tags push the file 17 bytes over
  // the cap.
  big << "<Backup>" << std::string(abmanager::kMaxBackupBytes, ' ') << "</Backup>";
  big.close();
  EXPECT_FALSE(abmanager::LoadBackup(u"C:\\Users\\tester\\b.tbf"));
}

// Numbers past the 32-bit range saturate instead of wrapping onto another contact's number.
TEST_F(BackupConversion, NumbersPastThirtyTwoBitsSaturate) {
  // 4294967298 is 2^32 + 2, so wrapping would turn Anna's number into 2, which is Lind's. The
  // second membership row has no third cell, and its line shows 0 there.
  std::string xml =
      Document({Row(34, {{0, "4294967298"}, {3, "Anna"}, {4, "1"}}), Contact(2, "Lind", "Bo", "2")},
               {Group(7, "Team", "tm", 70)},
               {Row(3, {{0, "70"}, {1, "4294967298"}, {2, "1"}}), Row(3, {{0, "70"}, {1, "-4294967298"}})});
  EXPECT_EQ(abmanager::kContactsAndGroups, Convert(xml));
  EXPECT_NE(std::string::npos, File("FTPABV.dat").value_or("").find("/*/2147483647/*/1/*/\n"));
  EXPECT_EQ(
      "7/*/Team/*/0/*//*//*/2147483647/*/1/*/70/*/tm/*/\n"
      "7/*/Team/*/0/*//*//*/-2147483648/*/0/*/70/*/tm/*/\n",
      File("FTPGRPABV.dat").value_or("missing"));
}

// The group lines go through the exchange writer: a separator or a line break inside a group's
// name or reading cannot shift the fields behind it.
TEST_F(BackupConversion, GroupTextsCannotShiftTheirFields) {
  // The character references reach the converter as a real carriage return and line feed. Each
  // becomes one space, so the reading is "r  s", and the separator in the name is broken up by a
  // space after its first slash.
  std::string xml =
      Document({Contact(1, "Berg", "Anna", "111")}, {Group(7, "A/*/B", "r&#13;&#10;s", 70)}, {Member(70, 1, 1)});
  EXPECT_EQ(abmanager::kContactsAndGroups, Convert(xml));
  EXPECT_EQ("7/*/A/ */B/*/0/*//*//*/1/*/1/*/70/*/r  s/*/\n", File("FTPGRPABV.dat").value_or("missing"));
}

// The conversion's exchange files written over earlier ones, failed at any file call (a torn
// write among them): each file is the earlier one, or none, or the whole new one.
TEST_F(BackupConversion, AConversionFailedAtAnyFileCallLeavesNoHalfWrittenFile) {
  const std::string xml = Document(
      {Contact(1, "Berg", "Anna", "111"), Contact(2, "Lind", "Bo", "222"), Contact(3, "Holm", "Cy", "333")}, {}, {});
  const std::string contacts =
      ContactLine(1, "Berg", "Anna", "111") + ContactLine(2, "Lind", "Bo", "222") + ContactLine(3, "Holm", "Cy", "333");
  std::int32_t result = 0;
  const auto report = mfptest::SweepCalls(
      "backup conversion", [&] { std::ofstream(Host("drive_c/Users/tester/FTPABV.dat")) << "earlier"; },
      [&] { return (result = Convert(xml)) == abmanager::kContactsOnly; },
      [&](const mfptest::SweptCall&, bool ok) {
        // "(none)" stands for a missing file, which is allowed only when the conversion did not
        // report kContactsOnly. A reported success must have left the complete new text.
        const std::string now = File("FTPABV.dat").value_or("(none)");
        if (ok) EXPECT_EQ(contacts, now);
        else EXPECT_TRUE(now == "earlier" || now == "(none)") << now;
        EXPECT_TRUE(mfptest::StrayTemporaries(Host("drive_c/Users/tester")).empty());
      },
      {mfptest::kFileCalls});
  // Guards against an empty sweep: if no failure had been counted, the checks for a failed
  // conversion would have proved nothing.
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
