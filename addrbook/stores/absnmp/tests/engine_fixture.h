// Shared by the engine's tests: a private network per test, an address-book settings key in
// the test's registry, the profiles of the simulated devices and the exchange files read back.
#pragma once

#include <gtest/gtest.h>

#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/fault.h>
#include <mfpdevice/netlab.h>
#include <mfptest/root.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "absnmp/engine.h"
#include "exchange/exchange.h"
#include "plat/testing/clock.h"
#include "win/sysinfoapi.h"
#include "plat/testing/machine.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace enginetest {

namespace ab = mfpdevice::addressbook;

// One contact row of a family device: every column the engine reads.
struct Row {
  // The rows below are filled by position, so the members' order is part of their meaning: moving
  // one shifts the values of every initializer after it.
  std::u16string display, first_fax, sub, sender;
  int ecm;
  std::u16string last, first, furigana, company, department, second_fax, email, notes, sep, password;
  int oversea, report, attenuation, short_protocol, monitor, tx_type, line, fax_mode, resolution, compression, width;
  std::u16string text1, text2, text3;
  int member, one_touch;
};

// Rows count from 1, as in the device's table. The columns are the ones ContactWalk asks for; one
// left out here would be answered as missing and could end the walk early. Passing utf16 as false
// stores no column as UTF-16.
inline void AddContactRow(mfpdevice::Profile& p, int r, const Row& c, bool utf16) {
  auto text = [&](int column, const std::u16string& v, bool wide) {
    // The wide marks have to agree with the utf16 marks in the engine's column table. If column 35
    // were wide here, the engine would copy its UTF-16 octets unconverted and stop at the first
    // zero byte, after one letter.
    ab::SetContactText(p, r, column, v, utf16 && wide);
  };
  auto number = [&](int column, int v) { ab::SetContactNumber(p, r, column, v); };
  text(3, c.display, true), text(4, c.first_fax, false), text(6, c.sub, false), text(7, c.sender, false);
  number(5, c.ecm);
  text(10, c.last, true), text(11, c.first, true), text(9, c.furigana, true), text(29, c.company, true);
  text(30, c.department, true), text(12, c.second_fax, false), text(22, c.email, false), text(31, c.notes, true);
  text(13, c.sep, false), text(14, c.password, false);
  number(15, c.oversea), number(18, c.report), number(20, c.attenuation), number(21, c.short_protocol);
  number(23, c.monitor), number(16, c.tx_type), number(17, c.line), number(27, c.fax_mode);
  number(24, c.resolution), number(25, c.compression), number(26, c.width);
  text(34, c.text1, true), text(35, c.text2, false), text(33, c.text3, false);
  number(8, c.member), number(37, c.one_touch);
}

// One membership row, not one group: a group with two members takes two rows that repeat its name
// and number.
struct GroupRow {
  int field1;
  std::u16string name, reading;
  int field3;
  std::u16string text4, text5;
  int member, kind, group;
};

// Columns 3 and 4 are stored as UTF-16 and the other texts are not, as the engine's group table
// expects.
inline void AddGroupRow(mfpdevice::Profile& p, int r, const GroupRow& g) {
  ab::SetGroupNumber(p, r, 2, g.field1);
  ab::SetGroupText(p, r, 3, g.name, true);
  ab::SetGroupText(p, r, 4, g.reading, true);
  ab::SetGroupNumber(p, r, 5, g.field3);
  ab::SetGroupText(p, r, 6, g.text4, false);
  ab::SetGroupText(p, r, 7, g.text5, false);
  ab::SetGroupNumber(p, r, 8, g.member);
  ab::SetGroupNumber(p, r, 9, g.kind);
  ab::SetGroupNumber(p, r, 10, g.group);
}

// A family device: three contacts (the second with a Japanese name) and two groups in three
// membership rows.
inline mfpdevice::Profile FamilyProfile() {
  // No controller object is set, so the engine's first model request fails and it goes on to the
  // system identifier, which names the family.
  mfpdevice::Profile p;
  p.Set(ab::kSysObjectId, "oid", ab::kFamilyObjectId);
  // Has to equal the number of contact rows added below: the engine reads exactly this many, and a
  // larger count would leave empty records at the end of the file.
  p.Set(ab::kContactCount, "integer", "3");
  AddContactRow(p, 1,
                {u"Alice Smith",
                 u"0123456789",
                 u"11",
                 u"22",
                 1,
                 u"Smith",
                 u"Alice",
                 u"alice",
                 u"Acme",
                 u"Sales",
                 u"0987",
                 u"alice@example.com",
                 u"VIP",
                 u"33",
                 u"44",
                 1,
                 2,
                 0,
                 1,
                 0,
                 1,
                 2,
                 3,
                 2,
                 1,
                 3,
                 u"d1",
                 u"d2",
                 u"d3",
                 1,
                 5},
                true);
  // Non-Latin names exercise the conversion: each of the four characters of the display name
  // becomes two bytes in code page 932, eight in all. The empty texts show that a cell with no
  // content still yields its separator.
  AddContactRow(p, 2,
                {u"\u5c71\u7530\u592a\u90ce",
                 u"0311112222",
                 u"",
                 u"",
                 0,
                 u"\u5c71\u7530",
                 u"\u592a\u90ce",
                 u"\u3084\u307e\u3060",
                 u"",
                 u"",
                 u"",
                 u"taro@example.jp",
                 u"",
                 u"",
                 u"",
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 1,
                 1,
                 1,
                 u"",
                 u"",
                 u"",
                 2,
                 6},
                true);
  AddContactRow(p, 3, {u"Bob", u"555", u"", u"", 0, u"", u"Bob", u"", u"", u"", u"", u"", u"", u"", u"", 0,
                       0,      0,      0,   0,   0, 0,   0,      1,   1,   1,   u"", u"", u"", 3,   7},
                true);
  // Counts membership rows: group 7 has members 1 and 2, group 8 has member 3.
  p.Set(ab::kGroupCount, "integer", "3");
  AddGroupRow(p, 1, {1, u"Friends", u"fr", 0, u"t4", u"t5", 1, 1, 7});
  AddGroupRow(p, 2, {2, u"Friends", u"fr", 0, u"t4", u"t5", 2, 1, 7});
  AddGroupRow(p, 3, {3, u"Work", u"wk", 0, u"t4", u"t5", 3, 1, 8});
  return p;
}

// The exchange files of FamilyProfile on a code-page-932 workstation, written by hand: every
// field followed by "/*/", a line feed after each line.
inline const char* kFamilyContacts =
    "alice/*/Alice/*/Smith/*/Acme/*/Sales/*/0123456789/*/0987/*/alice@example.com/*/VIP/*//*//*/Alice Smith/*/"
    "5/*/11/*/22/*/33/*/44/*/1/*/1/*/2/*/0/*/1/*/0/*/1/*/2/*/3/*/0/*/2/*/1/*/3/*/d1/*/d2/*/d3/*/1/*/0/*/\n"
    "\x82\xe2\x82\xdc\x82\xbe/*/\x91\xbe\x98\x59/*/\x8e\x52\x93\x63/*//*//*/0311112222/*//*/taro@example.jp/*//*/"
    "/*//*/\x8e\x52\x93\x63\x91\xbe\x98\x59/*/6/*//*//*//*//*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/1/*/1/*/"
    "1/*//*//*//*/2/*/0/*/\n"
    "/*/Bob/*//*//*//*/555/*//*//*//*//*//*/Bob/*/7/*//*//*//*//*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/1/*/"
    "1/*/1/*//*//*//*/3/*/0/*/\n";
// The file's field order differs from the column order: the reading, column 4, comes last. Row 1
// thus starts with 1 and "Friends" and ends with 7 and "fr".
inline const char* kFamilyGroups =
    "1/*/Friends/*/0/*/t4/*/t5/*/1/*/1/*/7/*/fr/*/\n"
    "2/*/Friends/*/0/*/t4/*/t5/*/2/*/1/*/7/*/fr/*/\n"
    "3/*/Work/*/0/*/t4/*/t5/*/3/*/1/*/8/*/wk/*/\n";

// A controller-model device: it answers the controller model object; its texts are
// code-page bytes (the second display name is Shift_JIS). Only five columns are served.
inline mfpdevice::Profile ControllerProfile() {
  // The family identifier is set as well, so the profile also shows that the controller object
  // takes precedence over it.
  mfpdevice::Profile p;
  p.Set(ab::kSysObjectId, "oid", ab::kFamilyObjectId);
  // The engine looks only at whether this request succeeds, so the text itself has no effect on
  // the model.
  p.Set(ab::kControllerModel, "string", "XC-100");
  p.Set(ab::kContactCount, "integer", "2");
  ab::SetContactText(p, 1, 3, u"Front desk", false);
  ab::SetContactText(p, 1, 4, u"5551234", false);
  ab::SetContactText(p, 1, 6, u"1", false);
  ab::SetContactText(p, 1, 7, u"2", false);
  ab::SetContactNumber(p, 1, 5, 1);
  // Given as raw octets because the device sends code-page bytes. The same four bytes appear in
  // the expected file, since the controller walk copies text without converting it.
  p.Set(ab::ContactCell(3, 2), "hex", "8e529363");
  ab::SetContactText(p, 2, 4, u"5550000", false);
  ab::SetContactText(p, 2, 6, u"3", false);
  ab::SetContactText(p, 2, 7, u"4", false);
  ab::SetContactNumber(p, 2, 5, 0);
  return p;
}
// Of the 35 fields only the 6th, 12th, 14th, 15th and 19th can come from the device: first fax,
// display name, sub-address, sender and error correction. The rest are the record's defaults,
// empty for text and 0 for numbers.
inline const char* kControllerContacts =
    "/*//*//*//*//*/5551234/*//*//*//*//*//*/Front desk/*//*/1/*/2/*//*//*/0/*/1/*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/"
    "0/*/0/*/0/*/0/*//*//*//*/0/*/0/*/\n"
    "/*//*//*//*//*/5550000/*//*//*//*//*//*/\x8e\x52\x93\x63/*//*/3/*/4/*//*//*/0/*/0/*/0/*/0/*/0/*/0/*/0/*/"
    "0/*/0/*/0/*/0/*/0/*/0/*//*//*//*/0/*/0/*/\n";

// A row that could not be read: 20 empty texts and 15 zeros.
inline std::string EmptyContactLine() {
  std::string line;
  // Fields 18 to 30 are thirteen numbers and 34 and 35 two more, which print as 0; the other
  // twenty are texts and print nothing before the separator.
  for (int f = 1; f <= 35; ++f) line += std::string((f >= 18 && f <= 30) || f >= 34 ? "0" : "") + "/*/";
  return line + "\n";
}
// Follows the field order of kFamilyGroups, with 0 for the five numbers and nothing for the four
// texts.
inline std::string EmptyGroupLine() { return "0/*//*/0/*//*//*/0/*/0/*/0/*//*/\n"; }

// Gives each test its own root, registry and network. A test starts its agent itself with
// StartAgent, so one that never does can check how a silent address is handled.
class EngineTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    TestRoot::SetUp();
    // The expected contact texts contain code-page 932 bytes, so the simulated machine has to use
    // that page.
    plat::SetMachineSetting("ACP", u"932");
    // The log lives in this directory, and opening the log creates the file but not its folder;
    // without it the first line would switch logging off.
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    // One second per answer: the agent of a loaded machine (or under the sanitizer) can take longer
    // than a real device; the tests of timing set their own.
    SetValue(u"TimeOut", 100);
    // One repetition means at most two requests for a cell, so with the timeout above a cell that
    // never answers costs about two seconds.
    SetValue(u"Retry", 1);
    SetValue(u"RetryInterval", 10);
  }

  // Listens on 161, the standard SNMP port. On a second call the new agent is built before the old
  // one is destroyed, so for a moment both exist.
  void StartAgent(const mfpdevice::Profile& profile, const std::string& address = "127.0.0.5") {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:" + address + ":161"};
    o.dir = Host("peers/agent");
    agent_ = std::make_unique<mfpdevice::Agent>(profile, o);
  }

  // Creates the key if needed. The assertion leaves only this helper when it fails; the calling
  // test continues.
  static void SetValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, absnmp::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  // An absent key and an absent value both give nullopt, so a test can tell a value that was never
  // written from a stored 0.
  static std::optional<DWORD> Value(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, absnmp::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
  }

  std::filesystem::path ContactFile() const { return Host("drive_c/Users/tester/fax_SnmpAbv_Contact.dat"); }
  std::filesystem::path GroupFile() const { return Host("drive_c/Users/tester/fax_groupSnmpAbv_Group.dat"); }
  std::filesystem::path LogFile() const { return Host("drive_c/Users/tester/abviewer/ABVFaxSNMPLog.dat"); }

  // Opened in binary so that code-page bytes and line ends arrive unchanged. An absent file gives
  // nullopt, which differs from an empty file.
  static std::optional<std::string> Read(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Lines are split at the line feed, so each line the engine wrote still ends in its carriage
  // return. A missing log gives an empty list.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    auto text = Read(LogFile());
    if (!text) return lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Keeps the agent answering until it is replaced or the fixture object is destroyed.
  std::unique_ptr<mfpdevice::Agent> agent_;
};

}  // namespace enginetest
