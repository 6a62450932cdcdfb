// The range filters, what one Start searches, the device list's rows, and the record of the
// last discovered addresses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docmon_settings.h"
#include "mfptest/registry_dump.h"
#include "mfptest/root.h"
#include "plat/testing/registry.h"
#include "search.h"
#include "win/winreg.h"

namespace disc {
namespace {

// The tests follow a search from its settings to what is kept of it. StartSearches decides whether
// anything runs, PlanSearch which protocols are asked, and the Admit functions which answering
// addresses count. DeviceList then holds one row per address, and StoreLastDiscovered writes
// addresses to the registry, under a key that must already exist. The IPv4 filter checks each
// octet against its own pair of ends, not the address as one number.
TEST(Search, IPv4FilterIsOctetWise) {
  struct Case {
    const char* address;
    const char* from;
    const char* to;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"10.0.1.5", "10.0.0.200", "10.0.1.10", false},  // its last octet is below 200
      {"192.0.2.17", "192.0.2.0", "192.0.2.255", true}, {"192.0.3.17", "192.0.2.0", "192.0.2.255", false},
      {"192.0.2.17", "0.0.0.0", "0.0.0.0", false},  // no mask known: nothing passes
      {"192.0.2.17", "", "192.0.2.255", false},         {"not an address", "0.0.0.0", "255.255.255.255", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdmitIPv4(c.address, c.from, c.to), c.admitted) << c.address;
}

TEST(Search, IPv6FilterComparesFullForms) {
  const std::string from = "fd00:77::10", to = "FD00:0077:0000:0000:0000:0000:0000:00FF";
  struct Case {
    const char* address;
    bool local_subnet;
    bool admitted;
  };
  // As short text fd00:77::100 would sort between the ends; in full form its last group 0100 is
  // above 00ff. fd00:77::f is 000f, just below 0010. Both ends are themselves admitted, in either
  // letter case.
  const std::vector<Case> cases = {
      {"fe80::1%3", true, true},  // the local subnet takes every answer
      {"fd00:77::11", false, true}, {"FD00:77::FF", false, true},   {"fd00:77::10", false, true},
      {"fd00:77::f", false, false}, {"fd00:77::100", false, false}, {"fe80::11%3", false, false},
      {"garbage", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdmitIPv6(c.address, c.local_subnet, from, to), c.admitted) << c.address;
}

// Range ends with an embedded IPv4 part, as the settings dialog accepts them, admit the
// addresses between them, in whichever form the answer is printed.
TEST(Search, IPv6FilterTakesEmbeddedIPv4Ends) {
  const std::string from = "::ffff:192.168.1.0", to = "::ffff:192.168.1.255";
  struct Case {
    const char* address;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"::ffff:192.168.1.10", true},  {"::ffff:c0a8:10a", true},   {"::FFFF:192.168.1.255", true},
      {"::ffff:192.168.2.1", false}, {"::ffff:192.168.0.255", false}, {"fe80::1%2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdmitIPv6(c.address, false, from, to), c.admitted) << c.address;
  EXPECT_TRUE(AdmitIPv6("::ffff:c0a8:10a", false, "0000:0000:0000:0000:0000:ffff:c0a8:0100", to));
}

TEST(Search, PlanFollowsSettingsOfferAndPlatform) {
  Workstation ws;
  ws.ipv4 = ws.ipv6 = ws.tcpip = true;
  SearchState s;
  s.ip_search = s.ipv4_chosen = s.ipv6_chosen = true;
  s.ipx_search = true;
  SearchPlan p = PlanSearch(s, ws, 6);
  EXPECT_TRUE(p.ipv4);
  EXPECT_TRUE(p.ipv6);
  EXPECT_FALSE(p.ipx);                      // IPX not offered
  EXPECT_FALSE(PlanSearch(s, ws, 5).ipv6);  // major version 5: no IPv6 request
  // Switching IP off overrides the IPv4 and IPv6 choices, which both stay set.
  s.ip_search = false;
  p = PlanSearch(s, ws, 6);
  EXPECT_FALSE(p.ipv4);
  EXPECT_FALSE(p.ipv6);
  ws.ipx = true;
  EXPECT_TRUE(PlanSearch(s, ws, 6).ipx);
}

TEST(Search, StartNeedsAFamilyAndAProtocol) {
  struct Case {
    FamilySwitches families;
    bool ip, ipx;
    bool searches;
  };
  // A start needs at least one of the twelve family bits and at least one of IP and IPX. 0xF000
  // sets only bits 12 to 15, so it counts as no family.
  const std::vector<Case> cases = {
      {0, true, true, false},           // every family switch off
      {kKestrin, false, false, false},  // neither IP nor IPX
      {kKestrin, true, false, true},   {kKestrin, false, true, true},
      {kHV3310, true, false, true},                                  // the HV3310 switch alone is a family
      {kFamily22, true, false, true},  {0xF000, true, true, false},  // bits beyond the twelve are none
  };
  for (const Case& c : cases) {
    SearchState s;
    s.families = c.families;
    s.ip_search = c.ip;
    s.ipx_search = c.ipx;
    EXPECT_EQ(StartSearches(s), c.searches) << c.families << " " << c.ip << c.ipx;
  }
}

TEST(Search, DeviceListKeepsOneRowPerAddress) {
  DeviceList list;
  EXPECT_TRUE(list.Add({"A", "192.0.2.11", "", "", true}));
  EXPECT_FALSE(list.Add({"A again", "192.0.2.11", "", "", true}));
  EXPECT_TRUE(list.Add({"V6", "fd00:0077:0000:0000:0000:0000:0000:0011", "", "", true}));
  EXPECT_FALSE(list.Add({"V6 again", "FD00:77::11", "", "", true}));
  EXPECT_FALSE(list.Add({"V6 full", "FD00:0077:0000:0000:0000:0000:0000:0011", "", "", true}));
  EXPECT_TRUE(list.Add({"IPX", "0000000a:00aa00bb00cc", "", "", true}));
  EXPECT_TRUE(list.Add({"Odd", "nodots", "", "", true}));
  list.AddStoredAtTop({"Stored", "192.0.2.50", "", "", false});
  ASSERT_EQ(list.rows().size(), 5u);
  EXPECT_EQ(list.rows()[0].name, "Stored");
  // The stored row went to the top, which moves A to 1 and the IPv6 row to 2; the latter is kept
  // in short lower-case form.
  EXPECT_EQ(list.rows()[2].address, "fd00:77::11");
  // Odd has a row but is left out here, and so is the stored one.
  EXPECT_EQ(list.discovered(), (std::vector<std::string>{"192.0.2.11", "fd00:77::11", "0000000a:00aa00bb00cc"}));
}

class LastDiscovered : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    plat::CloseRegistryDatabase();
    TestRoot::TearDown();
  }
  static constexpr const char16_t* kPath = u"Software\\Korvath-vrel\\Korvath-vrel Client\\Discovery\\LastDiscovered";
  static HKEY Make() {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }
};

TEST_F(LastDiscovered, StoredOnlyIntoAnExistingKey) {
  StoreLastDiscovered({"192.0.2.11"});
  // rfind at position 0 tests for a prefix: the dump reports an error because storing did not
  // create the key.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CURRENT_USER, kPath).rfind("error", 0), 0u);
  HKEY k = Make();
  const std::string old = "10.0.0.1";
  RegSetValueExA(k, "7", 0, REG_SZ, reinterpret_cast<const BYTE*>(old.c_str()), 9);
  RegCloseKey(k);
  // Duplicates are dropped without regard to case and the first spelling stays, so five entries
  // become three, numbered without gaps.
  StoreLastDiscovered({"192.0.2.11", "FD00:77::11", "192.0.2.11", "fd00:77::11", "192.0.2.12"});
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CURRENT_USER, kPath),
            "[]\n\"0\"=REG_SZ:\"192.0.2.11\"\n\"1\"=REG_SZ:\"FD00:77::11\"\n\"2\"=REG_SZ:\"192.0.2.12\"\n");
}

TEST_F(LastDiscovered, AFullRecordOverwritesTheLastName) {
  RegCloseKey(Make());
  std::vector<std::string> many;
  // The addresses are all different, so none is dropped as a duplicate; the last, for i = 1029, is
  // 10.0.4.5.
  for (int i = 0; i < 1030; ++i) many.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  StoreLastDiscovered(many);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvath-vrel\\Korvath-vrel Client\\Discovery\\LastDiscovered",
                          0, KEY_READ, &k),
            ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  char buf[32];
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "1027", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
  RegCloseKey(k);
  // The names run from 0 to 1027. The 1030 addresses exceed them by two, so the last name is
  // written over and ends up holding 10.0.4.5.
  EXPECT_EQ(values, 1028u);
  EXPECT_STREQ(buf, many.back().c_str());
}

}  // namespace
}  // namespace disc
