// Broadcast search in a bridge lab: one network namespace per device, each agent answering
// from its own address.
#include <algorithm>

#include "device_fixture.h"

using namespace snmptest;

namespace {

constexpr int kDevices = 5;

class BroadcastTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();
    for (int i = 0; i < kDevices; ++i) {
      mfpdevice::AgentOptions o;
      o.listen = {"udp:161", "udp6:161"};
      o.placement = lab_->NextDevice();
      o.dir = PeerDir("device" + std::to_string(o.placement->device));
      agents_.push_back(std::make_unique<mfpdevice::Agent>(SampleProfile(), o));
    }
    // A sixth device answers, but with another community: not a device of ours.
    mfpdevice::FaultOptions f;
    f.listen = {"0.0.0.0:161", "[::]:161"};
    f.mode = "wrong-community";
    f.placement = lab_->NextDevice();
    f.dir = PeerDir("foreign");
    foreign_ = std::make_unique<mfpdevice::FaultResponder>(SampleProfile(), f);
  }
  void TearDown() override {
    foreign_.reset();
    agents_.clear();
    lab_.reset();
    NetworkTest::TearDown();
  }
  static std::vector<std::string> Printed(const UdpAddressCollection& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.size(); ++i) out.push_back(c[i].get_printable());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
  std::unique_ptr<mfpdevice::FaultResponder> foreign_;
};

TEST_F(BroadcastTest, IPv4FindsExactlyTheFiveDevicesWithinOneTimeOut) {
  int status;
  Snmp snmp(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  UdpAddressCollection found;
  OctetStr community("public");
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(snmp.broadcast_discovery(found, 1, UdpAddress("255.255.255.255:161"), version1, &community),
            SNMP_CLASS_SUCCESS);
  EXPECT_LT(MillisSince(start), 2500);
  std::vector<std::string> expected;
  for (int n = 1; n <= kDevices; ++n) expected.push_back(mfpdevice::Lab::DeviceIPv4(n) + "/161");
  EXPECT_EQ(Printed(found), expected);
  for (const auto& a : agents_) EXPECT_EQ(a->CountRequests("get", kSysObjectId), 1);
}

TEST_F(BroadcastTest, IPv6FindsExactlyTheFiveDevicesOverAllNodesMulticast) {
  int status;
  // Bound to the workstation's unique local address, the devices answer from theirs.
  Snmp snmp(status, UdpAddress(("[" + mfpdevice::Lab::WorkstationIPv6() + "]/0").c_str()));
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  UdpAddressCollection found;
  ASSERT_EQ(snmp.broadcast_discovery(found, 1, UdpAddress("FF02::1/161"), version1), SNMP_CLASS_SUCCESS);
  std::vector<std::string> expected;
  for (int n = 1; n <= kDevices; ++n) expected.push_back("[" + mfpdevice::Lab::DeviceIPv6(n) + "]/161");
  EXPECT_EQ(Printed(found), expected);

  // On port 161 of every address, as discovery opens it, the five answer too (from the
  // address they choose for the reply) and each can then be asked directly.
  Snmp any(status, 161, true);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  ASSERT_EQ(any.broadcast_discovery(found, 1, UdpAddress("FF02::1/161"), version1), SNMP_CLASS_SUCCESS);
  ASSERT_EQ(found.size(), kDevices);
  for (int i = 0; i < found.size(); ++i) {
    std::string printed = found[i].get_printable();
    ASSERT_EQ(printed.front(), '[');
    std::string ip = printed.substr(1, printed.find(']') - 1);  // as discovery cuts it
    Answer a = Ask(any, TargetFor(ip.c_str(), 100, 0), kSysObjectId);
    EXPECT_EQ(a.status, SNMP_CLASS_SUCCESS) << ip;
  }
}

TEST_F(BroadcastTest, SearchOfTheWrongKindGivesAnEmptyCollection) {
  int status;
  Snmp v4(status);
  UdpAddressCollection found;
  found.append(UdpAddress("192.0.2.99/161"));
  EXPECT_EQ(v4.broadcast_discovery(found, 1, UdpAddress("FF02::1/161"), version1), SNMP_CLASS_TL_UNSUPPORTED);
  EXPECT_EQ(found.size(), 0);
  EXPECT_EQ(v4.broadcast_discovery(found, 1, UdpAddress("255.255.255.255:161"), version2c), SNMP_CLASS_UNSUPPORTED);
}

}  // namespace
