// The probe over the SNMP library against the simulated device in the test's own network:
// the time-out the device's kind chooses, the FTP decision by the sizes it reports, and a
// missing identity object with its one log line.
#include <gtest/gtest.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfpdevice/profile.h>
#include <mfptest/root.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "probe.h"
#include "settings.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

namespace oids = abviewer::oids;

// A missing key or value reads as 0, so the tests compare with non-zero time-outs.
DWORD Stored(const char* name) {
  HKEY key = nullptr;
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, abviewer::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// Holds just enough for the probe to reach the device. The controller model, the FTP mark and the
// book sizes are left out, so a test that needs them adds them itself.
mfpdevice::Profile Device(const char* object_id) {
  mfpdevice::Profile p;
  p.Set(oids::kSysObjectId, "oid", object_id);
  p.Set(oids::kSysName, "string", "mfp-1");
  p.Set(oids::kPrinterName, "string", "Office printer");
  p.Set(oids::kDeviceDescr, "string", "Office device");
  return p;
}

class ProbePeers : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    // The probe's log is read from this folder, so it is made before any probe runs.
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  }
  abviewer::ProbeOutcome Probe(const mfpdevice::Profile& p, abviewer::ProbeState& state) {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.5:161"};
    o.dir = Host("peers/agent");
    // The agent lives only for this call. It is declared before the channel and so outlives it,
    // and it has stopped by the time a test looks at the state, the settings or the log.
    mfpdevice::Agent agent(p, o);
    auto channel = abviewer::OpenDeviceChannel("127.0.0.5");
    // This check does not end the call: a null channel still goes on to RunProbe, which reports
    // kNoChannel.
    EXPECT_TRUE(channel);
    return abviewer::RunProbe("127.0.0.5", channel.get(), state);
  }
  std::string Log() {
    std::ifstream f(Host("drive_c/Users/tester/abviewer/ABVFaxSNMPLog.dat"), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(ProbePeers, SlowFamilyWithALargeBookGoesOverFtp) {
  // The extra ".4" still belongs to the slow family .21, hence 1000. The 10 contacts and 200
  // groups add up to only 210, below 400, so it is the group limit of 200 that chooses FTP.
  auto p = Device("1.3.6.1.4.1.7261.2.3.21.4");
  p.Set(oids::kFtpBook, "integer", "1");
  p.Set(oids::kContactCount, "integer", "10");
  p.Set(oids::kGroupCount, "integer", "200");
  abviewer::ProbeState state;
  EXPECT_EQ(abviewer::ProbeOutcome::kReachable, Probe(p, state));
  EXPECT_EQ(1000u, Stored("TimeOut"));
  EXPECT_EQ(1, state.fetch_over_ftp);
  EXPECT_EQ(10, state.device_contacts);
  EXPECT_EQ(200, state.device_groups);
  EXPECT_EQ(1, state.ftp_book_support);
}

TEST_F(ProbePeers, ControllerModelChoosesTheShortTimeOutAndNoMarkMeansSnmp) {
  auto p = Device("1.3.6.1.4.1.7261.2.3.21");
  // Without the model this .21 identifier would give 1000. With it the time-out is 300.
  p.Set(oids::kControllerModel, "string", "XC-100");
  p.Set(oids::kContactCount, "integer", "2000");
  abviewer::ProbeState state;
  // Set beforehand to show that a device without the mark turns an earlier FTP choice back to 0.
  state.fetch_over_ftp = 1;
  EXPECT_EQ(abviewer::ProbeOutcome::kReachable, Probe(p, state));
  EXPECT_EQ(300u, Stored("TimeOut"));
  EXPECT_EQ(0, state.fetch_over_ftp);
  EXPECT_EQ(0, state.device_contacts) << "sizes are asked only with the mark";
}

TEST_F(ProbePeers, MissingPrinterNameIsLoggedOnce) {
  // The device description is missing as well as the printer name, so a single log line shows that
  // the probe stops at the first identity object it cannot get. The unanswered controller model
  // adds no line either.
  mfpdevice::Profile p;
  p.Set(oids::kSysObjectId, "oid", "1.3.6.1.4.1.7261.2.3.15");
  p.Set(oids::kSysName, "string", "mfp-1");
  abviewer::ProbeState state;
  EXPECT_EQ(abviewer::ProbeOutcome::kUnreachable, Probe(p, state));
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find(std::string(" \tsnmp.get \t") + oids::kPrinterName + " \tError Code:")) << log;
  EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
}

TEST_F(ProbePeers, IpxAddressGetsTheChannelThatNeverOpens) {
  abviewer::ProbeState state;
  // No agent is started here. Opening the channel succeeds all the same, and the failure shows
  // only at the first identity request, which is why the log names kSysName.
  auto channel = abviewer::OpenDeviceChannel("0000000a:00c0a8010203");
  ASSERT_TRUE(channel) << "the UDP session opens";
  EXPECT_EQ(abviewer::ProbeOutcome::kUnreachable, abviewer::RunProbe("0000000a:00c0a8010203", channel.get(), state));
  EXPECT_NE(std::string::npos, Log().find(oids::kSysName));
}

}  // namespace
