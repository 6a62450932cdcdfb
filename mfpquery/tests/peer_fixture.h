// The device-query peer tests: the real snmpd serving a device profile on a loopback address
// of the test's own network namespace, a printer on it, and the silent responder.
#pragma once

#include <mfpdevice/agent.h>
#include <mfpdevice/fault.h>
#include <mfpdevice/netlab.h>

#include <memory>
#include <vector>

#include "query_fixture.h"

namespace querytest {

class PeerRoot : public QueryRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    QueryRoot::SetUp();
  }
  // The device of `profile` on `ip` (an IPv4 loopback address or "::1") and a printer on it.
  mfpdevice::Agent& Device(const std::string& profile, const std::string& ip, const std::u16string& printer) {
    return Device(mfpdevice::Profile::Load(std::filesystem::path(MFPQ_PROFILES) / (profile + ".txt")), profile, ip,
                  printer);
  }
  // The same for a profile the test made; `name` names the agent's folder.
  mfpdevice::Agent& Device(const mfpdevice::Profile& p, const std::string& name, const std::string& ip,
                           const std::u16string& printer) {
    mfpdevice::AgentOptions o;
    o.listen = {ip == "::1" ? "udp6:[::1]:161" : "udp:" + ip + ":161"};
    o.dir = Host("peers/" + name);
    agents_.push_back(std::make_unique<mfpdevice::Agent>(p, o));
    const std::u16string port = u"IP_" + std::u16string(ip.begin(), ip.end());
    AddPrinter(printer, port, std::u16string(ip.begin(), ip.end()));
    return *agents_.back();
  }
  // A printer on a device that never answers (the fault responder, silent).
  mfpdevice::FaultResponder& Silent(const std::string& ip, const std::u16string& printer) {
    mfpdevice::FaultOptions o;
    o.listen = {ip + ":161"};
    o.mode = "silent";
    o.dir = Host("peers/silent");
    silent_ = std::make_unique<mfpdevice::FaultResponder>(mfpdevice::Profile(), o);
    const std::u16string wide(ip.begin(), ip.end());
    AddPrinter(printer, u"IP_" + wide, wide);
    return *silent_;
  }
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
  std::unique_ptr<mfpdevice::FaultResponder> silent_;
};

}  // namespace querytest
