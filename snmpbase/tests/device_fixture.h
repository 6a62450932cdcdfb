// Shared by the SNMP tests: a private network per test process, a sample device profile
// and a small folder per peer inside the test's root.
#pragma once

#include <gtest/gtest.h>

#include <mfpdevice/agent.h>
#include <mfpdevice/fault.h>
#include <mfpdevice/netlab.h>
#include <mfptest/root.h>
#include <snmpbase/snmpbase.h>

#include <chrono>
#include <string>

namespace snmptest {

inline constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2.0";
inline constexpr const char* kBoxNumbers = "1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.2";
inline constexpr const char* kBoxNames = "1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.3";

// A device of the Varneth family with a five-row box table.
inline mfpdevice::Profile SampleProfile() {
  return mfpdevice::Profile::Parse(R"(
# system
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.18.1
1.3.6.1.2.1.1.3.0 timeticks 8640123
1.3.6.1.2.1.1.5.0 string "Front office "
1.3.6.1.2.1.25.3.2.1.3.1 string Model 18
# the maker's objects
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string MFP-0042
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string Floor 2
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.11.1.1 integer -4
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.12.1.1 counter 4000000000
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.13.1.1 ipaddress 192.0.2.77
rows 1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.2 1 5 string {i}
rows 1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.3 1 5 hex 00 42 00 6f 00 78
)");
}

class NetworkTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    TestRoot::SetUp();
  }
  std::filesystem::path PeerDir(const std::string& name) { return Host("peers/" + name); }
};

inline CTarget TargetFor(const char* address, unsigned long timeout_cs = 100, int retries = 0) {
  CTarget t{GenAddress(address)};
  t.set_timeout(timeout_cs);
  t.set_retry(retries);
  return t;
}

// One GET or GET-NEXT of one object; the status and the binding answered.
struct Answer {
  int status = 0;
  Vb vb;
};
inline Answer Ask(Snmp& snmp, const CTarget& target, const char* oid, bool next = false) {
  Pdu pdu;
  pdu += Vb(Oid(oid));
  Answer a;
  a.status = next ? snmp.get_next(pdu, target) : snmp.get(pdu, target);
  pdu.get_vb(a.vb, 0);
  return a;
}

inline long long MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace snmptest
