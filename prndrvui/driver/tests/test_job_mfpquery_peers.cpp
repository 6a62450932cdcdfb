// The job header with the real device-query library against the simulated device's SNMP side
// (snmpd serving a device profile on a loopback address of the test's own network namespace).
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include <memory>
#include <string>

#include "job_fixture.h"
#include "win/winreg.h"

namespace {

const std::string P = "@PJL COMMENT KOVD PRINT ";

class JobQueryPeers : public jobtest::JobTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    jobtest::JobTest::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");  // the port's address is machine data
  }
  void TearDown() override {
    agent_.reset();
    jobtest::JobTest::TearDown();
  }
  // The device of `profile` on `ip`, the job printer on its port with the real library.
  void Device(const std::string& profile, const std::string& ip) {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:" + ip + ":161"};
    o.dir = Host("peers/" + profile);
    agent_ = std::make_unique<mfpdevice::Agent>(
        mfpdevice::Profile::Load(std::filesystem::path(MFPQ_PROFILES) / (profile + ".txt")), o);
    jobtest::JobPieces pieces;
    pieces.port = u"IP_" + plat::FromUtf8(ip);
    pieces.family = "7";
    pieces.query_library = "mfpquery";
    Install(pieces);
    const std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + pieces.port;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const std::u16string address = plat::FromUtf8(ip);
    RegSetValueExW(k, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                   static_cast<DWORD>((address.size() + 1) * 2));
    RegCloseKey(k);
  }
  std::unique_ptr<mfpdevice::Agent> agent_;
};

TEST_F(JobQueryPeers, ADeviceEnforcingUserAccountsCertifiesTheDomainAndTakesTheCodeFromTheFile) {
  Device("dev-g2", "127.0.0.15");
  StoreDepartmentCode(u"24680");
  DevmodeBuffer d = BaseDevmode();
  auto r = Start(d);
  ASSERT_EQ(kJobOk, r.result);
  EXPECT_NE(std::string::npos, r.header.find(P + "CERTIFIED=1\r\n" + P + "DOMAINNAME=WORKGROUP\r\n" + P +
                                             "PRINTMODE=NORMAL\r\n" + P + "ACCESSCODE=24680\r\n"))
      << r.header;
  // The namespace has no address but loopback.
  EXPECT_NE(std::string::npos, r.header.find(P + "SUBMISSIONLOC=127.0.0.1\r\n"));
  EXPECT_NE(std::string::npos, r.header.find(std::string("SUBMISSIONID=") + jobtest::kJobId + "\r\n"));
  // The device answered in time: the job monitor was handed the job.
  EXPECT_EQ(std::string("monitor show=5 text=JobPrinter,") + jobtest::kJobId + ",7\nmonitor done\n", MonitorLog());
  End(r);
}

}  // namespace
