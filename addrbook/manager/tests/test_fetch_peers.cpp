// GetAddressBookFTP as the viewer calls it: "abmanager.dll" loaded by name, the device's SNMP
// side (snmpd) giving the backup state and the FTP login, the backup on a real vsftpd (or a
// scripted server), the conversion and the import into the device's books.
#include <gtest/gtest.h>

#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfpftp/server.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "contactdb/records.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winreg.h"
#include "win/winuser.h"

namespace {

using namespace backuptest;
constexpr const char* kDevice = "127.0.0.7";

std::string ReadHost(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void SetText(const char16_t* key_name, const char16_t* value, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
}
void SetClassText(const char16_t* key_name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CLASSES_ROOT, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
}
void SetDword(const char16_t* key_name, const char16_t* value, DWORD v) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
}

constexpr const char16_t* kSettings = u"SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";
constexpr const char16_t* kClient = u"SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";

struct StoredContact {
  std::string first, last, display, fax;
  int transmission_type, resolution, page_width;
};

class FtpFetch : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    for (const char* lib : {"abmanager", "ablang", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    SetDword(kSettings, u"TimeOut", 100);
    SetText(kClient, u"Address0", u"127.0.0.7");
    SetText(kClient, u"Name0", u"Front office");
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    agent_.reset();
    server_.reset();
    TestRoot::TearDown();
  }
  void StartServer(std::map<std::string, std::string> files) {
    mfpftp::ServerOptions o;
    o.dir = Host("peers/ftp");
    o.address = kDevice;
    o.files = std::move(files);
    server_ = std::make_unique<mfpftp::Server>(o);
  }
  // `book_contacts` > 0: the agent also serves a device book of that many contacts and
  // `book_groups` groups of two members (one when there are more groups than contacts) over
  // the address-book tables.
  void StartAgent(int backup_state, const std::string& user, const std::string& password, int book_contacts = 0,
                  int book_groups = 1) {
    mfpdevice::Profile p;
    if (book_contacts > 0) {
      p.Set(mfpdevice::addressbook::kSysObjectId, "oid", mfpdevice::addressbook::kFamilyObjectId);
      mfpdevice::addressbook::AddGeneratedBook(p, book_contacts, book_groups, book_groups > book_contacts ? 1 : 2,
                                               true);
    }
    p.Set("1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.39.1.1", "integer", std::to_string(backup_state));
    p.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.2.1.1", "string", user.empty() ? "\"\"" : user);
    p.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.3.1.1", "string", password);
    mfpdevice::AgentOptions o;
    o.listen = {std::string("udp:") + kDevice + ":161"};
    o.dir = Host("peers/agent");
    agent_ = std::make_unique<mfpdevice::Agent>(p, o);
  }
  int Fetch() {
    module_ = LoadLibraryW(u"abmanager.dll");
    auto fn = reinterpret_cast<std::uint8_t (*)(std::int32_t)>(GetProcAddress(module_, "GetAddressBookFTP"));
    EXPECT_NE(nullptr, fn);
    return fn ? fn(0) : -1;
  }
  std::vector<StoredContact> Contacts() {
    std::string book = ReadHost(Host("drive_c/Users/tester/abviewer/PublicConDB"));
    std::vector<StoredContact> out;
    for (int k = 1; k <= contactdb::kMaxContacts; ++k) {
      std::size_t at = static_cast<std::size_t>(contactdb::ContactSlotOffset(k));
      if (book.size() < at + sizeof(contactdb::ContactBookRecord)) break;
      contactdb::ContactBookRecord r;
      std::memcpy(&r, book.data() + at, sizeof r);
      if (!r.in_use) continue;
      out.push_back(
          {r.first_name, r.last_name, r.display_name, r.first_fax, r.transmission_type, r.resolution, r.page_width});
    }
    return out;
  }
  std::vector<std::string> GroupNames() {
    std::string book = ReadHost(Host("drive_c/Users/tester/abviewer/PublicGrpDB"));
    std::vector<std::string> out;
    for (int g = 1; g <= contactdb::kMaxGroups; ++g) {
      std::size_t at = static_cast<std::size_t>(contactdb::GroupSlotOffset(g));
      if (book.size() < at + sizeof(contactdb::GroupRecord)) break;
      contactdb::GroupRecord r;
      std::memcpy(&r, book.data() + at, sizeof r);
      if (r.in_use) out.push_back(r.name);
    }
    return out;
  }
  bool Exists(const char* name) { return std::filesystem::exists(Host(std::string("drive_c/Users/tester/") + name)); }

  std::unique_ptr<mfpftp::Server> server_;
  std::unique_ptr<mfpdevice::Agent> agent_;
  HMODULE module_ = nullptr;
};

std::string Backup() {
  return Document({Contact(11, "Berg", "Anna", "111"), Contact(12, "Lind", "Bo", "222")},
                  {Group(7, "Team", "tm", 70), Group(3, "Club", "cl", 30)},
                  {Member(70, 11, 1), Member(70, 12, 1), Member(30, 12, 1)});
}

TEST_F(FtpFetch, BackupFromTheDeviceFillsTheDeviceBooks) {
  StartServer({{"UTW/ADRCSV/BACKUP_ADDR.tbf", Backup()}});
  StartAgent(0, server_->user(), server_->password());
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_EQ(1, Fetch()) << server_->Log();
  auto contacts = Contacts();
  ASSERT_EQ(2u, contacts.size());
  EXPECT_EQ("Anna", contacts[0].first);
  EXPECT_EQ("Berg", contacts[0].last);
  EXPECT_EQ("Anna Berg", contacts[0].display);  // composed by the import
  EXPECT_EQ("111", contacts[0].fax);
  EXPECT_EQ(1, contacts[0].transmission_type);  // option values unchanged on this path
  EXPECT_EQ(1, contacts[0].resolution);         // the device counts from 1
  EXPECT_EQ(1, contacts[0].page_width);         // 140
  EXPECT_EQ("Bo Lind", contacts[1].display);
  EXPECT_EQ((std::vector<std::string>{"Team", "Club"}), GroupNames());
  for (const char* gone : {"BACKUP_ADDR.tbf", "FTPABV.dat", "FTPGRPABV.dat"}) EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(ui.MessageBoxes().empty());
  // The device's login never reaches the registry.
  EXPECT_EQ(std::string::npos, ReadHost(root() / "registry.db").find(server_->password()));
}

TEST_F(FtpFetch, NoBackupOnTheDeviceShowsTheDialogWithoutConnecting) {
  StartServer({{"UTW/ADRCSV/BACKUP_ADDR.tbf", Backup()}});
  StartAgent(1, server_->user(), server_->password());
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  // The web page button opens the device's address with the program that opens HTML files.
  plat::SetMachineSetting("Administrators", u"tester");  // installing a browser writes HKCR
  SetClassText(u".html", u"htmlfile");
  SetClassText(u"htmlfile\\shell\\open\\command", u"\"C:\\Program Files\\Web\\web.exe\" \"%1\"");
  std::filesystem::create_directories(Host("drive_c/Program Files/Web"));
  std::ofstream(Host("drive_c/Program Files/Web/web.exe")) << "x";
  ui.ExpectDialog(1019, [](plat::automation::DialogDriver& d) { d.Click(1213); });
  EXPECT_EQ(0, Fetch());
  EXPECT_EQ(std::string::npos, server_->Log().find("USER")) << "a login was tried";
  EXPECT_EQ(0u, ui.PendingExpectations());
  auto opens = plat::automation::ShellOpens();
  ASSERT_EQ(1u, opens.size());
  EXPECT_EQ(u"C:\\Program Files\\Web\\web.exe", opens[0].file);
  EXPECT_EQ(u"127.0.0.7", opens[0].parameters);
  EXPECT_EQ(SW_SHOWMAXIMIZED, opens[0].show);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/AppData/Local/Temp/ABVTempHTMLFile.HTML")));
}

TEST_F(FtpFetch, RefusedLoginAndMissingDirectoryShowTheirMessages) {
  struct Case {
    const char* what;
    bool right_password;
    const char* file;
    std::u16string message;
  } const cases[] = {
      {"wrong password", false, "UTW/ADRCSV/BACKUP_ADDR.tbf", u"FTP connection to the device failed"},
      {"missing directory", true, "OTHER/BACKUP_ADDR.tbf", u"could not be downloaded"},
      {"missing file", true, "UTW/ADRCSV/OTHER.tbf", u"could not be downloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Host("peers"));
    StartServer({{c.file, Backup()}});
    StartAgent(0, server_->user(), c.right_password ? server_->password() : "not-it");
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    ui.ExpectMessageBox(c.message, IDOK);
    EXPECT_EQ(0, Fetch());
    EXPECT_EQ(0u, ui.PendingExpectations());
    FreeLibrary(module_);
    module_ = nullptr;
    agent_.reset();
    server_.reset();
  }
}

TEST_F(FtpFetch, FileNotFoundReplyShowsTheNoBackupDialog) {
  mfpftp::ScriptedServer scripted(kDevice, 21, "550 File not found");
  StartAgent(0, "admin", "pw");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectDialog(1019, [](plat::automation::DialogDriver& d) { d.Click(IDOK); });
  EXPECT_EQ(0, Fetch());
  EXPECT_NE(std::string::npos, scripted.Commands().find("RETR BACKUP_ADDR.tbf"));
  EXPECT_EQ(0u, ui.PendingExpectations());
}

// A device that names no FTP user gives its book over SNMP instead: no FTP login is tried and
// the device's books are filled from the agent's tables.
TEST_F(FtpFetch, AnEmptyUserNameFetchesTheBookOverSnmp) {
  StartServer({{"UTW/ADRCSV/BACKUP_ADDR.tbf", Backup()}});
  mfptest::InstallLibrary("absnmp", u"C:\\Windows\\System32");
  StartAgent(0, "", server_->password(), 3);
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_EQ(1, Fetch());
  EXPECT_EQ(std::string::npos, server_->Log().find("USER")) << "a login was tried";
  auto contacts = Contacts();
  ASSERT_EQ(3u, contacts.size());
  EXPECT_EQ("c3-1", contacts[0].display);  // the agent's, not the backup's Anna Berg
  EXPECT_EQ((std::vector<std::string>{"Group 1"}), GroupNames());
  for (const char* gone : {"BACKUP_ADDR.tbf", "FTPABV.dat", "FTPGRPABV.dat"}) EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

// GetAddressBook over the agent: more than 200 groups end the fetch at the 201st with text 210
// as a warning, the 200 before it stored, and the fetch counts as done.
TEST_F(FtpFetch, TheDevicesBookOverSnmpStopsAfterTwoHundredGroups) {
  mfptest::InstallLibrary("absnmp", u"C:\\Windows\\System32");
  StartAgent(0, "", "", 1, 201);
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"No more groups can be created.", IDOK);
  module_ = LoadLibraryW(u"abmanager.dll");
  auto fn =
      reinterpret_cast<std::uint8_t (*)(const char*, std::int32_t, HWND)>(GetProcAddress(module_, "GetAddressBook"));
  ASSERT_NE(nullptr, fn);
  EXPECT_EQ(1, fn("Device Address Book", 0, nullptr));
  EXPECT_EQ(0u, ui.PendingExpectations());
  EXPECT_EQ(200u, GroupNames().size());
  EXPECT_TRUE(Contacts().empty());  // the contact pass does not run
}

}  // namespace
