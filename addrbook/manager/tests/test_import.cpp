// The imports into the private books: mail-book files through GetAddressBook with the reader
// stand-ins, and the device's group and contact passes over exchange files.
#include <gtest/gtest.h>

#include <mfptest/libraries.h>
#include <mfptest/root.h>
#include <mfptest/sweep.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "abmanager/fetch.h"
#include "abmanager/frame.h"
#include "backup.h"
#include <mfptest/backup_documents.h>
#include "contactdb/records.h"
#include "import.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"
#include "win/processenv.h"
#include "win/winuser.h"

namespace {

std::string ReadHost(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class ManagerImport : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    for (const char* lib : {"abmanager", "ablang", "contactdb", "mapiread", "wabread"})
      mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  int GetBook(const char* name) {
    if (!module_) module_ = LoadLibraryW(u"abmanager.dll");
    auto fn =
        reinterpret_cast<std::uint8_t (*)(const char*, std::int32_t, HWND)>(GetProcAddress(module_, "GetAddressBook"));
    EXPECT_NE(nullptr, fn);
    return fn ? fn(name, 0, nullptr) : -1;
  }
  std::vector<contactdb::ContactBookRecord> Contacts(const char* book) {
    std::string bytes = ReadHost(Host(std::string("drive_c/Users/tester/abviewer/") + book));
    std::vector<contactdb::ContactBookRecord> out;
    for (int k = 1; k <= contactdb::kMaxContacts; ++k) {
      std::size_t at = static_cast<std::size_t>(contactdb::ContactSlotOffset(k));
      if (bytes.size() < at + sizeof(contactdb::ContactBookRecord)) break;
      contactdb::ContactBookRecord r;
      std::memcpy(&r, bytes.data() + at, sizeof r);
      if (r.in_use) out.push_back(r);
    }
    return out;
  }
  std::vector<contactdb::GroupRecord> Groups(const char* book) {
    std::string bytes = ReadHost(Host(std::string("drive_c/Users/tester/abviewer/") + book));
    std::vector<contactdb::GroupRecord> out;
    for (int g = 1; g <= contactdb::kMaxGroups; ++g) {
      std::size_t at = static_cast<std::size_t>(contactdb::GroupSlotOffset(g));
      if (bytes.size() < at + sizeof(contactdb::GroupRecord)) break;
      contactdb::GroupRecord r;
      std::memcpy(&r, bytes.data() + at, sizeof r);
      if (r.in_use) out.push_back(r);
    }
    return out;
  }
  // The device's group pass and then its contact pass into the device's two books; true when
  // both ran to their end.
  static bool RunDevicePasses(const char16_t* group_file, const char16_t* contact_file, bool convert, bool ftp,
                              bool* stored) {
    abmanager::Language language;
    abmanager::DeviceImport s;
    s.groups_read = true;
    s.convert = convert;
    s.ftp = ftp;
    s.group_file = group_file;
    s.contact_file = contact_file;
    s.contact_book = "PublicConDB";
    s.group_book = "PublicGrpDB";
    return abmanager::RunGroupPass(language, s) == abmanager::PassEnd::kDone &&
           abmanager::RunContactPass(language, s, stored) == abmanager::PassEnd::kDone;
  }
  HMODULE module_ = nullptr;
};

TEST_F(ManagerImport, MapiReaderResultsAndTheirMessages) {
  struct Case {
    const char16_t* result;
    std::u16string message;  // empty: none
  } const cases[] = {{u"-601", u"No MAPI address book"}, {u"-602", u"MAPI session"}, {u"-606", u""}, {u"0", u""}};
  for (const Case& c : cases) {
    SetEnvironmentVariableW(u"MFPTEST_MAPI_RESULT", c.result);
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    if (!c.message.empty()) ui.ExpectMessageBox(c.message, IDOK);
    EXPECT_EQ(0, GetBook("MAPI Address Book")) << plat::ToUtf8(c.result);
    EXPECT_EQ(0u, ui.PendingExpectations());
  }
  SetEnvironmentVariableW(u"MFPTEST_MAPI_RESULT", nullptr);
}

// Two books: the lines of the mail-book table of cases, then a second file.
TEST_F(ManagerImport, MailBookLinesBecomeContacts) {
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOKS", u"2");
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOK0",
                          u"Anna\tBerg\t\t\t\t\t\t\t\t\t\t\n"           // names only
                          u"  \tSkip\t\t\t\t\t\t\t\t\t\t\n"             // a blank first name
                          u"\tBerg\t\t\t\t\t\t\t\t\t\t\n"               // no first name
                          u"C/*/D\tE\tACME\t\t555\t\t\tn\t\t\t\t7\n");  // a separator inside a field
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOK1", u"Bo\tLind\t\t\t\t\t\t\t\t\tShown\t\n");
  EXPECT_EQ(1, GetBook("MAPI Address Book"));
  auto c = Contacts("MapiConDB");
  ASSERT_EQ(4u, c.size());
  EXPECT_STREQ("Anna Berg", c[0].display_name);
  EXPECT_STREQ(" Berg", c[1].display_name);
  EXPECT_STREQ("C/*/D", c[2].first_name);
  EXPECT_STREQ("ACME", c[2].company_name);
  EXPECT_STREQ("7", c[2].one_touch_id);
  EXPECT_STREQ("Shown", c[3].display_name);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/mapi_AddressBookViewer0.dat")));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/mapi_AddressBookViewer1.dat")));
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOKS", nullptr);
}

TEST_F(ManagerImport, UnknownBookNameImportsNothingAndSaysNothing) {
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_EQ(0, GetBook("Some Other Book"));
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

// The device's passes: group keys by first appearance, two kinds make kind 5, a contact in
// two groups is stored once and joins both, the option rules with and without conversion.
TEST_F(ManagerImport, DevicePassesKeyGroupsByFirstAppearance) {
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(Host(std::string("drive_c/Users/tester/") + name), std::ios::binary) << bytes;
  };
  write("g.dat",
        "1/*/Seven/*/0/*//*//*/21/*/1/*/7/*/sv/*/\n"
        "2/*/Three/*/0/*//*//*/21/*/1/*/3/*/th/*/\n"
        "3/*/Seven/*/0/*//*//*/21/*/2/*/7/*/sv/*/\n"
        "4/*//*/0/*//*//*/22/*/1/*/9/*/x/*/\n");                                  // an empty name: skipped
  std::string numbers = "0/*/2/*/0/*/5/*/1/*/0/*/1/*/0/*/2/*/0/*/2/*/4/*/30/*/";  // fields 18-30
  std::string line =
      "fu/*/Anna/*/Berg/*//*//*/111/*//*//*//*//*//*//*//*//*//*//*//*/" + numbers + "/*//*//*/21/*/0/*/\n";
  write("c.dat", line);
  for (bool convert : {true, false}) {
    SCOPED_TRACE(convert ? "converted" : "unchanged");
    std::filesystem::remove(Host("drive_c/Users/tester/abviewer/PublicConDB"));
    std::filesystem::remove(Host("drive_c/Users/tester/abviewer/PublicGrpDB"));
    std::filesystem::copy_file(Host("drive_c/Users/tester/g.dat"), Host("drive_c/Users/tester/gx.dat"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(Host("drive_c/Users/tester/c.dat"), Host("drive_c/Users/tester/cx.dat"),
                               std::filesystem::copy_options::overwrite_existing);
    bool stored = false;
    ASSERT_TRUE(RunDevicePasses(u"C:\\Users\\tester\\gx.dat", u"C:\\Users\\tester\\cx.dat", convert, false, &stored));
    EXPECT_TRUE(stored);
    auto groups = Groups("PublicGrpDB");
    ASSERT_EQ(2u, groups.size());
    EXPECT_STREQ("Seven", groups[0].name);
    EXPECT_EQ(1, groups[0].group_key);
    EXPECT_EQ(0, std::memcmp(groups[0].extra, "7\0\0\0\0\0\0\0", 8));
    EXPECT_STREQ("Three", groups[1].name);
    EXPECT_EQ(2, groups[1].group_key);
    auto contacts = Contacts("PublicConDB");
    ASSERT_EQ(1u, contacts.size());
    const auto& r = contacts[0];
    EXPECT_EQ(r.contact_key, groups[0].members[0]);
    EXPECT_EQ(r.contact_key, groups[1].members[0]);
    EXPECT_EQ(5, r.group_keys[0]);  // kinds 1 and 2 in group 7 (key 1)
    EXPECT_EQ(1, r.group_keys[1]);
    EXPECT_EQ(convert ? 1 : 2, r.error_correction_mode);  // field 19: 2
    EXPECT_EQ(convert ? 1 : 5, r.attenuation);            // field 21: 5
    EXPECT_EQ(convert ? 1 : 2, r.fax_mode);               // field 26: 2
    EXPECT_EQ(1, r.resolution);                           // field 28: 2
    EXPECT_EQ(3, r.compression);                          // field 29: 4
    EXPECT_EQ(2, r.page_width);                           // field 30: 30
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/gx.dat")));
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/cx.dat")));
  }
}

// A full contact book or group (the database answering -3 or -12) ends the contact pass at
// that contact with text 209 as a warning; the fetch counts as done and the exchange file goes.
TEST_F(ManagerImport, AFullBookOrGroupEndsTheContactPassWithItsWarning) {
  mfptest::InstallLibrary("contactdb_scripted", u"C:\\Windows\\System32", u"contactdb.dll");
  for (DWORD answer : {static_cast<DWORD>(-3), static_cast<DWORD>(-12)}) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegSetValueExW(key, u"AddNewContact", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&answer), sizeof answer);
    RegCloseKey(key);
    std::ofstream(Host("drive_c/Users/tester/cx.dat"), std::ios::binary)
        << "fu/*/Anna/*/Berg/*//*//*/111/*//*//*//*//*//*//*//*//*//*//*//*/0/*/2/*/0/*/5/*/1/*/0/*/1/*/0/*/2/*/0/*/"
           "2/*/4/*/30/*//*//*//*/21/*/0/*/\n"
        << "fu/*/Bo/*/Lind/*//*//*/222/*//*//*//*//*//*//*//*//*//*//*//*/0/*/2/*/0/*/5/*/1/*/0/*/1/*/0/*/2/*/0/*/"
           "2/*/4/*/30/*//*//*//*/21/*/0/*/\n";
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    ui.ExpectMessageBox(u"The address book is full.", IDOK);
    abmanager::Language language;
    abmanager::DeviceImport s;
    s.contact_file = u"C:\\Users\\tester\\cx.dat";
    s.contact_book = "PublicConDB";
    s.group_book = "PublicGrpDB";
    bool stored = false;
    EXPECT_EQ(abmanager::PassEnd::kStopOne, abmanager::RunContactPass(language, s, &stored))
        << static_cast<std::int32_t>(answer);
    EXPECT_EQ(0u, ui.PendingExpectations());  // one warning: the second contact is not tried
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/cx.dat")));
  }
}

// Texts that could end a line or shift its fields, from the backup through the exchange files
// into the books: every contact and every membership arrives, line breaks and tabs as blanks.
TEST_F(ManagerImport, EveryBackupContactAndMembershipArrivesWhateverItsTexts) {
  using backuptest::Row;
  for (const backuptest::AwkwardText& c : backuptest::kAwkwardTexts) {
    SCOPED_TRACE(c.what);
    plat::SetMachineSetting("ACP", c.acp);
    std::filesystem::remove(Host("drive_c/Users/tester/abviewer/PublicConDB"));
    std::filesystem::remove(Host("drive_c/Users/tester/abviewer/PublicGrpDB"));
    const std::string xml = backuptest::Document(
        {Row(34, {{0, "1"}, {1, c.xml}, {2, c.xml}, {3, "Anna"}, {4, "111"}, {25, c.xml}, {27, c.xml}}),
         backuptest::Contact(2, "Lind", "Bo", "222")},
        {backuptest::Group(7, c.xml, c.xml, 70)}, {backuptest::Member(70, 1, 1), backuptest::Member(70, 2, 1)});
    std::ofstream(Host("drive_c/Users/tester/b.tbf"), std::ios::binary) << xml;
    auto document = abmanager::LoadBackup(u"C:\\Users\\tester\\b.tbf");
    ASSERT_TRUE(document);
    abmanager::BackupProgress progress;
    ASSERT_EQ(abmanager::kContactsAndGroups,
              abmanager::ConvertBackupDocument(document, u"C:\\Users\\tester\\FTPABV.dat",
                                               u"C:\\Users\\tester\\FTPGRPABV.dat", progress));
    bool stored = false;
    ASSERT_TRUE(
        RunDevicePasses(u"C:\\Users\\tester\\FTPGRPABV.dat", u"C:\\Users\\tester\\FTPABV.dat", false, true, &stored));
    auto contacts = Contacts("PublicConDB");
    ASSERT_EQ(2u, contacts.size());
    EXPECT_EQ(c.stored, contacts[0].last_name);
    EXPECT_EQ(c.stored, contacts[0].furigana);
    EXPECT_EQ(c.stored, contacts[0].company_name);
    EXPECT_EQ(c.stored, contacts[0].notes);
    EXPECT_STREQ("111", contacts[0].first_fax);
    EXPECT_STREQ("Lind", contacts[1].last_name);
    auto groups = Groups("PublicGrpDB");
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(c.stored, groups[0].name);
    EXPECT_EQ(c.stored, groups[0].furigana);
    EXPECT_EQ(0, std::memcmp(groups[0].extra, "70\0\0\0\0\0\0", 8));
    EXPECT_EQ(contacts[0].contact_key, groups[0].members[0]);
    EXPECT_EQ(contacts[1].contact_key, groups[0].members[1]);
  }
}

// The backup goes whatever the result, also when another conversion holds the process's one
// conversion: that call converts nothing and reports the failure.
TEST_F(ManagerImport, TheBackupIsDeletedWhenAnotherConversionRuns) {
  if (!module_) module_ = LoadLibraryW(u"abmanager.dll");
  auto convert = reinterpret_cast<std::int32_t (*)(const char*, const char*, const char*, const char*)>(
      GetProcAddress(module_, "fnGetAddrBook"));
  ASSERT_NE(nullptr, convert);
  std::vector<std::string> rows(300, backuptest::Contact(1, "B", "A", "1"));
  for (const char* name : {"first.tbf", "second.tbf"})
    std::ofstream(Host(std::string("drive_c/Users/tester/") + name), std::ios::binary)
        << backuptest::Document(rows, {}, {});
  std::int32_t first = -1;
  std::thread running([&] { first = convert("C:\\Users\\tester\\first.tbf", "ADR", "ADRGRP", "ADRGRPSET"); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!plat::automation::FindDialog(1020) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_NE(nullptr, plat::automation::FindDialog(1020));
  EXPECT_EQ(abmanager::kConvertFailed, convert("C:\\Users\\tester\\second.tbf", "ADR", "ADRGRP", "ADRGRPSET"));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/second.tbf")));
  running.join();
  EXPECT_EQ(abmanager::kContactsOnly, first);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/first.tbf")));
}

// The FTP backup import swept: the backup read, converted into the two exchange files and
// imported into the device's books, each file, library and allocation call failing in turn.
// An import that ran to its end holds every contact (and the group with both members unless its
// file could not be read); one that failed holds at most those, in books whose slots read back.
TEST_F(ManagerImport, AnFtpBackupImportFailedAtAnyCallKeepsTheBooksReadable) {
  const std::string xml = backuptest::Document(
      {backuptest::Contact(1, "Berg", "Anna", "111"), backuptest::Contact(2, "Lind", "Bo", "222")},
      {backuptest::Group(7, "Team", "Team", 70)}, {backuptest::Member(70, 1, 1), backuptest::Member(70, 2, 1)});
  const auto prepare = [&] {
    for (const char* f : {"abviewer/PublicConDB", "abviewer/PublicGrpDB", "FTPABV.dat", "FTPGRPABV.dat"})
      std::filesystem::remove(Host(std::string("drive_c/Users/tester/") + f));
    std::ofstream(Host("drive_c/Users/tester/b.tbf"), std::ios::binary) << xml;
  };
  plat::automation::Session ui([](const std::string&) {});  // a failed step may warn
  mfptest::SweepOptions o;
  o.kinds = mfptest::kFileCalls;
  for (auto k : {plat::FaultCall::LibraryLoad, plat::FaultCall::GlobalAlloc, plat::FaultCall::HeapAlloc,
                 plat::FaultCall::LocalAlloc})
    o.kinds.push_back(k);
  o.edge = 20;
  o.spread = 20;
  const auto report = mfptest::SweepCalls(
      "FTP backup import", prepare,
      [&] {
        auto document = abmanager::LoadBackup(u"C:\\Users\\tester\\b.tbf");
        if (!document) return false;
        abmanager::BackupProgress progress;
        if (abmanager::ConvertBackupDocument(document, u"C:\\Users\\tester\\FTPABV.dat",
                                             u"C:\\Users\\tester\\FTPGRPABV.dat",
                                             progress) != abmanager::kContactsAndGroups)
          return false;
        bool stored = false;
        return RunDevicePasses(u"C:\\Users\\tester\\FTPGRPABV.dat", u"C:\\Users\\tester\\FTPABV.dat", false, true,
                               &stored);
      },
      [&](const mfptest::SweptCall&, bool ok) {
        const auto contacts = Contacts("PublicConDB");
        const auto groups = Groups("PublicGrpDB");
        if (ok) {
          // A group file that cannot be opened or read counts as none (as for a device without
          // groups): every contact arrives, the group may not.
          ASSERT_EQ(2u, contacts.size());
          ASSERT_LE(groups.size(), 1u);
          if (!groups.empty()) {
            EXPECT_EQ(contacts[0].contact_key, groups[0].members[0]);
            EXPECT_EQ(contacts[1].contact_key, groups[0].members[1]);
          }
        } else {
          EXPECT_LE(contacts.size(), 2u);
          EXPECT_LE(groups.size(), 1u);
        }
        for (const auto& c : contacts)
          EXPECT_TRUE(std::string(c.last_name) == "Berg" || std::string(c.last_name) == "Lind");
      },
      o);
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
