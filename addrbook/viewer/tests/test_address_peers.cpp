// The device address from the printer: the text rules on their own, then each rule over
// printers and ports seeded in the test's spooler and registry, in the test's own network.
#include <gtest/gtest.h>
#include <mfpdevice/netlab.h>
#include <mfptest/printer_builder.h>
#include <mfptest/root.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "address.h"
#include "plat/testing/machine.h"
#include "probe.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

// Checks how a printer's name or port leads to a device address. The plain tests feed the text
// functions directly; the fixture's tests need a private network, a test root and administrator
// rights before they can install printers and write port keys. The large test seeds all its
// printers first and then looks each one up, comparing both the answer and the buffer, so that a
// failed lookup is also shown to write nothing.
const std::string kTcpPorts = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
const std::string kAippPorts = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\AIPP Port\\Ports\\";

// Without a name the key is made but holds no value, which is how the tests seed a port whose
// address is missing.
void PortKey(const std::string& key, const char* name = nullptr, const std::string& value = {}) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  if (name)
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

TEST(AddressRules, IPv6Texts) {
  // One colon reads as host and port, two or more as IPv6. "a:b:c" passes although it is no valid
  // address, so this is a test of form only.
  const struct {
    const char* text;
    bool v6;
  } cases[] = {{"fe80::1", true}, {"::", true}, {"10.1.2.3:161", false}, {":", false}, {"", false}, {"a:b:c", true}};
  for (const auto& c : cases) EXPECT_EQ(c.v6, abviewer::IsIPv6AddressText(c.text)) << c.text;
  EXPECT_FALSE(abviewer::IsIPv6AddressText(nullptr));
}

TEST(AddressRules, TextCuts) {
  EXPECT_EQ("10.1.2.3", abviewer::ConnectionAddress("\\\\http://10.1.2.3:631/printers/office"));
  EXPECT_EQ("printhost", abviewer::ConnectionAddress("\\\\http://printhost\\office"));
  EXPECT_EQ("printhost", abviewer::ConnectionAddress("\\\\http://printhost")) << "no separator: the rest";
  EXPECT_EQ(std::nullopt, abviewer::ConnectionAddress("\\\\http:printhost"));
  EXPECT_EQ("server", abviewer::ServerName("\\\\server\\queue"));
  EXPECT_EQ("server", abviewer::ServerName("\\\\server"));
  EXPECT_EQ("", abviewer::ServerName("\\"));
  // The port number stays in an AIPP address, and a text without "//" gives an empty address.
  EXPECT_EQ("10.1.2.3", abviewer::AippAddress("http://10.1.2.3/ipp"));
  EXPECT_EQ("10.1.2.3:631", abviewer::AippAddress("http://10.1.2.3:631/ipp"));
  EXPECT_EQ("10.1.2.3:631", abviewer::AippAddress("http://10.1.2.3:631")) << "no path: the rest";
  EXPECT_EQ("", abviewer::AippAddress("10.1.2.3"));
  // Here a text without "//" comes back whole, and the cut is at the ':' after the host, so a path
  // stays when no port number precedes it.
  EXPECT_EQ("http:10.1.2.3", abviewer::UrlPortAddress("http:10.1.2.3"));
  EXPECT_EQ("10.1.2.3", abviewer::UrlPortAddress("http://10.1.2.3:80/p"));
  EXPECT_EQ("host/p", abviewer::UrlPortAddress("http://host/p")) << "no ':' after the host: the rest";
}

class DeviceAddress : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    // The SNMP library resolves host names: in the test's own network they go nowhere.
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");  // the ports' keys are the machine's
  }
  void Printer(const std::u16string& name, const std::u16string& port) {
    ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(name).Port(port).Install());
  }
  std::string Find(const char* printer, bool* found) {
    char address[abviewer::kDeviceAddressBytes];
    // An untouched buffer reads back as 63 '#' characters, the last byte being the terminator, so
    // any write by a failed lookup shows.
    std::memset(address, '#', sizeof address);
    address[sizeof address - 1] = '\0';
    *found = abviewer::FindDeviceAddress(printer, address);
    return address;
  }
  void Hosts(const std::string& lines) {
    std::filesystem::create_directories(Host("drive_c/Windows/System32/drivers/etc"));
    std::ofstream(Host("drive_c/Windows/System32/drivers/etc/hosts")) << lines;
  }
};

TEST_F(DeviceAddress, PortNamesThatAreAddresses) {
  const struct {
    const char* port;
    bool address;
  } cases[] = {{"10.1.2.3", true}, {"fd00::5", true}, {"0000000a:00c0a8010203", true},
               {"USB001", false},  {"LPT1:", false},  {"", false}};
  for (const auto& c : cases) EXPECT_EQ(c.address, abviewer::IsAddressName(c.port)) << c.port;
}

TEST_F(DeviceAddress, EachRuleOverSeededPrinters) {
  // Gives "server" an address for the shared printer; "nowhere" is left out so that its lookup
  // fails.
  Hosts("10.7.7.7 server\n");
  Printer(u"Tcp", u"IP_10.1.2.3");
  PortKey(kTcpPorts + "IP_10.1.2.3", "IPAddress", "10.1.2.3");
  // The port name is itself an address, yet nothing is found: once the port has a TCP/IP key, a
  // missing value is not made good from the name.
  Printer(u"TcpWithoutValue", u"10.1.2.9");
  PortKey(kTcpPorts + "10.1.2.9");
  Printer(u"Aipp", u"AIPP1");
  PortKey(kAippPorts + "AIPP1", "Url", "http://10.1.2.3:631/ipp");
  // A Url without "//" counts as found with an empty address, unlike the next printer, whose key
  // has no Url and which is not found.
  Printer(u"AippNoSlash", u"AIPP2");
  PortKey(kAippPorts + "AIPP2", "Url", "10.1.2.3");
  Printer(u"AippNoValue", u"AIPP3");
  PortKey(kAippPorts + "AIPP3");
  Printer(u"Url", u"http://10.1.2.5:80/printer");
  // With no port key seeded for it, the port's name serves as the address.
  Printer(u"Named", u"10.1.2.3");
  Printer(u"Usb", u"USB001");
  Printer(u"Shared", u"\\\\server\\queue");
  Printer(u"Unknown server", u"\\\\nowhere\\queue");
  Printer(u"Long", u"IP_long");
  // 64 characters and the terminator need 65 bytes, one more than the buffer has; the 63 of the
  // next port fill it exactly.
  PortKey(kTcpPorts + "IP_long", "IPAddress", std::string(64, 'a'));
  Printer(u"Longest that fits", u"IP_63");
  PortKey(kTcpPorts + "IP_63", "IPAddress", std::string(63, 'b'));

  const struct {
    const char* printer;
    bool found;
    std::string address;  // unchanged buffer when not found
  } cases[] = {
      {"\\\\http://10.1.2.3:631/printers/x", true, "10.1.2.3"},
      {"Tcp", true, "10.1.2.3"},
      {"TcpWithoutValue", false, ""},
      {"Aipp", true, "10.1.2.3:631"},
      {"AippNoSlash", true, ""},
      {"AippNoValue", false, ""},
      {"Url", true, "10.1.2.5"},
      {"Named", true, "10.1.2.3"},
      {"Usb", false, ""},
      {"Shared", true, "10.7.7.7"},
      {"Unknown server", false, ""},
      {"Long", false, ""},
      {"Longest that fits", true, std::string(63, 'b')},
      {"No such printer", false, ""},
  };
  for (const auto& c : cases) {
    bool found = false;
    const std::string got = Find(c.printer, &found);
    EXPECT_EQ(c.found, found) << c.printer;
    // When nothing is found the expected text is the filler that Find put in, not the empty
    // address in the table.
    EXPECT_EQ(c.found ? c.address : std::string(63, '#'), got) << c.printer;
  }
}

}  // namespace
