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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <mfptest/backup_documents.h>
#include "contactdb/records.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/trace.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winreg.h"
#include "win/winuser.h"

namespace {

using namespace backuptest;
// Calls the manager's two fetch exports against a device made of an SNMP agent and an FTP server,
// then checks the stored contact and group books. What the agent serves decides the path: backup
// state 0 with a user name leads to FTP, state 1 to the no-backup dialog, an empty user name to
// SNMP. A test starts the server first, since the agent hands out that server's login, then queues
// the expected windows and calls Fetch or FetchOverSnmp. Books are compared byte for byte with
// images built from golden records, or read back as contacts and group names.
constexpr const char* kDevice = "127.0.0.7";

// A file that cannot be opened reads as an empty string, so a missing book looks like one without
// records. Tests that need the file to exist have to check its size or content.
std::string ReadHost(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The size is in bytes and includes the terminator: a text of 9 characters is stored as (9 + 1) *
// 2 = 20 bytes. A failed ASSERT returns from this helper only, and the test goes on.
void SetText(const char16_t* key_name, const char16_t* value, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
}
// The null value name writes the key's default value, which is where Windows keeps the class of an
// extension and the command of a verb.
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
// Holds the device list as numbered values. The fixture registers one device under number 0.
constexpr const char16_t* kClient = u"SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";

// The fields of a contact record copied into strings and ints, so that they outlive the bytes of
// the book they were read from.
struct StoredContact {
  std::string first, last, display, fax;
  int transmission_type, resolution, page_width;
};

// True when `bytes` hold `secret` as ANSI bytes or as UTF-16 (the registry keeps texts so).
bool Holds(const std::string& bytes, const std::string& secret) {
  // A zero byte after each character gives little-endian UTF-16, correct for ASCII secrets: "pw"
  // becomes 70 00 77 00 in hex.
  std::string wide;
  for (char c : secret) wide += c, wide += '\0';
  return bytes.find(secret) != std::string::npos || bytes.find(wide) != std::string::npos;
}

using contactdb::ContactBookRecord;
using contactdb::GroupRecord;

// The bytes of a book holding `records` in the slots of their keys: the header's flags and
// count, then every slot up to the last one used, unused slots zero.
template <class Header, class Record>
std::string BookImage(const std::vector<Record>& records, std::int32_t Record::*key, std::int64_t (*offset)(int)) {
  // Value-initialised, so flags of unused slots and the count start at zero, as the byte
  // comparison needs.
  Header header{};
  std::string bytes(sizeof header, '\0');
  for (const Record& r : records) {
    // Checked before the key is used as an index. Keys run from 1 to the number of flags; sizeof
    // counts bytes, so the bound fits flags of one byte each.
    if (r.*key < 1 || r.*key > static_cast<std::int32_t>(sizeof header.flags)) {
      ADD_FAILURE() << "golden record with key " << r.*key;
      return {};
    }
    // Key 1 has flag 0. Keys must be unique: a repeated one would be counted twice and overwrite
    // its slot.
    header.flags[r.*key - 1] = 1;
    header.used_count++;
    auto at = static_cast<std::size_t>(offset(r.*key));
    // The image only grows, so records may come in any key order, and a gap between two keys is
    // filled with zeros. It ends with the last record's own bytes, not at a slot boundary.
    if (bytes.size() < at + sizeof r) bytes.resize(at + sizeof r, '\0');
    std::memcpy(bytes.data() + at, &r, sizeof r);
  }
  // Copied last because the flags and the count are complete only after the loop.
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}
std::string ContactBookImage(const std::vector<ContactBookRecord>& records) {
  // The record type is deduced from the vector, but the header type appears in no argument and has
  // to be named.
  return BookImage<contactdb::ContactBookHeader>(records, &ContactBookRecord::contact_key,
                                                 contactdb::ContactSlotOffset);
}
std::string GroupBookImage(const std::vector<GroupRecord>& records) {
  // Differs from the contact book in its header, key field and slot offsets; the bounds and the
  // zero filling are those of BookImage.
  return BookImage<contactdb::GroupBookHeader>(records, &GroupRecord::group_key, contactdb::GroupSlotOffset);
}

// Empty when the book's bytes equal the golden ones, else where they first differ.
std::string Difference(const std::string& golden, const std::string& got, std::int64_t header, std::int64_t slot) {
  if (golden == got) return "";
  // This form of mismatch stops at the end of the shorter string. If one book is the beginning of
  // the other, the position found is the shorter one's length.
  auto at = static_cast<std::size_t>(std::mismatch(golden.begin(), golden.end(), got.begin(), got.end()).first -
                                     golden.begin());
  std::ostringstream s;
  s << golden.size() << " golden bytes, " << got.size() << " stored; first difference at byte " << at;
  // Slots are numbered from 1 like the keys, offsets within a slot from 0. With a header of 100
  // bytes and slots of 50, byte 163 would be slot 63 / 50 + 1 = 2, offset 13. A difference inside
  // the header gets no slot.
  if (static_cast<std::int64_t>(at) >= header)
    s << " (slot " << (at - header) / slot + 1 << ", offset " << (at - header) % slot << ")";
  // Past the end of either book there is no pair of bytes to show. The cast to unsigned char
  // prints a byte such as F6 as 246 instead of a negative number.
  if (at < golden.size() && at < got.size())
    s << ": golden " << int(static_cast<unsigned char>(golden[at])) << ", stored "
      << int(static_cast<unsigned char>(got[at]));
  return s.str();
}
// Tests compare the result with an empty string, so a failure prints the slot and offset instead
// of two binary books.
std::string ContactBookDifference(const std::string& golden, const std::string& got) {
  return Difference(golden, got, contactdb::kContactHeaderSize, contactdb::kContactSlotSize);
}
// The same report with the group book's header and slot sizes; the contact sizes would name the
// wrong slot.
std::string GroupBookDifference(const std::string& golden, const std::string& got) {
  return Difference(golden, got, contactdb::kGroupHeaderSize, contactdb::kGroupSlotSize);
}

// Gives each test its own Windows tree with the manager installed and one device registered.
// Server and agent are started by the tests, because their content and login differ from case to
// case. Fetch leaves its library loaded for TearDown, while FetchOverSnmp unloads its own.
class FtpFetch : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    // The golden records hold texts as bytes of code page 1252, for example F6 for the o with two
    // dots. Another code page would change the stored bytes.
    plat::SetMachineSetting("ACP", u"1252");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    // The manager is installed as well because the tests load it by its bare name. absnmp is left
    // out here and added by the tests that fetch over SNMP.
    for (const char* lib : {"abmanager", "ablang", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    SetDword(kSettings, u"TimeOut", 100);
    SetText(kClient, u"Address0", u"127.0.0.7");
    SetText(kClient, u"Name0", u"Front office");
  }
  // The library goes first, while the peers and the tree it was loaded from are still there.
  // module_ is null in tests that never call Fetch.
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    agent_.reset();
    server_.reset();
    TestRoot::TearDown();
  }
  // Keys of the map are paths on the server, values the file contents. Call this before StartAgent
  // wherever the agent is to announce this server's user and password.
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
      // One contact with 201 groups gives each group one member; three contacts with one group
      // give that group two.
      mfpdevice::addressbook::AddGeneratedBook(p, book_contacts, book_groups, book_groups > book_contacts ? 1 : 2,
                                               true);
    }
    // State 0 lets the fetch go on to the login below; state 1 ends it with dialog 1019 before any
    // connection.
    p.Set("1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.39.1.1", "integer", std::to_string(backup_state));
    // An empty name is written as a pair of quotes, so the agent serves an empty string for it.
    p.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.2.1.1", "string", user.empty() ? "\"\"" : user);
    p.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.3.1.1", "string", password);
    Serve(p);
  }
  void Serve(const mfpdevice::Profile& p) {
    // The old agent has to give up port 161 first. Assigning the new one directly would construct
    // it while the old one still held the port.
    agent_.reset();
    mfpdevice::AgentOptions o;
    o.listen = {std::string("udp:") + kDevice + ":161"};
    o.dir = Host("peers/agent");
    agent_ = std::make_unique<mfpdevice::Agent>(p, o);
  }
  // Returns the export's byte, or -1 when the export is missing, a value no byte can have. The
  // module stays loaded afterwards, so a test that calls this again must first free it and set
  // module_ to null.
  int Fetch() {
    module_ = LoadLibraryW(u"abmanager.dll");
    auto fn = reinterpret_cast<std::uint8_t (*)(std::int32_t)>(GetProcAddress(module_, "GetAddressBookFTP"));
    EXPECT_NE(nullptr, fn);
    return fn ? fn(0) : -1;
  }
  // GetAddressBook of the device's book, the library loaded for this call alone.
  int FetchOverSnmp() {
    HMODULE module = LoadLibraryW(u"abmanager.dll");
    auto fn =
        reinterpret_cast<std::uint8_t (*)(const char*, std::int32_t, HWND)>(GetProcAddress(module, "GetAddressBook"));
    EXPECT_NE(nullptr, fn);
    // The result is kept in a local so that the library can be unloaded before returning. That
    // makes repeated calls possible within one test, without touching module_.
    int result = fn ? fn("Device Address Book", 0, nullptr) : -1;
    FreeLibrary(module);
    return result;
  }
  std::string Book(const char* name) { return ReadHost(Host(std::string("drive_c/Users/tester/abviewer/") + name)); }
  // Walks the slots by key and returns the used ones in key order. Unused slots are skipped, so an
  // index in the result is not a key. A missing book gives an empty list.
  std::vector<StoredContact> Contacts() {
    std::string book = ReadHost(Host("drive_c/Users/tester/abviewer/PublicConDB"));
    std::vector<StoredContact> out;
    for (int k = 1; k <= contactdb::kMaxContacts; ++k) {
      std::size_t at = static_cast<std::size_t>(contactdb::ContactSlotOffset(k));
      // The file need not reach the last possible slot. Offsets grow with the key, so the first
      // slot that does not fit ends the walk.
      if (book.size() < at + sizeof(contactdb::ContactBookRecord)) break;
      contactdb::ContactBookRecord r;
      // Copied out because a position in a string's buffer need not be aligned for the record
      // type.
      std::memcpy(&r, book.data() + at, sizeof r);
      if (!r.in_use) continue;
      out.push_back(
          {r.first_name, r.last_name, r.display_name, r.first_fax, r.transmission_type, r.resolution, r.page_width});
    }
    return out;
  }
  // Works like Contacts() on the group book, in slot order. A device that stores no group book
  // therefore gives an empty list.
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
  // Looks in the user's own folder, where the download and the exchange files would be, whereas
  // Book() reads from the abviewer folder below it.
  bool Exists(const char* name) { return std::filesystem::exists(Host(std::string("drive_c/Users/tester/") + name)); }

  std::unique_ptr<mfpftp::Server> server_;
  std::unique_ptr<mfpdevice::Agent> agent_;
  // Whoever frees it early must also set it to null, or TearDown would free it a second time.
  HMODULE module_ = nullptr;
};

// Keys that do not start at 1, and groups out of key order, make the renumbering visible. Contacts
// 11 and 12 become 1 and 2; groups 7 and 3 become 1 and 2 by their order here, not by their keys.
// Team holds both contacts, Club just the second.
std::string Backup() {
  return Document({Contact(11, "Berg", "Anna", "111"), Contact(12, "Lind", "Bo", "222")},
                  {Group(7, "Team", "tm", 70), Group(3, "Club", "cl", 30)},
                  {Member(70, 11, 1), Member(70, 12, 1), Member(30, 12, 1)});
}

// Takes the whole FTP path, from the agent's login through download and conversion to the import.
// Both books must match to the byte, the intermediate files must be gone, and no message may have
// been shown.
TEST_F(FtpFetch, BackupFromTheDeviceFillsTheDeviceBooks) {
  StartServer({{"UTW/ADRCSV/BACKUP_ADDR.tbf", Backup()}});
  StartAgent(0, server_->user(), server_->password());
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_EQ(1, Fetch()) << server_->Log();
  // The golden books, from Backup(): display names composed by the import, option values
  // unchanged on this path (transmission type 1, the device's "use settings" 1), resolution
  // 2 counted from 0, page width 140 as 1; group keys by first appearance with the device's
  // group identifier as the extra bytes; each contact's member kind in the slot of its key.
  auto stored = [](const char* last, const char* first, const char* fax, int key) {
    // Starts from zeros because the comparison covers whole records, including the bytes behind
    // each text's terminator. strcpy and snprintf leave those as they are.
    ContactBookRecord r{};
    std::strcpy(r.last_name, last), std::strcpy(r.first_name, first), std::strcpy(r.first_fax, fax);
    std::snprintf(r.display_name, sizeof r.display_name, "%s %s", first, last);
    std::strcpy(r.email, "a@b"), std::strcpy(r.furigana, "fu");
    r.transmission_type = 1, r.use_device_settings = 1, r.resolution = 1, r.page_width = 1;
    r.contact_key = key, r.in_use = 1, r.group_member = 1, r.group_keys[0] = 1;
    return r;
  };
  ContactBookRecord anna = stored("Berg", "Anna", "111", 1), bo = stored("Lind", "Bo", "222", 2);
  // Index 1 stands for group 2, the Club, of which only this contact is a member.
  bo.group_keys[1] = 1;
  const std::vector<ContactBookRecord> contacts = {anna, bo};
  // extra holds the digits of the device's group identifier, 70 or 30, and members lists the new
  // contact keys. Contact 12 therefore appears as 2.
  const std::vector<GroupRecord> groups = {
      {.name = "Team", .furigana = "tm", .extra = {'7', '0'}, .group_key = 1, .in_use = 1, .members = {1, 2}},
      {.name = "Club", .furigana = "cl", .extra = {'3', '0'}, .group_key = 2, .in_use = 1, .members = {2}},
  };
  EXPECT_EQ("", ContactBookDifference(ContactBookImage(contacts), Book("PublicConDB")));
  EXPECT_EQ("", GroupBookDifference(GroupBookImage(groups), Book("PublicGrpDB")));
  for (const char* gone : {"BACKUP_ADDR.tbf", "FTPABV.dat", "FTPGRPABV.dat"}) EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(ui.MessageBoxes().empty());
  // The device's login never reaches the registry.
  for (const char* db : {"registry.db", "registry.db-wal"})
    EXPECT_FALSE(Holds(ReadHost(root() / db), server_->password())) << db;
}

// The server has a usable backup, so an attempt to log in would succeed and show up in its log.
// Backup state 1 has to stop the fetch before that.
TEST_F(FtpFetch, NoBackupOnTheDeviceShowsTheDialogWithoutConnecting) {
  StartServer({{"UTW/ADRCSV/BACKUP_ADDR.tbf", Backup()}});
  StartAgent(1, server_->user(), server_->password());
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  // The web page button opens the device's address with the program that opens HTML files.
  plat::SetMachineSetting("Administrators", u"tester");  // installing a browser writes HKCR
  // Windows finds the program in two steps: the extension names a class, and the class's open
  // command names the program. Both entries are needed.
  SetClassText(u".html", u"htmlfile");
  SetClassText(u"htmlfile\\shell\\open\\command", u"\"C:\\Program Files\\Web\\web.exe\" \"%1\"");
  std::filesystem::create_directories(Host("drive_c/Program Files/Web"));
  // The content does not matter; the file just has to exist at the path that the open command
  // names.
  std::ofstream(Host("drive_c/Program Files/Web/web.exe")) << "x";
  ui.ExpectDialog(1019, [](plat::automation::DialogDriver& d) { d.Click(1213); });
  EXPECT_EQ(0, Fetch());
  EXPECT_EQ(std::string::npos, server_->Log().find("USER")) << "a login was tried";
  EXPECT_EQ(0u, ui.PendingExpectations());
  auto opens = plat::automation::ShellOpens();
  // Asserted, not merely expected, because the next checks index the first entry.
  ASSERT_EQ(1u, opens.size());
  EXPECT_EQ(u"C:\\Program Files\\Web\\web.exe", opens[0].file);
  EXPECT_EQ(u"127.0.0.7", opens[0].parameters);
  EXPECT_EQ(SW_SHOWMAXIMIZED, opens[0].show);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/AppData/Local/Temp/ABVTempHTMLFile.HTML")));
}

// A refused login has one message, and a missing directory or file another. In the first case the
// agent announces a password that differs from the server's own.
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
    // Clears the folders of the previous server and agent, so that no file of an earlier case can
    // be found by the next one.
    std::filesystem::remove_all(Host("peers"));
    StartServer({{c.file, Backup()}});
    StartAgent(0, server_->user(), c.right_password ? server_->password() : "not-it");
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    ui.ExpectMessageBox(c.message, IDOK);
    EXPECT_EQ(0, Fetch());
    EXPECT_EQ(0u, ui.PendingExpectations());
    // TearDown runs once per test, not once per pass, so the loop cleans up by itself. Without it
    // Fetch would overwrite the module handle, and the next server would be constructed while the
    // old one was still running.
    FreeLibrary(module_);
    module_ = nullptr;
    agent_.reset();
    server_.reset();
  }
}

// The reply's text matters: this 550 "File not found" leads to the no-backup dialog, while the
// file missing on the real server above leads to a message box.
TEST_F(FtpFetch, FileNotFoundReplyShowsTheNoBackupDialog) {
  mfpftp::ScriptedServer scripted(kDevice, 21, "550 File not found");
  StartAgent(0, "admin", "pw");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectDialog(1019, [](plat::automation::DialogDriver& d) { d.Click(IDOK); });
  EXPECT_EQ(0, Fetch());
  // Shows that the dialog came from the answer to the download request and not from an earlier
  // step such as the backup state.
  EXPECT_NE(std::string::npos, scripted.Commands().find("RETR BACKUP_ADDR.tbf"));
  EXPECT_EQ(0u, ui.PendingExpectations());
}

// A device that names no FTP user gives its book over SNMP instead: no FTP login is tried and
// the device's books are filled from the agent's tables.
TEST_F(FtpFetch, AnEmptyUserNameFetchesTheBookOverSnmp) {
  // The backup is there on purpose: if FTP were used after all, the fetch would store two contacts
  // instead of the agent's three.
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
  // One contact and 201 groups: one group more than the book takes, each with a single member.
  StartAgent(0, "", "", 1, 201);
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"No more groups can be created.", IDOK);
  EXPECT_EQ(1, FetchOverSnmp());
  EXPECT_EQ(0u, ui.PendingExpectations());
  EXPECT_EQ(200u, GroupNames().size());
  EXPECT_TRUE(Contacts().empty());  // the contact pass does not run
}

namespace ab = mfpdevice::addressbook;

// A family device (UTF-16 texts, option values converted) and a controller model (code-page
// bytes, five columns, option values unchanged).
mfpdevice::Profile FamilyDevice() {
  // The object identifier alone makes this a family device; the books and option values are added
  // by the tests.
  mfpdevice::Profile p;
  p.Set(ab::kSysObjectId, "oid", ab::kFamilyObjectId);
  return p;
}
mfpdevice::Profile ControllerDevice() {
  // Builds on the family device, so the model text is the one value that sets a controller apart.
  mfpdevice::Profile p = FamilyDevice();
  p.Set(ab::kControllerModel, "string", "XC-100");
  return p;
}
// Adds one membership, not one group: a group with two members takes two rows with the same name,
// reading and group number. The row number also goes into column 2.
void AddGroupRow(mfpdevice::Profile& p, int row, const std::u16string& name, const std::u16string& reading, int member,
                 int kind, int group) {
  ab::SetGroupNumber(p, row, 2, row);
  ab::SetGroupText(p, row, 3, name, true);
  ab::SetGroupText(p, row, 4, reading, true);
  ab::SetGroupNumber(p, row, 5, 0);
  ab::SetGroupText(p, row, 6, u"", false);
  ab::SetGroupText(p, row, 7, u"", false);
  ab::SetGroupNumber(p, row, 8, member);
  ab::SetGroupNumber(p, row, 9, kind);
  ab::SetGroupNumber(p, row, 10, group);
}

// GetAddressBook over the agent fills the device's books equal to golden books written from
// what each device serves.
TEST_F(FtpFetch, TheDevicesBooksOverSnmpEqualTheGoldenBooks) {
  mfptest::InstallLibrary("absnmp", u"C:\\Windows\\System32");
  // Family: four contacts, the fourth skipped for its blank last name; "Friends" (device
  // group 7) holds members 1 and 3, "Café" (8) members 3 (kind 2) and 2.
  mfpdevice::Profile family = FamilyDevice();
  family.Set(ab::kContactCount, "integer", "4");
  // Gives nearly every field a value that can be traced into the golden record. Column 23 serves
  // 258, hex 102, stored as its low byte 2; column 24 serves 3, stored as 2; page width 140 is
  // stored as 1. Columns 33 to 35 arrive as device texts 3, 1 and 2.
  ab::AddContactRow(family, 1,
                    {{3, u"J\u00f6rg Lind"},
                     {4, u"0123456"},
                     {6, u"11"},
                     {9, u"jl"},
                     {10, u"Lind"},
                     {11, u"J\u00f6rg"},
                     {12, u"0987"},
                     {13, u"33"},
                     {14, u"44"},
                     {22, u"j@l.example"},
                     {29, u"Acme"},
                     {30, u"Sales"},
                     {31, u"VIP"},
                     {33, u"d3"},
                     {34, u"d1"},
                     {35, u"d2"}},
                    {{5, 2},
                     {8, 1},
                     {15, 1},
                     {16, 0},
                     {17, 0},
                     {18, 1},
                     {20, 5},
                     {21, 1},
                     {23, 258},
                     {24, 3},
                     {25, 4},
                     {26, 140},
                     {27, 2},
                     {37, 5}},
                    true);
  // Has no column 3, so the display name is composed from first and last name as "Bo Berg". Its
  // option values all come out as 0 and are therefore absent from the golden record.
  ab::AddContactRow(family, 2, {{4, u"222"}, {10, u"Berg"}, {11, u"Bo"}},
                    {{8, 2}, {16, 1}, {17, 1}, {24, 1}, {25, 1}, {26, 40}, {37, 6}}, true);
  // A sender identification alone, without a sub-address, is enough for use_sub_add_sid to be
  // stored as 1.
  ab::AddContactRow(family, 3, {{3, u"Cy"}, {4, u"333"}, {7, u"77"}, {10, u"Holm"}, {11, u"Cy"}},
                    {{8, 3}, {16, 1}, {17, 2}, {27, 1}, {37, 7}}, true);
  // Has a key, a number and a display name, so the blank last name is the one reason left to skip
  // it.
  ab::AddContactRow(family, 4, {{3, u"Skipped"}, {4, u"444"}, {10, u"  "}, {11, u"Di"}}, {{8, 4}, {37, 8}}, true);
  // Counts rows, not groups: the four rows below make two groups.
  family.Set(ab::kGroupCount, "integer", "4");
  AddGroupRow(family, 1, u"Friends", u"fr", 1, 1, 7);
  AddGroupRow(family, 2, u"Friends", u"fr", 3, 1, 7);
  // The rows name member 3 before member 2, yet the golden group lists 2 and then 3. The kind 2 of
  // this row lands in contact 3's group_keys at index 1.
  AddGroupRow(family, 3, u"Caf\u00e9", u"cf", 3, 2, 8);
  AddGroupRow(family, 4, u"Caf\u00e9", u"cf", 2, 1, 8);

  // Controller: two contacts of five columns, no group table.
  mfpdevice::Profile controller = ControllerDevice();
  // A controller's error correction value is stored as its low byte, so the served 2 and 258 both
  // give 2. Columns 6 and 7 become sub-address and sender identification.
  controller.Set(ab::kContactCount, "integer", "2");
  ab::AddContactRow(controller, 1, {{3, u"Front desk"}, {4, u"5551234"}, {6, u"1"}, {7, u"2"}}, {{5, 2}}, false);
  ab::AddContactRow(controller, 2, {{3, u"\u00c5sa"}, {4, u"5550000"}}, {{5, 258}}, false);

  struct Case {
    const char* what;
    mfpdevice::Profile profile;
    std::vector<ContactBookRecord> contacts;
    std::optional<std::vector<GroupRecord>> groups;  // nullopt: no group book
  } const cases[] = {
      {"family",
       family,
       {{.last_name = "Lind",
         .first_name = "J\xf6rg",
         .one_touch_id = "5",
         .display_name = "J\xf6rg Lind",
         .company_name = "Acme",
         .department_name = "Sales",
         .first_fax = "0123456",
         .second_fax = "0987",
         .email = "j@l.example",
         .furigana = "jl",
         .notes = "VIP",
         .sub_address = "11",
         .sep = "33",
         .password = "44",
         .oversea_calls = 1,
         .error_correction_mode = 1,
         .print_transmission_report = 1,
         .attenuation = 1,
         .short_protocol = 1,
         .line_monitor = 2,
         .line_selection = 2,
         .transmission_type = 1,
         .fax_mode = 1,
         .resolution = 2,
         .compression = 3,
         .page_width = 1,
         .use_sub_add_sid = 1,
         .device_text1 = "d1",
         .device_text2 = "d2",
         .device_text3 = "d3",
         .contact_key = 1,
         .in_use = 1,
         .group_member = 1,
         .has_one_touch_id = 1,
         .group_keys = {1}},
        {.last_name = "Berg",
         .first_name = "Bo",
         .one_touch_id = "6",
         .display_name = "Bo Berg",
         .first_fax = "222",
         .contact_key = 2,
         .in_use = 1,
         .group_member = 1,
         .has_one_touch_id = 1,
         .group_keys = {0, 1}},
        {.last_name = "Holm",
         .first_name = "Cy",
         .one_touch_id = "7",
         .display_name = "Cy",
         .first_fax = "333",
         .sender_id = "77",
         .line_selection = 1,
         .use_sub_add_sid = 1,
         .contact_key = 3,
         .in_use = 1,
         .group_member = 1,
         .has_one_touch_id = 1,
         .group_keys = {1, 2}}},
       std::vector<GroupRecord>{
           {.name = "Friends", .furigana = "fr", .extra = {'7'}, .group_key = 1, .in_use = 1, .members = {1, 3}},
           {.name = "Caf\xe9", .furigana = "cf", .extra = {'8'}, .group_key = 2, .in_use = 1, .members = {2, 3}}}},
      {"controller",
       controller,
       {{.display_name = "Front desk",
         .first_fax = "5551234",
         .sub_address = "1",
         .sender_id = "2",
         .error_correction_mode = 2,
         .use_sub_add_sid = 1,
         .contact_key = 1,
         .in_use = 1},
        {.display_name = "\xc5sa", .first_fax = "5550000", .error_correction_mode = 2, .contact_key = 2, .in_use = 1}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both devices fill the same books, so the first one's group book would otherwise still be
    // there when the controller's lack of groups is checked.
    std::filesystem::remove_all(Host("drive_c/Users/tester/abviewer"));
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    Serve(c.profile);
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    EXPECT_EQ(1, FetchOverSnmp());
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ("", ContactBookDifference(ContactBookImage(c.contacts), Book("PublicConDB")));
    // The optional separates a device with no group book from one whose book would have to equal
    // an empty image.
    if (c.groups) EXPECT_EQ("", GroupBookDifference(GroupBookImage(*c.groups), Book("PublicGrpDB")));
    else EXPECT_TRUE(GroupNames().empty());
    for (const char* gone : {"fax_SnmpAbv_Contact.dat", "fax_groupSnmpAbv_Group.dat"}) EXPECT_FALSE(Exists(gone));
  }
}

// The option values over the agent: a family device's values go through rules 1 to 6, a
// controller model's are stored as their low byte; line monitor, resolution, compression and
// page width have their own rules on both. Contact r of a device serves served[r] in the
// column and must store stored[r].
TEST_F(FtpFetch, TheDevicesOptionValuesOverSnmpFollowTheirRules) {
  mfptest::InstallLibrary("absnmp", u"C:\\Windows\\System32");
  using Field = int (*)(const ContactBookRecord&);
  // Position r in both arrays belongs to contact r + 1. Under rule 4, for instance, contact 1 is
  // served 0 and stores 1, while the other three store 0. For page width, 40, 140 and 30 become 0,
  // 1 and 2, and the unknown value 3 becomes 0.
  struct Case {
    const char* what;
    bool controller;
    int column;  // 0: a column the device does not serve
    int served[4];
    int stored[4];
    Field field;
  } const cases[] = {
      {"rule 1: oversea calls", false, 15, {0, 1, 2, 3}, {0, 1, 0, 0}, [](auto& r) { return +r.oversea_calls; }},
      {"rule 2: error correction",
       false,
       5,
       {0, 1, 2, 3},
       {0, 0, 1, 0},
       [](auto& r) { return +r.error_correction_mode; }},
      {"rule 1: transmission report",
       false,
       18,
       {0, 1, 2, 3},
       {0, 1, 0, 0},
       [](auto& r) { return +r.print_transmission_report; }},
      {"rule 3: attenuation", false, 20, {0, 1, 2, 9}, {0, 1, 1, 1}, [](auto& r) { return +r.attenuation; }},
      {"rule 1: short protocol", false, 21, {0, 1, 2, 3}, {0, 1, 0, 0}, [](auto& r) { return +r.short_protocol; }},
      {"line monitor: low byte", false, 23, {0, 1, 258, 3}, {0, 1, 2, 3}, [](auto& r) { return +r.line_monitor; }},
      {"rule 4: transmission type",
       false,
       16,
       {0, 1, 2, 3},
       {1, 0, 0, 0},
       [](auto& r) { return +r.transmission_type; }},
      {"rule 5: line selection", false, 17, {0, 1, 2, 3}, {2, 0, 1, 0}, [](auto& r) { return +r.line_selection; }},
      {"rule 6: fax mode", false, 27, {0, 1, 2, 3}, {0, 0, 1, 0}, [](auto& r) { return +r.fax_mode; }},
      {"resolution", false, 24, {0, 1, 3, 4}, {0, 0, 2, 0}, [](auto& r) { return r.resolution; }},
      {"compression", false, 25, {1, 2, 4, 5}, {0, 1, 3, 0}, [](auto& r) { return r.compression; }},
      {"page width", false, 26, {40, 140, 30, 3}, {0, 1, 2, 0}, [](auto& r) { return r.page_width; }},
      {"unchanged: error correction",
       true,
       5,
       {0, 1, 2, 258},
       {0, 1, 2, 2},
       [](auto& r) { return +r.error_correction_mode; }},
      // Not served: 0 in the exchange file, which rules 4 and 5 would turn into 1 and 2.
      {"unchanged: transmission type", true, 0, {}, {0, 0, 0, 0}, [](auto& r) { return +r.transmission_type; }},
      {"unchanged: line selection", true, 0, {}, {0, 0, 0, 0}, [](auto& r) { return +r.line_selection; }},
      {"controller: page width", true, 0, {}, {0, 0, 0, 0}, [](auto& r) { return r.page_width; }},
  };
  // One fetch per device covers all of its cases, since each case reads a field of its own.
  for (bool controller : {false, true}) {
    SCOPED_TRACE(controller ? "controller" : "family");
    std::filesystem::remove_all(Host("drive_c/Users/tester/abviewer"));
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    mfpdevice::Profile p = controller ? ControllerDevice() : FamilyDevice();
    p.Set(ab::kContactCount, "integer", "4");
    p.Set(ab::kGroupCount, "integer", "0");
    for (int r = 0; r < 4; ++r) {
      // Collects contact r's value from every case of this device. Column 0 is left out, so the
      // agent serves nothing for those cases.
      std::map<int, int> numbers;
      for (const Case& c : cases)
        if (c.controller == controller && c.column) numbers[c.column] = c.served[r];
      // Gives the names n1 to n4. The same text serves as display, last and first name, because a
      // contact with a blank last name would be skipped.
      std::u16string n = u"n" + std::u16string(1, static_cast<char16_t>(u'1' + r));
      ab::AddContactRow(p, r + 1, {{3, n}, {10, n}, {11, n}}, numbers, !controller);
    }
    Serve(p);
    EXPECT_EQ(1, FetchOverSnmp());
    std::string book = Book("PublicConDB");
    for (const Case& c : cases) {
      if (c.controller != controller) continue;
      for (int r = 0; r < 4; ++r) {
        auto at = static_cast<std::size_t>(contactdb::ContactSlotOffset(r + 1));
        // Guards the copy below, which would read past the end of the book if a contact had not
        // been stored.
        ASSERT_GE(book.size(), at + sizeof(ContactBookRecord)) << "contact " << r + 1 << " missing";
        ContactBookRecord record;
        std::memcpy(&record, book.data() + at, sizeof record);
        EXPECT_EQ(c.stored[r], c.field(record)) << c.what << ", contact " << r + 1;
      }
    }
  }
}

// A failed FTP run (the device's login refused: text 409) leaves the password it sent in no
// registry database, no file of the Windows tree (logs included), no trace and no message.
TEST_F(FtpFetch, RefusedLoginLeavesThePasswordInNoRegistryLogOrTrace) {
  // Long and unusual enough that finding it in a file means it was written there and is no chance
  // match.
  const std::string secret = "Wrong-Ftp-Secret-4711";
  StartServer({{"UTW/ADRCSV/BACKUP_ADDR.tbf", Backup()}});
  StartAgent(0, server_->user(), secret);
  // Drops earlier trace lines, so the search below covers this run alone.
  plat::ClearDebugTrace();
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"FTP connection to the device failed", IDOK);
  EXPECT_EQ(0, Fetch());
  EXPECT_EQ(0u, ui.PendingExpectations());
  EXPECT_NE(std::string::npos, server_->Log().find("USER")) << server_->Log();  // the login was tried
  // The registry is searched in both its database and the write-ahead log, where SQLite keeps
  // recent changes before they are moved into the main file.
  for (const char* db : {"registry.db", "registry.db-wal"}) EXPECT_FALSE(Holds(ReadHost(root() / db), secret)) << db;
  int files = 0;
  // Walks drive_c only. The agent's and server's folders lie beside it under peers, outside what
  // the manager is being checked for.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Host("drive_c"))) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_FALSE(Holds(ReadHost(entry.path()), secret)) << entry.path();
  }
  // An empty walk would pass every check above without having searched anything.
  EXPECT_GT(files, 0);
  // Widens character by character, which is correct because the secret is plain ASCII. Traces and
  // message texts are UTF-16 and need this form.
  std::u16string wide(secret.begin(), secret.end());
  for (const std::u16string& line : plat::DebugTrace()) EXPECT_EQ(std::u16string::npos, line.find(wide));
  for (const auto& box : ui.MessageBoxes()) EXPECT_EQ(std::u16string::npos, box.text.find(wide));
}

}  // namespace
