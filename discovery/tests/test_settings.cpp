// The shared settings table, its readers and writers, the search settings at dialog start and
// on OK, and the caller codes of each build.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "docmon_settings.h"
#include "flavour.h"
#include "mfptest/root.h"
#include "plat/testing/registry.h"
#include "search_settings.h"
#include "win/winreg.h"

namespace disc {
namespace {

// Checks the settings code against a test registry. A test stores raw values under kDocMonKey with
// Put, PutText or PutDword, calls the reader, writer or search-settings function it is about, and
// compares the result, or the bytes that Stored finds, with literals. Reading back through plain
// registry calls keeps the code under test from vouching for itself. Tests of the table and of the
// caller codes touch no registry and so do without this fixture. Values stay in the key until the
// test ends, and some tests build on what an earlier step stored.
class Settings : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    // The registry database is closed first, while the base fixture is still up; the base teardown
    // comes last.
    plat::CloseRegistryDatabase();
    TestRoot::TearDown();
  }
  // Creates the key or opens the existing one, keeping the values already in it, so repeated Put
  // calls add up. The caller owns the handle and must close it. The check is an EXPECT because an
  // ASSERT can't be used in a function that returns a value.
  static HKEY MakeKey() {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }
  // Takes the type and the byte count separately from the data, so that a test can store values a
  // normal writer would not, such as text without a terminator or a number of 8 bytes. It creates
  // the key when there is none, so a test that needs the key missing must not call it first.
  static void Put(const char* name, DWORD type, const void* data, DWORD cb) {
    HKEY k = MakeKey();
    ASSERT_EQ(RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), cb), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void PutText(const char* name, const std::string& text) {
    Put(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  static void PutDword(const char* name, DWORD v) { Put(name, REG_DWORD, &v, 4); }
  // Type and raw bytes of a stored value; type REG_NONE when missing.
  static std::pair<DWORD, std::string> Stored(const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return {REG_NONE, ""};
    char buf[600];
    // On entry cb is the room in buf, and after the query it is the number of bytes stored.
    DWORD cb = sizeof buf, type = REG_NONE;
    const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
    RegCloseKey(k);
    // A value longer than the 600-byte buffer also fails the query and so looks the same as a
    // missing one.
    if (rc != ERROR_SUCCESS) return {REG_NONE, ""};
    // Built from the length, not as a C string, so zero bytes and the terminator stay in the
    // result and can be compared.
    return {type, std::string(buf, cb)};
  }
  // Opens without creating, so asking the question can't bring the key into being.
  static bool KeyExists() {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
};

TEST(DocMonTable, HasItsRowsInIdentifierOrder) {
  ASSERT_EQ(DocMonSettingCount(), 123);
  std::set<std::string> names;
  int last = 0;
  for (int i = 0; i < DocMonSettingCount(); ++i) {
    const DocMonSetting& row = DocMonSettings()[i];
    // Strictly rising identifiers rule out duplicates as well as disorder; starting from 0, the
    // first one must be at least 1.
    EXPECT_GT(row.id, last);
    last = row.id;
    // insert reports false for a name already seen, so two rows can't share one registry value.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    const std::string n = row.name;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (n.rfind("NotifyOn", 0) == 0) {
      EXPECT_EQ(row.fallback, 1) << n;
    }
    // Matches all the column series, the ones ending in Brackton included. A default of -1 can't
    // be mistaken for column value 0.
    if (n.find("JobsCol") != std::string::npos) {
      EXPECT_EQ(row.fallback, -1) << n;
    }
  }
  // 123 rows ending at identifier 125 leave two gaps, and the next two checks place them at 99 and
  // 100.
  EXPECT_EQ(last, 125);
  EXPECT_EQ(FindDocMonSetting(99), nullptr);
  EXPECT_EQ(FindDocMonSetting(100), nullptr);
  // Column 6 of the box jobs exists only in the series with the suffix; the plain series jumps
  // from 5 to 7.
  EXPECT_EQ(names.count("BoxJobsCol6"), 0u);
  EXPECT_EQ(names.count("BoxJobsCol6Brackton"), 1u);

  struct Row {
    int id;
    const char* name;
    int fallback;
  };
  // Ties identifiers to names directly. A row added or lost in the middle would shift every later
  // name, and the entries on both sides of the gap (98 and 101) and at the ends of the column
  // series (93, 116, 125) would show it.
  const std::vector<Row> used = {
      {1, "DocMonRefresh", 30000},
      {2, "JobsViewRefresh", 10000},
      {3, "SummaryViewRefresh", 60000},
      {22, "SubmissionTimeOutInMinutes", 10},
      {26, "DebugCriticalSections", 0},
      {27, "PrinterInfoPosX", -1},
      {32, "GodMode", 0},
      {93, "BoxJobsCol9", -1},
      {94, "DiscoveryIsVirgin", 1},
      {95, "DiscoveryTimeoutInMilliseconds", 100},
      {96, "PrinterInfoOpen", 0},
      {97, "DoIpxDiscovery", 1},
      {98, "DoIpDiscovery", 1},
      {101, "DoIpDiscoveryUseSubnet", 1},
      {102, "DoIpDiscoveryRangeFrom", 0},
      {103, "DoIpDiscoveryRangeTo", 0},
      {104, "DoIpDiscoveryIPV6RangeFrom", 0},
      {105, "DoIpDiscoveryIPV6RangeTo", 0},
      {106, "JobActionExpirationInRefreshes", 10},
      {107, "SNMPTimeoutInHundredthOfASecond", 2000},
      {108, "SNMPRetries", 3},
      {109, "SNMPNoConnnectTimeoutInHundredthOfASecond", 1000},
      {110, "JobShowUnknownStateJobs", 0},
      {111, "MajorNetwareClientRequiredNT", 4},
      {112, "MinorNetwareClientRequiredNT", 60},
      {113, "MajorNetwareClientRequired9X", 3},
      {114, "MinorNetwareClientRequired9X", 10},
      {115, "ConnectionFailureTicks", 2},
      {116, "BoxJobsCol0Brackton", -1},
      {125, "BoxJobsCol9Brackton", -1},
  };
  for (const Row& r : used) {
    const DocMonSetting* row = FindDocMonSetting(r.id);
    ASSERT_NE(row, nullptr) << r.id;
    EXPECT_STREQ(row->name, r.name);
    EXPECT_EQ(row->fallback, r.fallback) << r.name;
  }
}

// Every row against the table as the settings are described: the value names in identifier
// order (the column series written out), and each default from its rule.
TEST(DocMonTable, EveryRowHasItsNameAndDefault) {
  // The order of the pushes below is the identifier order, so a name put in the wrong place fails
  // for itself and for those after it.
  std::vector<std::string> names = {"DocMonRefresh", "JobsViewRefresh", "SummaryViewRefresh", "StartUp"};
  for (const char* n : {"JobComplete", "JobPrivateHeld", "JobProofHeld", "JobFaxComplete", "JobCancelled",
                        "JobUnserviceable", "JobFaxFailed", "JobInvalidHeld", "PrinterPaperJam", "PrinterOffline",
                        "PrinterPaperEmpty", "PrinterPaperFull", "PrinterCoverOpen", "PrinterRequiresAttn",
                        "PrinterTonerLow", "PrinterTonerEmpty", "PrinterWasteTonerFull"})
    names.push_back(std::string("NotifyOn") + n);
  for (const char* n : {"SubmissionTimeOutInMinutes", "DocMonEnabled", "NotifyByPopup", "NotifyByAudio",
                        "DebugCriticalSections", "PrinterInfoPosX", "PrinterInfoPosY", "PrinterInfoWidth",
                        "PrinterInfoHeight", "SnapAllColumns", "GodMode", "AutoSummaryResize", "UseFuzzyColumnDefaults"})
    names.push_back(n);
  // Six views of ten columns less the one skipped give 59 names, which take identifiers 35 to 93.
  for (const char* view : {"CurrentJobs", "PrivateJobs", "ProofJobs", "ScheduledJobs", "FaxJobs", "BoxJobs"})
    for (int i = 0; i < 10; ++i)
      if (std::strcmp(view, "BoxJobs") != 0 || i != 6) names.push_back(std::string(view) + "Col" + std::to_string(i));
  for (const char* n : {"DiscoveryIsVirgin", "DiscoveryTimeoutInMilliseconds", "PrinterInfoOpen", "DoIpxDiscovery",
                        "DoIpDiscovery", "DoIpDiscoveryUseSubnet", "DoIpDiscoveryRangeFrom", "DoIpDiscoveryRangeTo",
                        "DoIpDiscoveryIPV6RangeFrom", "DoIpDiscoveryIPV6RangeTo", "JobActionExpirationInRefreshes",
                        "SNMPTimeoutInHundredthOfASecond", "SNMPRetries", "SNMPNoConnnectTimeoutInHundredthOfASecond",
                        "JobShowUnknownStateJobs", "MajorNetwareClientRequiredNT", "MinorNetwareClientRequiredNT",
                        "MajorNetwareClientRequired9X", "MinorNetwareClientRequired9X", "ConnectionFailureTicks"})
    names.push_back(n);
  // Here column 6 is not skipped, so the series has ten names and fills identifiers 116 to 125.
  for (int i = 0; i < 10; ++i) names.push_back("BoxJobsCol" + std::to_string(i) + "Brackton");

  const std::map<std::string, int> given = {
      {"DocMonRefresh", 30000}, {"JobsViewRefresh", 10000}, {"SummaryViewRefresh", 60000},
      {"SubmissionTimeOutInMinutes", 10}, {"DiscoveryIsVirgin", 1}, {"DiscoveryTimeoutInMilliseconds", 100},
      {"DoIpxDiscovery", 1}, {"DoIpDiscovery", 1}, {"DoIpDiscoveryUseSubnet", 1}, {"DoIpDiscoveryRangeFrom", 0},
      {"DoIpDiscoveryRangeTo", 0}, {"DoIpDiscoveryIPV6RangeFrom", 0}, {"DoIpDiscoveryIPV6RangeTo", 0},
      {"JobActionExpirationInRefreshes", 10}, {"SNMPTimeoutInHundredthOfASecond", 2000}, {"SNMPRetries", 3},
      {"SNMPNoConnnectTimeoutInHundredthOfASecond", 1000}, {"MajorNetwareClientRequiredNT", 4},
      {"MinorNetwareClientRequiredNT", 60}, {"MajorNetwareClientRequired9X", 3}, {"MinorNetwareClientRequired9X", 10},
      {"ConnectionFailureTicks", 2}};
  const std::set<std::string> ones = {"StartUp", "DocMonEnabled", "NotifyByPopup", "AutoSummaryResize",
                                      "UseFuzzyColumnDefaults"};
  const std::set<std::string> zeros = {"NotifyByAudio",   "DebugCriticalSections", "SnapAllColumns",
                                       "GodMode",         "PrinterInfoWidth",      "PrinterInfoHeight",
                                       "PrinterInfoOpen", "JobShowUnknownStateJobs"};
  // Looks a name up in the explicit values first, then among the ones, then among the zeros. What
  // is left must be a window position or a job column and gets -1; another name fails the check
  // instead of passing quietly with -1.
  auto fallback = [&](const std::string& n) {
    if (const auto g = given.find(n); g != given.end()) return g->second;
    if (ones.count(n) || n.rfind("NotifyOn", 0) == 0) return 1;
    if (zeros.count(n)) return 0;
    EXPECT_TRUE(n == "PrinterInfoPosX" || n == "PrinterInfoPosY" || n.find("JobsCol") != std::string::npos) << n;
    return -1;
  };

  // Fatal, because the loop below indexes names with the row number.
  ASSERT_EQ(names.size(), 123u);
  ASSERT_EQ(DocMonSettingCount(), 123);
  for (int i = 0; i < DocMonSettingCount(); ++i) {
    const DocMonSetting& row = DocMonSettings()[i];
    // Row 97 has identifier 98 and row 98 has identifier 101, so the offset grows from 1 to 3 at
    // the gap.
    const int id = i < 98 ? i + 1 : i + 3;  // 99 and 100 have no row
    EXPECT_EQ(row.id, id) << names[i];
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(row.name, names[i]) << id;
    EXPECT_EQ(row.fallback, fallback(names[i])) << names[i];
  }
}

TEST_F(Settings, DwordReadsStoredBytesElseTheDefault) {
  EXPECT_EQ(ReadDocMonDword(kMajorNetwareClientRequiredNT), 4);  // no key at all
  PutDword("MinorNetwareClientRequiredNT", 59);
  // "AB" with its terminator is the three bytes 41 42 00. Read as a little-endian number with the
  // fourth byte zero that is 0x4241, or 16961, which the check below writes as 'A' | ('B' << 8).
  PutText("MajorNetwareClientRequired9X", "AB");  // read without regard to its type
  const unsigned long long big = 7;
  // Eight bytes don't fit a DWORD, so the reader must fall back to the default 10 and not return
  // the low half, 7.
  Put("MinorNetwareClientRequired9X", REG_QWORD, &big, 8);  // longer than 4 bytes
  EXPECT_EQ(ReadDocMonDword(kMajorNetwareClientRequiredNT), 4);
  EXPECT_EQ(ReadDocMonDword(kMinorNetwareClientRequiredNT), 59);
  EXPECT_EQ(ReadDocMonDword(kMajorNetwareClientRequired9X), 'A' | ('B' << 8));
  EXPECT_EQ(ReadDocMonDword(kMinorNetwareClientRequired9X), 10);
  // An identifier without a row has no default to fall back on and reads as 0.
  EXPECT_EQ(ReadDocMonDword(99), 0);
}

TEST_F(Settings, TextReadsOnlyWhenRangesAreRead) {
  // With no key at all, text reads as empty.
  EXPECT_EQ(ReadDocMonText(kDoIpDiscoveryRangeFrom, true), "");
  PutText("DoIpDiscoveryRangeFrom", "10.0.0.1");
  PutText("DoIpDiscoveryRangeTo", std::string(300, '9'));  // longer than the 260-byte buffer
  EXPECT_EQ(ReadDocMonText(kDoIpDiscoveryRangeFrom, true), "10.0.0.1");
  // The same stored value reads as empty once the caller says ranges are not read; the flag wins
  // over the registry.
  EXPECT_EQ(ReadDocMonText(kDoIpDiscoveryRangeFrom, false), "");
  // With its terminator the value takes 301 bytes. It is dropped whole rather than cut to the
  // buffer.
  EXPECT_EQ(ReadDocMonText(kDoIpDiscoveryRangeTo, true), "");
  // Exactly fills the buffer and leaves no room for a terminator. The reader gives up the last
  // byte for one, so 259 of the 260 characters come back.
  Put("DoIpDiscoveryIPV6RangeFrom", REG_SZ, std::string(260, 'f').data(), 260);  // no terminator
  EXPECT_EQ(ReadDocMonText(kDoIpDiscoveryIPV6RangeFrom, true), std::string(259, 'f'));
}

TEST_F(Settings, WritesGoOnlyIntoAnExistingKey) {
  WriteDocMonDword(kDoIpDiscovery, 0);
  WriteDocMonText(kDoIpDiscoveryRangeFrom, "10.0.0.1");
  // Both writes were dropped without creating the key, so a writer can't be used to set it up.
  EXPECT_FALSE(KeyExists());
  // Creates the key empty and closes the handle at once; the same two writes now have somewhere to
  // go.
  RegCloseKey(MakeKey());
  WriteDocMonDword(kDoIpDiscovery, 0);
  WriteDocMonText(kDoIpDiscoveryRangeFrom, "10.0.0.1");
  EXPECT_EQ(Stored("DoIpDiscovery"), std::make_pair(DWORD{REG_DWORD}, std::string(4, '\0')));
  // The explicit length 9 keeps the terminator in the expected string, as Stored returns it too.
  EXPECT_EQ(Stored("DoIpDiscoveryRangeFrom"), std::make_pair(DWORD{REG_SZ}, std::string("10.0.0.1\0", 9)));
}

// Dialog start: the saved range survives only with IP search off and both ends valid; the
// ranges are read only for the codes that read them.
TEST_F(Settings, LoadSearchSettings) {
  Workstation ws;
  ws.ipv4 = ws.tcpip = true;
  ws.address = {192, 0, 2, 17};
  ws.mask = {255, 255, 255, 0};
  struct Case {
    const char* what;
    Flavour flavour;
    int code;
    DWORD do_ip;
    const char* to;  // stored "DoIpDiscoveryRangeTo"
    bool ip_search;
    const char* want_from;
    const char* want_to;
    const char* want_v6_from;
  };
  const std::vector<Case> cases = {
      {"IP search off keeps the range", Flavour::Printer, 0, 0, "10.0.1.20", false, "10.0.0.5", "10.0.1.20", "fe80::1"},
      {"IP search on takes the subnet", Flavour::Printer, 0, 1, "10.0.1.20", true, "192.0.2.0", "192.0.2.255",
       "fe80::1"},
      {"an invalid end takes the subnet", Flavour::Installer, 4, 0, "10.0.1.256", false, "192.0.2.0", "192.0.2.255",
       "fe80::1"},
      {"a code that reads no range", Flavour::Printer, 85, 0, "10.0.1.20", false, "192.0.2.0", "192.0.2.255", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four values are written anew for each case, so nothing carries over from the one before.
    PutDword("DoIpDiscovery", c.do_ip);
    PutText("DoIpDiscoveryRangeFrom", "10.0.0.5");
    PutText("DoIpDiscoveryRangeTo", c.to);
    PutText("DoIpDiscoveryIPV6RangeFrom", "fe80::1");
    const SearchState s = LoadSearchSettings(c.flavour, c.code, ws);
    EXPECT_EQ(s.ip_search, c.ip_search);
    // The tests store no DoIpDiscoveryUseSubnet, so this is the outcome of a start without that
    // value.
    EXPECT_TRUE(s.local_subnet);
    EXPECT_TRUE(s.ipv4_chosen);
    EXPECT_FALSE(s.ipv6_chosen);
    // The workstation offers no IPX, so the search is off although the table's default for
    // DoIpxDiscovery is 1.
    EXPECT_FALSE(s.ipx_search);
    EXPECT_EQ(s.ipv4_from, c.want_from);
    EXPECT_EQ(s.ipv4_to, c.want_to);
    EXPECT_EQ(s.ipv6_from, c.want_v6_from);
    EXPECT_EQ(s.families, StartSwitches(c.flavour, c.code));
  }
  // Without TCP/IP nothing IP is on, whatever is stored; IPX follows what is offered.
  PutDword("DoIpDiscovery", 1);
  Workstation none;
  none.ipx = true;
  const SearchState kept = LoadSearchSettings(Flavour::Twain, 1, none);
  EXPECT_FALSE(kept.ip_search);
  EXPECT_FALSE(kept.ipv4_chosen);
  EXPECT_TRUE(kept.ipx_search);
  EXPECT_EQ(kept.ipv4_from, "10.0.0.5");                                      // IP search off and both ends valid
  // Code 9 reads no ranges, so the end comes from the subnet, and without an address and mask that
  // is all zero.
  EXPECT_EQ(LoadSearchSettings(Flavour::Twain, 9, none).ipv4_to, "0.0.0.0");  // no mask known
}

TEST_F(Settings, SaveSearchSettingsWritesSevenValues) {
  // The writers do nothing when the key is missing, so it has to exist before the save.
  RegCloseKey(MakeKey());
  SearchState s;
  s.ip_search = true;
  s.ipx_search = false;
  s.local_subnet = false;
  s.ipv4_chosen = s.ipv6_chosen = true;
  s.ipv4_from = "10.0.0.5";
  // Not an address, so it must be stored as empty text: a single terminator byte.
  s.ipv4_to = "bogus";
  s.ipv6_from = "fe80::1";
  SaveSearchSettings(s);
  // The lengths are given because the strings contain zero bytes. The 1 comes first, as a DWORD is
  // stored little-endian.
  const std::string one("\1\0\0\0", 4), zero(4, '\0');
  EXPECT_EQ(Stored("DoIpDiscoveryUseSubnet").second, zero);
  EXPECT_EQ(Stored("DoIpDiscovery").second, one);
  EXPECT_EQ(Stored("DoIpxDiscovery").second, zero);
  EXPECT_EQ(Stored("DoIpDiscoveryRangeFrom").second, std::string("10.0.0.5\0", 9));
  EXPECT_EQ(Stored("DoIpDiscoveryRangeTo").second, std::string("\0", 1));
  EXPECT_EQ(Stored("DoIpDiscoveryIPV6RangeFrom").second, std::string("fe80::1\0", 8));
  // This end was never set in the state. It is written all the same, so an old value would not
  // survive the save.
  EXPECT_EQ(Stored("DoIpDiscoveryIPV6RangeTo").second, std::string("\0", 1));
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0;
  // Asks only for the number of values. The seven checked above account for all of them, so one
  // more write would show here.
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(values, 7u);  // the IPv4 and IPv6 choices are not stored
}

TEST(CallerCodes, SwitchesAndRangesByFlavour) {
  // A code of another build is not accepted; a code nobody knows turns on Brackton and Kestrin.
  EXPECT_FALSE(AcceptsCode(Flavour::Printer, 92));
  EXPECT_TRUE(AcceptsCode(Flavour::AddressBook, 92));
  EXPECT_TRUE(AcceptsCode(Flavour::Printer64, 85));
  EXPECT_FALSE(AcceptsCode(Flavour::Fax, 85));
  // A code the build doesn't accept still gets switches, the same pair as an unknown code, and
  // reads no ranges.
  EXPECT_EQ(StartSwitches(Flavour::Fax, 85), kBrackton | kKestrin);
  EXPECT_FALSE(ReadsRanges(Flavour::Fax, 85));

  struct Case {
    Flavour f;
    int code;
    FamilySwitches on;
    bool ranges;
  };
  // The switches are bits and are compared as a whole, so a family too many fails just as a
  // missing one does.
  const std::vector<Case> cases = {
      {Flavour::Installer, 88, kKestrin, false},
      {Flavour::Installer, 4, kKestrin, true},
      {Flavour::Installer, 31, kBrackton | kKestrin | kDravo | kUstrelMavo | kVarneth, false},
      {Flavour::Twain, 1, kBrackton | kKestrin, true},
      {Flavour::Twain, 104,
       kBrackton | kKestrin | kDravo | kUstrelMavo | kVarneth | kFamily19 | kFamily20 | kFamily21 | kFamily22, false},
      {Flavour::AddressBook, 2, kBrackton | kKestrin, true},
      {Flavour::AddressBook, 92, kBrackton | kKestrin | kDravo | kVarneth | kFamily19 | kFamily20, false},
      {Flavour::Fax, 95, kBrackton | kKestrin | kDravo | kVarneth | kFamily19 | kFamily20, false},
      {Flavour::Printer, 0, kBrackton | kKestrin, true},
      {Flavour::Printer, 93, kFamily19, false},
      {Flavour::Printer64, 85, kFamily20, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartSwitches(c.f, c.code), c.on) << c.code;
    EXPECT_EQ(ReadsRanges(c.f, c.code), c.ranges) << c.code;
  }
  // TWAIN 25: the second application drops families 19 and 20.
  EXPECT_EQ(StartSwitches(Flavour::Twain, 25) & (kFamily19 | kFamily20), kFamily19 | kFamily20);
  EXPECT_EQ(StartSwitches(Flavour::Twain, 25, true), kBrackton | kKestrin | kDravo | kUstrelMavo | kVarneth);
  // The flag for the second application changes nothing for code 91, unlike for 25.
  EXPECT_EQ(StartSwitches(Flavour::Twain, 91, true), StartSwitches(Flavour::Twain, 91));
  // HV3310, HV3320 and XQ2 start off for every code; ranges are read for 4, 5, 1, 2 and 0 only.
  const Flavour all[] = {Flavour::Installer, Flavour::Twain,   Flavour::AddressBook,
                         Flavour::Fax,       Flavour::Printer, Flavour::Printer64};
  for (Flavour f : all)
    for (int code = -1; code < 120; ++code) {
      EXPECT_EQ(StartSwitches(f, code) & (kHV3310 | kHV3320 | kXQ2), 0) << code;
      const bool reads = code == 4 || code == 5 || code == 1 || code == 2 || code == 0;
      // Only accepted codes are held to this rule. An unaccepted one may read none even when its
      // number is in the list.
      if (AcceptsCode(f, code)) {
        EXPECT_EQ(ReadsRanges(f, code), reads) << code;
      }
    }
}

}  // namespace
}  // namespace disc
