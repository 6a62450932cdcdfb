// The converter dialog running "abc.jar" through the layer's java.exe and the host's Java run
// time: the files it writes, read back as the system reads them, and its log.
#include <functional>

#include <mfptest/backup_documents.h>
#include "converter.h"
#include "plat/codepage.h"
#include "settings_fixture.h"
#include "win/commdlg.h"

namespace {

using namespace settingstest;
using namespace backuptest;
using ui::CommonDialog;
using ui::CommonDialogAnswer;

// Drives the exported GetConverterSettings with scripted dialog answers and judges each conversion
// by the log and the files it leaves. A test writes its source into drive_c/in, the dialog answers
// are queued before the export is called, and the outcome is read back with Log and ReadHost. The
// dialogs get Windows paths while the checks use host paths to the same files. Book() is the
// common input of the backup and CSV tests, and BookCsv() is its expected CSV form.
const std::string kHeader =
    "Group Name,Contact Key,Prefix,First Name,Last Name,Suffix,Display Name,Company Name,Department Name,First Fax "
    "Number,Second Fax Number,Email Address,Furigana,One Touch ID,Notes,Attenuation,Error Correction Mode,Fax "
    "Mode,Line Monitor,Line Selection,Option Type,Oversea Calls,Print Transmission Report,Short Protocol,Transmission "
    "Type,UseDeviceSettings,UseSubAddSID,Compression,PageWidth,Resolution,Password,SenderIdentification,SEP,"
    "SubAddress\r\n";

// Two contacts, one with a comma and a quote; a group with both as members, one without.
std::string Book() {
  // The last number of a group is the identifier that member rows refer to: Member(50, 1, 1) puts
  // contact 1 into the group whose own key is 5. No member row names 60, so group 6 stays empty.
  return Document({Contact(1, "Berg", "Anna", "111"), Contact(2, "Lind, \"Jr\"", "Bo", "222")},
                  {Group(5, "Team", "tiimu", 50), Group(6, "Empty", "", 60)}, {Member(50, 1, 1), Member(50, 2, 1)});
}

// The CSV of Book() in the viewer's layout.
std::string BookCsv() {
  // Nineteen fields for the columns Attenuation to SubAddress: nine zeros, Transmission Type 1,
  // three zeros, PageWidth 140, Resolution 2 and four empty texts. With the 15 fields before them
  // a contact record fills the 34 columns of the header.
  const std::string options = "0,0,0,0,0,0,0,0,0,1,0,0,0,140,2,,,,";
  // A field with a comma or quote is quoted and its inner quotes doubled. A group gives one
  // four-field record per member (name, group key, contact key, reading); a group without members
  // gives one record with member 0, padded by 30 commas to 34 fields.
  return kHeader + ",1,,Anna,Berg,,Anna Berg,,,111,,a@b,fu,,\"\"," + options + "\r\n" +
         ",2,,Bo,\"Lind, \"\"Jr\"\"\",,\"Bo Lind, \"\"Jr\"\"\",,,222,,a@b,fu,,\"\"," + options + "\r\n" +
         "Team,5,1,tiimu\r\nTeam,5,2,tiimu\r\nEmpty,6,0," + std::string(30, ',') + "\r\n";
}

class ConverterRun : public SettingsDialogs {
 protected:
  void SetUp() override {
    SettingsDialogs::SetUp();
    mfptest::InstallLibrary("contactdb", u"C:\\Windows\\System32");
    // copy_file creates no folders and refuses an existing target, so System32 must already be
    // there and must not hold the jar yet.
    std::filesystem::copy_file(mfptest::BuildDir() / "lib" / "abc.jar", Host("drive_c/Windows/System32/abc.jar"));
    for (const char* d : {"drive_c/Users/tester/abviewer", "drive_c/in", "drive_c/out"})
      std::filesystem::create_directories(Host(d));
  }
  // Runs the dialog choosing `source` and the destination answer; its result.
  std::uint8_t Convert(const std::u16string& source, const CommonDialogAnswer& destination) {
    auto fn = Export<std::uint8_t (*)()>("GetConverterSettings");
    // 99 differs from the 1 that the tests expect, so a missing export fails the caller's check
    // instead of calling a null pointer.
    if (!fn) return 99;
    // Queued first because the dialog runs inside fn(). In the same way each file dialog's answer
    // is queued before the click that opens it. The captured references stay valid, as the handler
    // runs before Convert returns.
    session_.ExpectDialog(1009, [&](ui::DialogDriver& d) {
      ui::ExpectCommonDialog(CommonDialog::kOpenFile, CommonDialogAnswer::File(source));
      d.Click(1189);
      ui::ExpectCommonDialog(CommonDialog::kSaveFile, destination);
      d.Click(1194);
      d.Ok();
    });
    const std::uint8_t r = fn();
    // An expectation left over means that a dialog never opened, which the return value alone
    // would not show.
    EXPECT_EQ(0u, session_.PendingExpectations());
    return r;
  }
  // The second filter selects the CSV form as output; Windows counts filters from 1.
  static CommonDialogAnswer Csv(const char16_t* path) {
    CommonDialogAnswer a = CommonDialogAnswer::File(path);
    a.filter_index = 2;
    return a;
  }
  // Each run replaces the log, so after two conversions this gives the last one's text.
  std::string Log() { return ReadHost(Host("drive_c/Users/tester/abviewer/ErrorLog.log")); }
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(ConverterRun, ExportedBookBecomesABackupTheSystemReadsBack) {
  std::ofstream(Host("drive_c/in/book.ABC")) << Book();
  ASSERT_EQ(1, Convert(u"C:\\in\\book.ABC", CommonDialogAnswer::File(u"C:\\out\\")));
  EXPECT_EQ("CONVERSION SUCCESSFUL\r\nmachine type HV3320\r\n", Log());  // the first type is given as HV3320
  // The destination answer names just a folder, so the backup is looked up under the proposed
  // name.
  const std::string name = abmanager::ProposedBackupName();
  ASSERT_TRUE(std::filesystem::exists(Host("drive_c/out/" + name))) << Log();
  auto read = Export<std::int32_t (*)(const char*, const char*, const char*, const char*)>("fnGetAddrBook");
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(2, read(("C:\\out\\" + name).c_str(), "ADR", "ADRGRP", "ADRGRPSET"));
  EXPECT_EQ(ContactLine(1, "Berg", "Anna", "111") + ContactLine(2, "Lind, \"Jr\"", "Bo", "222"),
            ReadHost(Host("drive_c/Users/tester/FTPABV.dat")));
  const std::string groups = ReadHost(Host("drive_c/Users/tester/FTPGRPABV.dat"));
  EXPECT_NE(std::string::npos, groups.find("Team")) << groups;
}

// A leading dash could be taken for an option, and a space could split a name in two, if the paths
// were not passed whole to the Java command line.
TEST_F(ConverterRun, CsvOutputsAreTheViewersLayoutAndNamesStayWhole) {
  std::ofstream(Host("drive_c/in/-my book.abc")) << Book();
  ASSERT_EQ(1, Convert(u"C:\\in\\-my book.abc", Csv(u"C:\\out\\first copy.csv")));
  // rfind from position 0 can match only at the very start, so this tests the log's first line and
  // leaves the rest open.
  EXPECT_EQ(0u, Log().rfind("CONVERSION SUCCESSFUL\r\n", 0)) << Log();
  const std::string csv = ReadHost(Host("drive_c/out/first copy.csv"));
  EXPECT_EQ(BookCsv(), csv);

  // CSV to CSV gives the same file again, quotes and all.
  std::filesystem::copy_file(Host("drive_c/out/first copy.csv"), Host("drive_c/in/list.csv"));
  ASSERT_EQ(1, Convert(u"C:\\in\\list.csv", Csv(u"C:\\out\\second.csv")));
  EXPECT_EQ(0u, Log().rfind("CONVERSION SUCCESSFUL\r\n", 0)) << Log();
  EXPECT_EQ(csv, ReadHost(Host("drive_c/out/second.csv")));
}

TEST_F(ConverterRun, FirstTypeIsPassedAsItselfOnlyWhenTheTypeListedLastIsAJModel) {
  SetDwordValue(kSettingsKey, "UseConfigFile", 1);
  std::ofstream(Host("drive_c/in/book.abc")) << Book();
  struct Case {
    const char* options;
    const char* passed;
  } const cases[] = {
      {"<HV-3310_V2.0.0orlater>1</HV-3310_V2.0.0orlater><HV3310J>1</HV3310J>", "HV3310-V2"},
      {"<HV-3310_V2.0.0orlater>1</HV-3310_V2.0.0orlater><HV3320>1</HV3320>", "HV3320"},
  };
  // Both passes choose the same type, which is listed first. With a J model listed last it is
  // passed under its own name; with another type last, that other name is passed, as in the run
  // without a settings file.
  for (const Case& c : cases) {
    std::ofstream(Host("drive_c/Windows/System32/abviewerset.xml"))
        << "<Settings><ConverterSettings>" << c.options << "</ConverterSettings></Settings>";
    auto fn = Export<std::uint8_t (*)()>("GetConverterSettings");
    session_.ExpectDialog(1009, [](ui::DialogDriver& d) {
      d.Choose(1190, u"HV3310-V2");
      ui::ExpectCommonDialog(CommonDialog::kOpenFile, CommonDialogAnswer::File(u"C:\\in\\book.abc"));
      d.Click(1189);
      ui::ExpectCommonDialog(CommonDialog::kSaveFile, Csv(u"C:\\out\\t.csv"));
      d.Click(1194);
      d.Ok();
    });
    ASSERT_EQ(1, fn());
    // Leaves the output name free for the next pass.
    std::filesystem::remove(Host("drive_c/out/t.csv"));
    EXPECT_EQ(std::string("CONVERSION SUCCESSFUL\r\nmachine type ") + c.passed + "\r\n", Log()) << c.options;
  }
}

TEST_F(ConverterRun, BadSourcesFailInTheLogAndWriteNothing) {
  struct Case {
    const char* file;
    std::string content;
    const char16_t* source;
    std::string reason;
  } const cases[] = {
      {"drive_c/in/bad.abc", "<Backup><ADR><Row>", u"C:\\in\\bad.abc", "not a well-formed address book"},
      // An external entity is never fetched: the document type alone refuses the file.
      {"drive_c/in/entity.abc",
       "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY x SYSTEM "
       "\"file:///etc/passwd\">]><b><ADR><R><C>&x;</C></R></ADR></b>",
       u"C:\\in\\entity.abc", "not a well-formed address book"},
      {"drive_c/in/other.csv", "Name,Fax\r\nA,1\r\n", u"C:\\in\\other.csv", "no known header line"},
      {"drive_c/in/short.csv", kHeader + "a,b,c\r\n", u"C:\\in\\short.csv", "line 2 has 3 fields"},
  };
  for (const Case& c : cases) {
    std::ofstream(Host(c.file), std::ios::binary) << c.content;
    // The export answers 1 for a failed conversion as well, so failure has to be read from the
    // log.
    ASSERT_EQ(1, Convert(c.source, Csv(u"C:\\out\\x.csv")));
    const std::string log = Log();
    EXPECT_EQ(0u, log.rfind("CONVERSION FAILED\r\n", 0)) << log;
    EXPECT_NE(std::string::npos, log.find(c.reason)) << log;
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/out/x.csv"))) << c.file;
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/out/x.csv.part"))) << c.file;
  }
}

// Texts that could end a line or a field, from a backup into the CSV form and from that form
// into the CSV form again: every record is one CSV record with its fields (the reader checks
// each record's field count), and the second file is the first.
TEST_F(ConverterRun, EveryRecordArrivesWholeThroughTheCsvForm) {
  for (const AwkwardText& c : kAwkwardTexts) {
    SCOPED_TRACE(c.what);
    plat::SetMachineSetting("ACP", c.acp);
    // The awkward text is contact 1's last name (cell 2) and the name of group 5. Contact 2 is
    // plain.
    std::ofstream(Host("drive_c/in/book.abc"))
        << Document({Row(34, {{0, "1"}, {2, c.xml}, {3, "Anna"}, {4, "111"}}), Contact(2, "Lind", "Bo", "222")},
                    {Group(5, c.xml, "r", 50)}, {Member(50, 1, 1), Member(50, 2, 1)});
    // copy_file would throw on a list.csv left by the previous text, and an old output could pass
    // for a new one. Removing a file that does not exist is no error.
    for (const char* f : {"drive_c/out/first.csv", "drive_c/out/second.csv", "drive_c/in/list.csv"})
      std::filesystem::remove(Host(f));
    ASSERT_EQ(1, Convert(u"C:\\in\\book.abc", Csv(u"C:\\out\\first.csv")));
    const std::string csv = ReadHost(Host("drive_c/out/first.csv"));
    std::filesystem::copy_file(Host("drive_c/out/first.csv"), Host("drive_c/in/list.csv"));
    ASSERT_EQ(1, Convert(u"C:\\in\\list.csv", Csv(u"C:\\out\\second.csv")));
    EXPECT_EQ(0u, Log().rfind("CONVERSION SUCCESSFUL\r\n", 0)) << Log();
    EXPECT_EQ(csv, ReadHost(Host("drive_c/out/second.csv")));
    EXPECT_NE(std::string::npos, csv.find(",Anna," + c.csv + ",")) << csv;  // first and last name
    EXPECT_NE(std::string::npos, csv.find("\r\n" + c.csv + ",5,1,r\r\n" + c.csv + ",5,2,r\r\n")) << csv;
  }
}

}  // namespace
