// Identification against real agents serving the device profiles, one loopback address each,
// in the test's own network namespace: the rows, the drops, and the requests each costs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "identify.h"
#include "mfpdevice/agent.h"
#include "mfpdevice/netlab.h"
#include "mfptest/root.h"
#include "win/winreg.h"
#include "docmon_settings.h"

namespace disc {
namespace {

const char* const kProfiles[] = {
    "brackton-14-1", "brackton-14-2", "trap-14-3",   "kestrin-15", "dravo-16",  "ustrel-mavo-17", "varneth-18",
    "family-19",     "family-20",     "family-21",   "family-22",  "family-23", "family-24",      "trap-150-1",
    "other-vendor",  "pc-hv3310-a",   "pc-hv3310-b", "pc-hv3320",  "pc-other",  "pc-no-model",    "pc-fax-none",
    "pc-fax-board",  "no-hr-table",   "no-port",     "long-texts",
};

class IdentifyPeers : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
  }
  void TearDown() override {
    agents_.clear();
    TestRoot::TearDown();
  }
  static mfpdevice::Profile Load(const std::string& name) {
    return mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (name + ".profile"));
  }
  // Starts every profile's agent on 127.0.0.(20 + i).
  void StartAll() {
    int i = 0;
    for (const char* p : kProfiles) {
      const std::string address = "127.0.0." + std::to_string(20 + i++);
      mfpdevice::AgentOptions o;
      o.listen = {"udp:" + address + ":161"};
      o.dir = Host(std::string("peers/") + p);
      agents_[p] = std::make_unique<mfpdevice::Agent>(Load(p), o);
      addresses_[p] = address;
    }
  }
  int Requests(const std::string& profile) { return static_cast<int>(agents_[profile]->Requests().size()); }

  std::map<std::string, std::unique_ptr<mfpdevice::Agent>> agents_;
  std::map<std::string, std::string> addresses_;
};

struct Expect {
  const char* profile;
  Flavour flavour;
  int code;
  FamilySwitches switches;
  const char* name;  // null: dropped
  int requests;
  bool family = true;
};

TEST_F(IdentifyPeers, RowsDropsAndRequestCounts) {
  StartAll();
  const FamilySwitches all = 0x0FFF;
  const std::vector<Expect> cases = {
      {"brackton-14-1", Flavour::Printer, 7, kBrackton, "Brackton 14.1", 4},
      {"brackton-14-2", Flavour::Printer, 7, kBrackton, "Brackton 14.2", 4},
      {"trap-14-3", Flavour::Printer, 0, all, nullptr, 1},
      {"kestrin-15", Flavour::Printer, 6, kKestrin, "Kestrin 15", 4},
      {"trap-150-1", Flavour::Printer, 6, all, nullptr, 1},
      {"other-vendor", Flavour::Printer, 6, all, nullptr, 1},
      {"dravo-16", Flavour::Printer, 8, kDravo, "Dravo 16", 4},
      {"ustrel-mavo-17", Flavour::Printer, 15, kUstrelMavo, "Ustrel Mavo 17", 4},
      {"varneth-18", Flavour::Printer, 24, kVarneth, "Varneth 18", 4},
      {"varneth-18", Flavour::Printer, 24, all & ~kVarneth, nullptr, 1},
      {"family-19", Flavour::Printer, 84, kFamily19, "Family 19", 4},
      {"family-20", Flavour::Printer, 85, kFamily20, "Family 20", 4},
      {"family-21", Flavour::Twain, 104, kFamily21, "Family 21", 4},
      {"family-22", Flavour::Twain, 104, kFamily22, "Family 22", 4},
      {"family-24", Flavour::Twain, 104, kFamily21, "Family 24", 4},
      {"family-24", Flavour::AddressBook, 92, kFamily21, "Family 24", 4},
      {"family-24", Flavour::Printer, 0, all, nullptr, 1},
      {"family-23", Flavour::Twain, 104, kFamily22, "Family 23", 4},
      {"family-23", Flavour::AddressBook, 92, all, nullptr, 1},
      // PC controllers: the name object unchanged, one more request for the controller model.
      {"pc-hv3310-a", Flavour::Printer, 0, kHV3310, "PC HV3310 A", 5, false},
      {"pc-hv3310-b", Flavour::Printer, 0, kHV3310, "PC HV3310 B", 5, false},
      {"pc-hv3310-a", Flavour::Printer, 0, kXQ2, nullptr, 2},
      {"pc-hv3320", Flavour::Printer, 0, kXQ2, nullptr, 2},  // HV-3320 with its switch off
      {"pc-hv3320", Flavour::Printer, 0, kHV3320, "PC HV3320", 5, false},
      {"pc-other", Flavour::Printer, 0, kXQ2, "PC XQ2 other", 5, false},
      {"pc-other", Flavour::Printer, 0, all & ~kXQ2, nullptr, 2},
      {"pc-no-model", Flavour::Printer, 0, kXQ2, "PC XQ2 bare", 5, false},
      // The address book checks a PC's fax board (one more request); family devices are not.
      {"pc-fax-none", Flavour::AddressBook, 92, kXQ2, nullptr, 3},
      {"pc-fax-board", Flavour::AddressBook, 92, kXQ2, "PC XQ2 fax", 6, false},
      {"pc-no-model", Flavour::AddressBook, 92, kXQ2, nullptr, 3},
      {"kestrin-15", Flavour::AddressBook, 92, kKestrin, "Kestrin 15", 4},
      {"pc-fax-none", Flavour::Printer, 0, kXQ2, "PC XQ2 no fax", 5, false},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " in build " + std::to_string(static_cast<int>(c.flavour)));
    IdentifyOptions o;
    o.flavour = c.flavour;
    o.code = c.code;
    o.switches = c.switches;
    o.hv3310_model_a = "HV-3310";
    o.hv3310_model_b = "hv-3310 plus";
    o.timeout_cs = 100;
    const int before = Requests(c.profile);
    const auto row = IdentifyDevice(o, addresses_[c.profile]);
    EXPECT_EQ(Requests(c.profile) - before, c.requests);
    if (!c.name) {
      EXPECT_FALSE(row.has_value());
      continue;
    }
    ASSERT_TRUE(row.has_value());
    const std::string label = std::string(c.name).substr(c.family ? 0 : 3);
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->address, addresses_[c.profile]);
    EXPECT_EQ(row->model, "Model " + label);
    EXPECT_EQ(row->location, "Floor " + label);
    EXPECT_EQ(row->family, c.family);
  }
}

TEST_F(IdentifyPeers, ModelByGetNextTextsCutAndFailedReads) {
  StartAll();
  IdentifyOptions o;
  o.switches = kKestrin;
  o.timeout_cs = 100;
  // Without the host-resources table the model is whatever object follows the column.
  auto row = IdentifyDevice(o, addresses_["no-hr-table"]);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->model, "Printer name after the table");
  row = IdentifyDevice(o, addresses_["long-texts"]);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->name, std::string(259, 'N'));
  EXPECT_EQ(row->model, std::string(259, 'M'));
  EXPECT_EQ(row->location, std::string(259, 'L'));
  // An address nobody answers, a text of no address kind, an IPX address: dropped.
  o.timeout_cs = 10;
  EXPECT_FALSE(IdentifyDevice(o, "127.0.0.250").has_value());
  EXPECT_FALSE(IdentifyDevice(o, "0123456789abcdefghijklm").has_value());
  EXPECT_FALSE(IdentifyDevice(o, "0000000a:00aa00bb00cc").has_value());
  // The port object, and a device without it.
  EXPECT_EQ(ReadPortText(addresses_["kestrin-15"]), std::optional<std::string>("IP_port_Kestrin_15"));
  EXPECT_EQ(ReadPortText(addresses_["no-port"]), std::nullopt);
}

TEST_F(IdentifyPeers, SilentRunTakesTheCodeAlone) {
  StartAll();
  struct Case {
    const char* profile;
    int code;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"kestrin-15", 4, true},   {"kestrin-15", 94, true},   {"kestrin-15", 21, false},
      {"dravo-16", 21, false},   {"brackton-14-1", 5, true}, {"family-22", 96, true},
      {"family-21", 103, false}, {"pc-other", 94, false},    {"family-20", 89, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.code));
    const auto row = IdentifySilently(c.code, addresses_[c.profile]);
    ASSERT_EQ(row.has_value(), c.stored);
    if (row) EXPECT_EQ(row->name.rfind("PC ", 0), std::string::npos);  // always the name with ".1"
  }
}

TEST_F(IdentifyPeers, TimeOutSettingAppliesToTheBuildsOwnCodes) {
  EXPECT_EQ(ReadIdentifyTimeout(Flavour::Printer, 85), 300u);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kClientKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const DWORD fifty = 50;
  ASSERT_EQ(RegSetValueExA(k, "TimeOut", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fifty), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(ReadIdentifyTimeout(Flavour::Printer, 85), 50u);
  EXPECT_EQ(ReadIdentifyTimeout(Flavour::Fax, 85), 300u);  // not a fax code
}

TEST_F(IdentifyPeers, WebLinkNamesTheAddressOfAListedFamily) {
  mfpdevice::AddLoopbackAddress("fd00:1::18/128");
  mfpdevice::AgentOptions o;
  o.listen = {"udp:127.0.0.18:161", "udp6:[fd00:1::18]:161"};
  o.dir = Host("peers/varneth");
  auto varneth = std::make_unique<mfpdevice::Agent>(Load("varneth-18"), o);
  mfpdevice::AgentOptions p;
  p.listen = {"udp:127.0.0.19:161"};
  p.dir = Host("peers/pc");
  auto pc = std::make_unique<mfpdevice::Agent>(Load("pc-other"), p);

  EXPECT_EQ(LinkTextFor("127.0.0.18", "Varneth 18"), "http://127.0.0.18:8080");
  EXPECT_EQ(LinkTextFor("fd00:1::18", "Varneth 18"), "http://[fd00:1::18]:8080");
  EXPECT_EQ(LinkTextFor("127.0.0.19", "PC XQ2 other"), "http://PC XQ2 other");
  IdentifyOptions io;
  io.switches = kVarneth;
  const auto row = IdentifyDevice(io, "fd00:1::18");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->name, "Varneth 18");
  varneth->Stop();
  EXPECT_EQ(LinkTextFor("127.0.0.18", "Varneth 18"), "http://Varneth 18");  // no longer answers
}

// A stock agent: its own modules give the net-snmp identifier and the host-resources rows;
// the maker's objects come from the profile. The model is what snmpgetnext finds after the
// column in the same run, run as on a new machine: an empty persistent folder of its own, whose
// first-run notice goes to the error stream and stays out of the answer.
TEST_F(IdentifyPeers, StockAgentPcController) {
  mfpdevice::AgentOptions o;
  o.listen = {"udp:127.0.0.99:161"};
  o.dir = Host("peers/stock");
  o.stock = true;
  mfpdevice::Agent agent(Load("stock-controller"), o);
  ASSERT_FALSE(std::filesystem::exists(Host("tools")));
  const mfpdevice::ToolOutput model = mfpdevice::SnmpGetNextValue("127.0.0.99", kDeviceModelColumn, Host("tools"));
  ASSERT_EQ(model.exit_code, 0) << model.out << model.err;
  const std::string& out = model.out;
  IdentifyOptions io;
  io.switches = kHV3320;
  const auto row = IdentifyDevice(io, "127.0.0.99");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->name, "Stock PC");
  EXPECT_EQ(row->location, "Server room");
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(row->model, out);
  EXPECT_FALSE(row->family);
  // Only the maker's objects reach the profile: controller model, name, location.
  EXPECT_EQ(agent.Requests(),
            (std::vector<std::string>{"get " + std::string(kControllerModelOid), "get " + std::string(kDeviceNameOid),
                                      "get " + std::string(kLocationOid)}));
  io.switches = kXQ2;  // a net-snmp PC is never admitted by its identifier
  EXPECT_FALSE(IdentifyDevice(io, "127.0.0.99").has_value());
}

}  // namespace
}  // namespace disc
