// Tests against the simulated device: its SNMP side (the real agent) and its box service,
// both on a loopback address of the test's own network namespace.
#pragma once

#include <gtest/gtest.h>

#include <boxservice/service.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfptest/root.h>

#include <plat/testing/inet.h>
#include <plat/testing/machine.h>
#include <plat/unicode.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "internal.h"

namespace boxtest {

// StartAgent publishes these three objects as integers: the HTTP port, then the HTTPS state and
// the HTTPS port.
inline constexpr const char* kHttpPortOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.4.11.1.1.6.1.1";
inline constexpr const char* kHttpsStateOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.23.1.1.2.1.1";
inline constexpr const char* kHttpsPortOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.23.1.1.3.1.1";
// The agent and the service both listen on this address and Open puts it in the connection record,
// so the three have to agree.
inline constexpr const char* kDevice = "127.0.0.7";

// A device with two boxes: box 1 open, box 2 protected with the password "12345". Box 1
// holds folder 3 and documents 42 (top level, two pages) and 43 (in folder 3).
inline std::string SampleProfile(const std::string& extra = "") {
  // `extra` is spliced between two members of the top-level object, so it is either empty or whole
  // members that end with a comma, such as `"a": 1,`.
  return R"({
  "version": "V1.0", "session_id": 4711, )" +
         extra + R"(
  "engine": {"version": "QUORELLE900 V2.0", "mac": "00:11:22:33:44:55", "time": 1700000000},
  "boxes": [
    {"no": 1, "name": "Scans", "owner": "ann", "created": 1600000000, "updated": 1700000000,
     "folders": [{"id": 3, "name": "Invoices", "created": 1600000100, "updated": 1600000200}],
     "documents": [
       {"id": 42, "name": "Report", "created": 1650000000, "updated": 1650000500, "accessed": 1650000600,
        "status": 2, "size_kb": 300, "source": 8, "color": 1, "thumb": "/thumbs/42.jpg",
        "mres": 6000, "sres": 3000, "rotation": 1, "duplex": 2,
        "pages": [
          {"no": 1, "size": 1234, "path": "/pages/42-1.jpg", "format": 6, "rotation": 1,
           "mres": 6000, "sres": 3000, "slen": 2000, "mlen": 1000, "paper": 31, "source": 1, "color": 4},
          {"no": 2, "size": 99, "path": "/pages/42-2.raw", "format": 5, "rotation": 1,
           "mres": 6000, "sres": 3000, "slen": 2000, "mlen": 1000, "paper": 999, "source": 2, "color": 2}]},
       {"id": 43, "folder": 3, "name": "Invoice", "created": 1660000000, "updated": 1660000000}]},
    {"no": 2, "name": "Private", "password": "12345", "protected": 1, "documents": []}]
})";
}

// A test calls StartDevice, or StartService and StartAgent for TLS, and then Open. The service
// comes first because its port is known only once it listens, and the agent has to report that
// port. A derived fixture calls this SetUp before its own steps and this TearDown after them.
class BoxTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    TestRoot::SetUp();
    boxaccess::ClearDebugLines();
  }
  void TearDown() override {
    // Both peers work in folders under the test root, so they end before the base class tears
    // down. A test that started neither gets here with null pointers, which reset accepts.
    service_.reset();
    agent_.reset();
    TestRoot::TearDown();
  }

  // The SNMP agent answers the port objects; `https_port` 0 leaves HTTPS off.
  void StartAgent(int http_port, int https_state = 0, int https_port = 0) {
    mfpdevice::Profile profile;
    profile.Set(kHttpPortOid, "integer", std::to_string(http_port));
    profile.Set(kHttpsStateOid, "integer", std::to_string(https_state));
    // Port 0 leaves the object out instead of publishing a zero, while the state object is there
    // in either case: StartAgent(8080) sets two objects, StartAgent(8080, 1, 8443) three.
    if (https_port) profile.Set(kHttpsPortOid, "integer", std::to_string(https_port));
    mfpdevice::AgentOptions o;
    o.listen = {std::string("udp:") + kDevice + ":161"};
    o.dir = Host("peers/agent");
    // The new agent is built before the assignment destroys an old one, and both would use the
    // same fixed port, so reset agent_ before starting another.
    agent_ = std::make_unique<mfpdevice::Agent>(profile, o);
  }

  // `names` goes into the server certificate and matters only with `tls`; the default matches the
  // address Open connects to, another list gives a certificate for a different host.
  void StartService(const std::string& profile = SampleProfile(), bool tls = false,
                    const std::vector<std::string>& names = {std::string("IP:") + kDevice}) {
    boxservice::Options o;
    o.dir = Host("peers/box");
    o.profile_json = profile;
    // Port 0 lets the system pick a free port, which http_ports() then tells.
    o.http = {std::string(kDevice) + ":0"};
    if (tls) {
      ca_ = boxservice::MakeTestCA(Host("peers/ca"), names);
      o.https = {std::string(kDevice) + ":0"};
      o.cert = ca_.server_cert;
      o.key = ca_.server_key;
      plat::SetMachineSetting("InternetCAFile", plat::FromUtf8(ca_.ca_cert.string()));
    }
    service_ = std::make_unique<boxservice::Service>(o);
  }

  // Service and agent for a plain HTTP device.
  void StartDevice(const std::string& profile = SampleProfile()) {
    StartService(profile);
    StartAgent(service_->http_ports()[0]);
  }

  DWORD Open() {
    std::memset(&c_, 0, sizeof c_);
    std::strcpy(c_.host, kDevice);
    // This is not the service's port, which the system picked; the agent reports the real one.
    c_.currentPort = 8080;
    return kvBoxOpenConnection(&c_);
  }

  // A log that does not exist reads as an empty string, the same as an empty log.
  std::string FailureLog() {
    std::ifstream in(Host("drive_c/Users/tester/AppData/Local/Temp/Log_TWAINFD.txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void ClearFailureLog() { std::filesystem::remove(Host("drive_c/Users/tester/AppData/Local/Temp/Log_TWAINFD.txt")); }

  // None once the device was taken away (a test that had to end a hung request).
  std::vector<boxservice::Request> Requests() { return service_ ? service_->Requests() : std::vector<boxservice::Request>{}; }
  // With no request recorded this returns a default Request, so checks on its fields fail instead
  // of reading past an empty list.
  boxservice::Request Last() {
    auto r = Requests();
    return r.empty() ? boxservice::Request{} : r.back();
  }
  // Counts names that begin with "~kv", directly in the folder: "~kv1.tmp" counts, "a~kv" does
  // not. The folder has to exist, or the iterator throws.
  int TempFiles() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(Host("drive_c/Users/tester/AppData/Local/Temp")))
      if (e.path().filename().string().rfind("~kv", 0) == 0) ++n;
    return n;
  }

  BoxConnection c_{};
  // Filled only by StartService with `tls`; otherwise its paths stay empty.
  boxservice::TestCA ca_;
  std::unique_ptr<mfpdevice::Agent> agent_;
  std::unique_ptr<boxservice::Service> service_;
};

}  // namespace boxtest
