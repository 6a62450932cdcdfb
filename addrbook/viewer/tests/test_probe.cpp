// The device probe over a channel whose answers a table sets: time-out per device kind, the
// FTP decision by book sizes, identity failures with their one log line.
#include <gtest/gtest.h>
#include <mfptest/root.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "probe.h"
#include "settings.h"
#include "table_channel.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

using abviewer::Answer;
namespace oids = abviewer::oids;

using viewertest::TableChannel;

// Gives 0 when the key or the value is missing, so a stored 0 looks the same as nothing stored.
// The callers therefore expect non-zero values.
DWORD StoredDword(const char* name) {
  HKEY key = nullptr;
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, abviewer::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// Creates the key if it is absent, so a test can store a setting before the probe has run.
void StoreDword(const char* name, DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, abviewer::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

class Probe : public mfptest::TestRoot {
 protected:
  std::filesystem::path LogPath() { return Host("drive_c/Users/tester/abviewer/ABVFaxSNMPLog.dat"); }
  // Read in binary mode to keep the "\r\n" the tests search for. A missing file gives an empty
  // string.
  std::string Log() {
    std::ifstream f(LogPath(), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST(ProbeRules, AddressKinds) {
  using K = abviewer::AddressKind;
  // Length counts as well as shape: the host name of 21 characters, as long as the full
  // "0000000a:00c0a8010203", is taken for kIpx, and one character more makes it kNone.
  const struct {
    const char* text;
    K kind;
  } cases[] = {
      {"fe80::1", K::kIpv6},
      {"::", K::kIpv6},
      {"10.1.2.3:161", K::kIpv4OrName},
      {"255.255.255.255", K::kIpv4OrName},
      {"0000000a:00c0a801", K::kIpx},
      {"0000000a:00c0a8010203", K::kIpx},
      {"printer-host-name-22c", K::kIpx},
      {"printer-host-name-22ch", K::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind, abviewer::AddressKindOf(c.text)) << c.text;
}

TEST(ProbeRules, SlowFamiliesMatchWholeSubIdentifiers) {
  // ".210" begins with the text ".21" but is another sub-identifier, so a plain text prefix test
  // would wrongly accept it. Further sub-identifiers after the family are allowed, while the
  // leading "9." shows that the match must begin at the start.
  const struct {
    const char* id;
    bool slow;
  } cases[] = {
      {"1.3.6.1.4.1.7261.2.3.21", true},
      {"1.3.6.1.4.1.7261.2.3.24.7", true},
      {"1.3.6.1.4.1.7261.2.3.210", false},
      {"1.3.6.1.4.1.7261.2.3.2", false},
      {"1.3.6.1.4.1.7261.2.3.15", false},
      {"9.1.3.6.1.4.1.7261.2.3.21", false},
      {"", false},
      {"not an id", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slow, abviewer::IsSlowFamily(c.id)) << c.id;
}

TEST(ProbeRules, BookSizesChooseFtp) {
  // With limits 400 and 200, FTP is chosen when contacts and groups together reach 400, or groups
  // alone reach 200. So 300 + 100 qualifies, while 10 + 199 meets neither condition. The two
  // largest values, whose sum does not fit in 32 bits, must still give true.
  const struct {
    std::int32_t contacts, groups;
    bool ftp;
  } cases[] = {{399, 0, false},
               {400, 0, true},
               {300, 100, true},
               {10, 200, true},
               {10, 199, false},
               {0, 0, false},
               {2147483647, 2147483647, true},
               {-5, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.ftp, abviewer::BookNeedsFtp(c.contacts, c.groups, 400, 200)) << c.contacts << "/" << c.groups;
}

TEST_F(Probe, TimeOutFollowsWhatTheDeviceAnswers) {
  // The controller model outranks the family: the same .21 identifier gives 300 with a model and
  // 1000 without one. A device that gives no object identifier gets the long time-out.
  const struct {
    const char* name;
    bool controller;
    const char* object_id;  // null: no answer
    std::int32_t timeout;
  } cases[] = {
      {"controller model", true, "1.3.6.1.4.1.7261.2.3.21", 300},
      {"family .21", false, "1.3.6.1.4.1.7261.2.3.21", 1000},
      {"family .24", false, "1.3.6.1.4.1.7261.2.3.24.1", 1000},
      {"family .15", false, "1.3.6.1.4.1.7261.2.3.15", 300},
      {"family .210", false, "1.3.6.1.4.1.7261.2.3.210", 300},
      {"no answer", false, nullptr, 1000},
  };
  for (const auto& c : cases) {
    TableChannel ch;
    ch.Identity();
    if (c.controller) ch.Text(oids::kControllerModel, "model");
    if (c.object_id) ch.Text(oids::kSysObjectId, c.object_id);
    abviewer::ProbeState state;
    EXPECT_EQ(abviewer::ProbeOutcome::kReachable, abviewer::RunProbe("10.1.2.3", &ch, state)) << c.name;
    // The model is asked for with 1000 because the time-out is not yet chosen. The choice is in
    // force by the time kSysName is asked for, and it is also stored in the settings.
    EXPECT_EQ(1000, ch.TimeoutOf(oids::kControllerModel)) << c.name;
    EXPECT_EQ(c.timeout, ch.TimeoutOf(oids::kSysName)) << c.name;
    EXPECT_EQ(static_cast<DWORD>(c.timeout), StoredDword("TimeOut")) << c.name;
  }
}

TEST_F(Probe, FtpOnlyWithTheBackupMarkAndLargeBook) {
  const struct {
    std::int64_t mark;  // -1: no answer
    std::int64_t contacts, groups;
    std::int32_t ftp;
  } cases[] = {{1, 399, 0, 0},  {1, 400, 0, 1},    {1, 300, 100, 1},
               {1, 10, 200, 1}, {0, 2000, 200, 0}, {-1, 2000, 200, 0}};
  for (const auto& c : cases) {
    TableChannel ch;
    ch.Identity();
    if (c.mark >= 0) ch.Number(oids::kFtpBook, c.mark);
    ch.Number(oids::kContactCount, c.contacts);
    ch.Number(oids::kGroupCount, c.groups);
    abviewer::ProbeState state;
    // Neither 0 nor 1, so a result of either shows that the probe wrote the field itself.
    state.fetch_over_ftp = 7;
    ASSERT_EQ(abviewer::ProbeOutcome::kReachable, abviewer::RunProbe("10.1.2.3", &ch, state));
    EXPECT_EQ(c.ftp, state.fetch_over_ftp) << c.mark << " " << c.contacts << "/" << c.groups;
    // The sizes are taken over only when the mark is 1: with mark 0 the table's 2000 contacts
    // leave device_contacts at 0.
    EXPECT_EQ(c.mark == 1 ? c.contacts : 0, state.device_contacts);
  }
  // This test stores neither value itself, yet the limits behind the decisions above are found in
  // the settings after the runs.
  EXPECT_EQ(400u, StoredDword("FTPContact"));
  EXPECT_EQ(200u, StoredDword("FTPGroup"));
}

TEST_F(Probe, IpxDeviceNeverGoesOverFtp) {
  TableChannel ch;
  ch.Identity();
  ch.Number(oids::kFtpBook, 1);
  ch.Number(oids::kContactCount, 2000);
  abviewer::ProbeState state;
  // Starts at 1 so that the 0 below must have been written. With this mark and 2000 contacts an
  // IPv4 device would go over FTP.
  state.fetch_over_ftp = 1;
  EXPECT_EQ(abviewer::ProbeOutcome::kReachable, abviewer::RunProbe("0000000a:00c0a8010203", &ch, state));
  EXPECT_EQ(0, state.fetch_over_ftp);
  // The mark is not even requested, so the result does not depend on the answer the table holds
  // for it.
  for (auto& [oid, t] : ch.asked) EXPECT_NE(oids::kFtpBook, oid);
}

TEST_F(Probe, EmptyTargetAndNoChannel) {
  TableChannel ch;
  ch.target = "";
  abviewer::ProbeState state;
  state.fetch_over_ftp = 1;
  state.device_contacts = 9;
  // The name has 22 characters and so is no known address kind. With the channel's target empty as
  // well, the probe ends before its first request, having reset device_contacts but not
  // fetch_over_ftp.
  EXPECT_EQ(abviewer::ProbeOutcome::kEmptyAddress, abviewer::RunProbe("a-host-name-of-22-char", &ch, state));
  EXPECT_TRUE(ch.asked.empty());
  EXPECT_EQ(1, state.fetch_over_ftp) << "kept";
  EXPECT_EQ(0, state.device_contacts);
  EXPECT_EQ(abviewer::ProbeOutcome::kNoChannel, abviewer::RunProbe("10.1.2.3", nullptr, state));
  // An empty address does not stop a fetch, unlike a missing channel.
  EXPECT_TRUE(abviewer::MayFetch(abviewer::ProbeOutcome::kEmptyAddress));
  EXPECT_FALSE(abviewer::MayFetch(abviewer::ProbeOutcome::kNoChannel));
}

TEST_F(Probe, MissingIdentityObjectEndsWithOneLogLine) {
  std::filesystem::create_directories(LogPath().parent_path());
  // The objects are removed one at a time, and the log is deleted before each run so that the line
  // count covers that run alone.
  const char* order[] = {oids::kSysName, oids::kPrinterName, oids::kDeviceDescr};
  for (int missing = 0; missing < 3; ++missing) {
    std::filesystem::remove(LogPath());
    TableChannel ch;
    ch.Identity();
    ch.answers.erase(order[missing]);
    abviewer::ProbeState state;
    EXPECT_EQ(abviewer::ProbeOutcome::kUnreachable, abviewer::RunProbe("10.1.2.3", &ch, state));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find(std::string(" \tsnmp.get \t") + order[missing] + " \tError Code:-5 \r\n"))
        << log;
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
  }
}

TEST_F(Probe, LogOffWritesNothing) {
  std::filesystem::create_directories(LogPath().parent_path());
  // The folder exists and the empty table makes the probe fail, so the missing file can only be
  // due to this setting.
  StoreDword("EnableLog", 0);
  TableChannel ch;
  abviewer::ProbeState state;
  EXPECT_EQ(abviewer::ProbeOutcome::kUnreachable, abviewer::RunProbe("10.1.2.3", &ch, state));
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST(ProbeRules, LogLineLayout) {
  // Numbers are written without leading zeros, in the order they are given, with the last one
  // after the seconds.
  EXPECT_EQ("3-2-2007 \t9:5:7:45 \tsnmp.get \t1.3.6.1.2.1.1.5.0 \tError Code:-5 \r\n",
            abviewer::SnmpLogLine({3, 2, 2007, 9, 5, 7, 45}, "snmp.get", "1.3.6.1.2.1.1.5.0", -5));
}

}  // namespace
