// The server's address resolution, rule by rule, with the monitor keys and discovery values
// seeded in the registry and the device probe answered by the test.
#include <string>

#include "mfpquery/address.h"
#include "mfpquery/resolver.h"
#include "mfpquerysvr/resolver.h"
#include "query_fixture.h"

namespace {

using querytest::SetText;
constexpr DWORD kLocal = 0x40, kNetwork = 0x10;
const std::u16string kOlderKey = u"Software\\DRAVO\\Pelvane DRAVO Client\\XQ-DocMon\\PrinterDiscovery";

class Resolver : public querytest::QueryRoot {
 protected:
  void SetUp() override {
    QueryRoot::SetUp();
    mfpsvr::SetDeviceProbe([this](const char* host) {
      probed_ += std::string(host) + ";";
      const std::string h = host;
      return h == "nosession" ? -2 : h.rfind("dev", 0) == 0 ? 3 : 4;
    });
    mfpq::SetHostResolver([](const std::string& host) {
      return host == "named-port" ? std::vector<std::string>{"10.1.1.1"} : std::vector<std::string>{};
    });
    SetText(HKEY_LOCAL_MACHINE, querytest::kTcpPorts + u"TCPKEY", u"IPAddress", u"10.0.0.9");
    SetText(HKEY_LOCAL_MACHINE, querytest::kTcpPorts + u"named-port", u"HostName", u"printer.example");
    SetText(HKEY_LOCAL_MACHINE, querytest::kTcpPorts + u"IP_named", u"IP_Address", u"10.0.0.5");
    SetText(HKEY_LOCAL_MACHINE, querytest::kTcpPorts + u"IP_1.2.3.4", u"IP_Address", u"host-name");
    SetText(HKEY_CURRENT_USER, querytest::kMakerKey, u"ipp://disc/ipp", u"10.5.5.5");
    SetText(HKEY_CURRENT_USER, kOlderKey, u"ipp://older/ipp", u"10.6.6.6");
    SetText(HKEY_CURRENT_USER, querytest::kOtherKey, u"ipp://other/ipp", u"10.7.7.7");
    SetText(HKEY_CURRENT_USER, querytest::kMakerKey, u"\\\\srv\\q", u"10.8.8.8");
    SetText(HKEY_CURRENT_USER, querytest::kMakerKey, u"IP_nodots", u"10.9.9.9");
  }
  void TearDown() override {
    mfpsvr::SetDeviceProbe({});
    QueryRoot::TearDown();
  }
  std::string probed_;
};

TEST_F(Resolver, EveryRuleOfLocalAndNetworkPrinters) {
  const struct {
    const char* port;
    const char* server;
    DWORD attributes;
    int family;
    int result;
    const char* address;
  } cases[] = {
      // Local printers.
      {"http://10.1.2.3:80/ipp", "", kLocal, 0, 0, "10.1.2.3"},
      {"https://host.example/x", "", kLocal, 0, 0, "host.example"},
      {"ipp://disc/ipp", "", kLocal, 0, 0, "10.5.5.5"},     // the discovery flavours' key first
      {"ipp://older/ipp", "", kLocal, 0, 0, "10.6.6.6"},    // then the older clients' key
      {"ipp://other/ipp", "", kLocal, 3, 0, "10.7.7.7"},    // family 3: the other firm's key
      {"ipp://other/ipp", "", kLocal, 0, 50, ""},
      {"x/ipps/y", "", kLocal, 0, 50, ""},
      {"IP_10.0.0.7", "", kLocal, 0, 50, ""},               // an IP_ port without its key and no value
      {"TCPKEY", "", kLocal, 0, 0, "10.0.0.9"},             // a monitor port by its key
      {"named-port", "", kLocal, 0, 0, "10.1.1.1"},         // HostName: the port name resolved
      {"IP_nodots", "", kLocal, 0, 0, "10.9.9.9"},          // no monitor value: discovered
      {"\\\\dev1\\queue", "", kLocal, 0, 0, "dev1"},        // the probe finds a family
      {"\\\\srv\\q", "", kLocal, 0, 0, "10.8.8.8"},         // it does not: discovered
      {"\\\\other\\q", "", kLocal, 0, 50, ""},
      {"\\\\nosession\\q", "", kLocal, 0, 10, ""},          // no session for the probe
      {"10.2.2.2:9100", "", kLocal, 0, 0, "10.2.2.2"},
      {"LPT1:", "", kLocal, 0, 0, "LPT1:"},                 // taken as it stands
      {"WSD-1234-5678", "", kLocal, 0, 0, "WSD-1234-5678"},
      // Network printers.
      {"IP_named", "", kNetwork, 0, 0, "10.0.0.5"},         // the monitor's IP_Address
      {"IP_10.3.3.3", "", kNetwork, 0, 0, "10.3.3.3"},      // the text after IP_
      {"IP_nodots", "", kNetwork, 0, 0, "10.9.9.9"},        // discovered
      {"IP_plainhost", "", kNetwork, 0, 0, "plainhost"},    // else a host name
      {"IP_1.2.3.4", "", kNetwork, 0, 50, ""},              // a host-name value over a dotted port
      {"\\\\server\\q", "", kNetwork, 0, 0, "server"},
      {"host:515", "", kNetwork, 0, 0, "host"},
      {"queue", "\\\\dev9", kNetwork, 0, 0, "dev9"},        // the print server probed
      {"queue", "\\\\srv", kNetwork, 0, 50, ""},
      {"ipp://disc/ipp", "\\\\srv", kNetwork, 0, 0, "ipp"}, // ':' rule before the server
      // Neither bit.
      {"IP_10.3.3.3", "", 0, 0, 10, ""},
      {"IP_10.3.3.3", "", 0x20, 0, 10, ""},
  };
  for (const auto& c : cases) {
    char address[mfpq::kAddressSize] = {};
    EXPECT_EQ(mfpsvr::ResolveServerAddress(c.port, c.server, address, c.family, c.attributes), c.result) << c.port;
    if (c.result == 0) {
      EXPECT_STREQ(address, c.address) << c.port;
    }
  }
}

TEST_F(Resolver, OnlyTheServerRulesProbe) {
  char address[mfpq::kAddressSize] = {};
  mfpsvr::ResolveServerAddress("IP_10.3.3.3", "", address, 0, kLocal);
  mfpsvr::ResolveServerAddress("host:515", "\\\\dev9", address, 0, kNetwork);
  EXPECT_EQ(probed_, "");
  mfpsvr::ResolveServerAddress("\\\\dev1\\q", "", address, 0, kLocal);
  mfpsvr::ResolveServerAddress("q", "\\\\dev9", address, 0, kNetwork);
  EXPECT_EQ(probed_, "dev1;dev9;");
}

}  // namespace
