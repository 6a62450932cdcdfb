// The search in a bridge lab: one namespace per device, IPv4 and IPv6, the workstation facts
// from the sockets calls, and the rows identification makes of the answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "identify.h"
#include "mfpdevice/agent.h"
#include "mfpdevice/fault.h"
#include "mfpdevice/netlab.h"
#include "mfptest/root.h"
#include "search.h"
#include "workstation.h"

namespace disc {
namespace {

mfpdevice::Profile Load(const std::string& name) {
  return mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (name + ".profile"));
}

class SearchLab : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
  }
  void TearDown() override {
    twice_.reset();
    agents_.clear();
    lab_.reset();
    TestRoot::TearDown();
  }
  // Devices 1 to 4 from profiles, 5 the stock agent, 6 a device answering every request twice.
  void Build() {
    lab_ = std::make_unique<mfpdevice::Lab>();
    for (const char* p : {"kestrin-15", "varneth-18", "family-20", "trap-14-3"}) {
      mfpdevice::AgentOptions o;
      o.listen = {"udp:161", "udp6:161"};
      o.placement = lab_->NextDevice();
      o.dir = Host(std::string("peers/") + p);
      agents_.push_back(std::make_unique<mfpdevice::Agent>(Load(p), o));
    }
    mfpdevice::AgentOptions stock;
    stock.listen = {"udp:161", "udp6:161"};
    stock.placement = lab_->NextDevice();
    stock.dir = Host("peers/stock");
    stock.stock = true;
    agents_.push_back(std::make_unique<mfpdevice::Agent>(Load("stock-controller"), stock));
    mfpdevice::FaultOptions f;
    f.listen = {"0.0.0.0:161", "[::]:161"};
    f.mode = "twice";
    f.placement = lab_->NextDevice();
    f.dir = Host("peers/twice");
    twice_ = std::make_unique<mfpdevice::FaultResponder>(Load("dravo-16"), f);
  }
  std::vector<ListedDevice> Search(const SearchPlan& plan, const IdentifyOptions& o) {
    DeviceList list;
    RunSearch(plan, [&](const std::string& a) {
      if (auto row = IdentifyDevice(o, a)) list.Add(*row);
    });
    std::vector<ListedDevice> rows = list.rows();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return rows;
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
  std::unique_ptr<mfpdevice::FaultResponder> twice_;
};

TEST(SearchLoopback, LoopbackOnlyOffersNoIPv4) {
  mfpdevice::EnterPrivateNetwork();
  const Workstation ws = FindWorkstation([] { return true; });
  EXPECT_FALSE(ws.ipv4);
  EXPECT_FALSE(ws.ipv6);
  EXPECT_FALSE(ws.tcpip);
  EXPECT_FALSE(ws.ipx);  // IPX needs IPv4 as well
  EXPECT_EQ(ws.address, (Ipv4{127, 0, 0, 1}));
  EXPECT_EQ(ws.mask, (Ipv4{0, 0, 0, 0}));
}

TEST_F(SearchLab, WorkstationAndIPv4Rows) {
  Build();
  const Workstation ws = FindWorkstation([] { return false; });
  ASSERT_TRUE(ws.ipv4);
  EXPECT_TRUE(ws.ipv6);
  EXPECT_FALSE(ws.ipx);
  EXPECT_EQ(FormatIpv4(ws.address), "192.0.2.1");
  EXPECT_EQ(FormatIpv4(ws.mask), "255.255.255.0");

  const auto range = ComputeSubnetRange(ws.mask, ws.address);
  SearchPlan plan;
  plan.ipv4 = true;
  plan.ipv4_from = range.first;
  plan.ipv4_to = range.second;
  plan.wait_sec = 1;
  IdentifyOptions o;
  o.switches = kKestrin | kVarneth | kFamily20 | kDravo | kBrackton | kHV3320;
  o.timeout_cs = 100;
  const std::vector<ListedDevice> rows = Search(plan, o);
  struct Row {
    const char* name;
    int device;
    const char* location;
    const char* model;
    bool family;
  };
  const std::vector<Row> want = {
      {"Dravo 16", 6, "Floor Dravo 16", "Model Dravo 16", true},  // answered twice: one row
      {"Family 20", 3, "Floor Family 20", "Model Family 20", true},
      {"Kestrin 15", 1, "Floor Kestrin 15", "Model Kestrin 15", true},
      {"Stock PC", 5, "Server room", nullptr, false},
      {"Varneth 18", 2, "Floor Varneth 18", "Model Varneth 18", true},
  };
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(rows[i].name, want[i].name);
    EXPECT_EQ(rows[i].address, mfpdevice::Lab::DeviceIPv4(want[i].device));
    EXPECT_EQ(rows[i].location, want[i].location);
    if (want[i].model) EXPECT_EQ(rows[i].model, want[i].model);
    EXPECT_EQ(rows[i].family, want[i].family);
  }
  // The range filter: a range holding none of the devices admits nothing.
  plan.ipv4_from = "192.0.2.100";
  plan.ipv4_to = "192.0.2.200";
  EXPECT_TRUE(Search(plan, o).empty());
}

void SetRange(SearchPlan& plan, const char* from, const char* to) {
  plan.local_subnet = false;
  plan.ipv6_from = from;
  plan.ipv6_to = to;
}

TEST_F(SearchLab, IPv6Rows) {
  Build();
  SearchPlan plan;
  plan.ipv6 = true;
  plan.wait_sec = 1;
  IdentifyOptions o;
  o.switches = kKestrin | kVarneth | kFamily20 | kDravo;
  o.timeout_cs = 100;
  const std::vector<ListedDevice> rows = Search(plan, o);
  std::vector<std::string> names;
  for (const ListedDevice& r : rows) {
    names.push_back(r.name);
    EXPECT_TRUE(IsIPv6Text(r.address)) << r.address;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Dravo 16", "Family 20", "Kestrin 15", "Varneth 18"}));
  // The devices answer the all-nodes request from their link-local addresses: a range over
  // those (one end in full form, one short) admits the four, one over the unique local
  // addresses none.
  SetRange(plan, "FE80:0000:0000:0000:0000:0000:0000:0000", "fe80::ffff:ffff:ffff:ffff");
  EXPECT_EQ(Search(plan, o).size(), 4u);
  SetRange(plan, "fd00:77::", "fd00:77::ffff");
  EXPECT_TRUE(Search(plan, o).empty());
  // Ends written with an embedded IPv4 part, as the settings dialog takes them, admit the same.
  SetRange(plan, "fe80::0.0.0.0", "fe80::ffff:ffff:255.255.255.255");
  EXPECT_EQ(Search(plan, o).size(), 4u);
}

}  // namespace
}  // namespace disc
