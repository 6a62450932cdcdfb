// The resolver over spooler and registry seeds: one printer per case, its result and address.
#include "query_fixture.h"

#include <cstring>

#include "mfpquery/tabs.h"
#include "plat/codepage.h"
#include "plat/testing/machine.h"

using namespace querytest;

namespace {

// Seeds printers, ports and registry values, runs the resolver on them and checks the result code
// together with the address text left in the buffer. In these tests 0 goes with a resolved
// address, 50 with a port that yields none, and 10 with a printer that is missing or neither local
// nor network. Later tests cover the functions around the resolver: the search for a printer's
// server, the machine-wide discovery value, the tab device address and the lookup of driver files.
// Host lookups and printer lists are replaced through SetHostResolver and SetPrinterEnumerator,
// which have to be set before the call under test.
class ResolverTest : public QueryRoot {
 protected:
  // Both parts are compared because a failing result can still leave text behind: "hyphenhost"
  // ends with 50 and its host name in the buffer.
  struct Outcome {
    int result;
    std::string address;
  };
  Outcome Resolve(const std::u16string& printer, int family = 7) {
    // Copies each UTF-16 unit into one char, so this helper suits ASCII printer names; the
    // double-byte test converts its names with ToAnsi instead.
    std::string name(printer.begin(), printer.end());
    auto info = mfpq::GetPrinterInfo2(name.c_str(), nullptr);
    // Zeroed, so a resolver that writes nothing reads back as "".
    char address[mfpq::kAddressSize] = {};
    // A printer that is not found reaches the resolver as a null pointer, which gives result 10.
    int r = mfpq::ResolveControllerAddress(info ? &*info : nullptr, address, family, nullptr);
    return {r, address};
  }
  // Skips the spooler, so a test can combine a port and attributes freely. The info is taken by
  // value because the resolver gets a pointer to it.
  Outcome ResolveInfo(mfpq::PrinterInfo info, int family = 7) {
    char address[mfpq::kAddressSize] = {};
    int r = mfpq::ResolveControllerAddress(&info, address, family, nullptr);
    return {r, address};
  }
};

TEST_F(ResolverTest, LocalPortsGiveTheirAddresses) {
  AddPrinter(u"tcp", u"IP_10.1.2.3", u"10.1.2.3");
  AddPrinter(u"hostonly", u"IP_office");
  // This port gets no address of its own; the HostName value set next leads to the host lookup.
  SetText(HKEY_LOCAL_MACHINE, kTcpPorts + u"IP_office", u"HostName", u"office.lab");
  AddPrinter(u"short", u"IP_short", u"1.2.3");  // under 7 bytes: not taken; no discovery value
  AddPrinter(u"url", u"http://host1:631/ipp/port1");
  AddPrinter(u"url6", u"http://[fe80::1]/x");
  // The brackets and the port number go, while the dots and colons inside the literal must
  // survive.
  AddPrinter(u"mapped", u"http://[::ffff:127.0.0.15]:631/ipp/print");
  AddPrinter(u"mapped6", u"https://[::ffff:10.0.0.8]/x");
  AddPrinter(u"secure", u"https://10.0.0.7/printers/a");
  AddPrinter(u"ipp", u"ipp://dev9/ipp");
  AddPrinter(u"ippfound", u"ipp://dev10/ipp");
  // The value's name is the whole port text. This value is what separates "ippfound", which
  // resolves, from "ipp", which ends with 50.
  SetText(HKEY_CURRENT_USER, kMakerKey, u"ipp://dev10/ipp", u"10.0.0.9");
  AddPrinter(u"lpt", u"LPT1:");
  AddPrinter(u"hostport", u"host:9100");
  AddPrinter(u"dotted", u"10.1.1.5");
  AddPrinter(u"usb", u"USB001");  // no rule but the probe: the session opens, the name is the address
  // In an ipv6-literal.net name Windows writes dashes for colons, so fe80--1 stands for fe80::1.
  // The next printer checks that ordinary dashes in a host name are left alone.
  AddPrinter(u"hyphen", u"http://fe80--1.ipv6-literal.net/x");
  AddPrinter(u"hyphenhost", u"IP_my-print-srv", u"my-print-srv.corp");
  // Answers for office.lab alone; other hosts count as unknown, so no case depends on the network.
  mfpq::SetHostResolver([](const std::string& host) {
    return host == "office.lab" ? std::vector<std::string>{"10.9.9.1", "10.9.9.2"} : std::vector<std::string>{};
  });
  struct Case {
    const char16_t* printer;
    int result;
    const char* address;
  } cases[] = {
      {u"tcp", 0, "10.1.2.3"},
      {u"hostonly", 0, "10.9.9.2"},  // every answer written, the last stays
      {u"short", 50, ""},
      {u"url", 0, "host1"},
      {u"url6", 0, "fe80::1"},
      {u"secure", 0, "10.0.0.7"},
      {u"mapped", 0, "::ffff:127.0.0.15"},
      {u"mapped6", 0, "::ffff:10.0.0.8"},  // a literal with dots stays whole
      {u"ipp", 50, ""},
      {u"ippfound", 0, "10.0.0.9"},
      {u"lpt", 0, "LPT1"},
      {u"hostport", 0, "host"},
      {u"dotted", 0, "10.1.1.5"},
      {u"usb", 0, "USB001"},
      {u"hyphen", 0, "fe80::1"},
      {u"hyphenhost", 50, "my-print-srv.corp"},  // a host name is no IPv6 literal
      {u"missing", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer, c.printer + std::char_traits<char16_t>::length(c.printer)));
    Outcome o = Resolve(c.printer);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.address, c.address);
  }
}

TEST_F(ResolverTest, UnresolvedHostNameStays) {
  AddPrinter(u"hostonly", u"IP_nowhere");
  SetText(HKEY_LOCAL_MACHINE, kTcpPorts + u"IP_nowhere", u"HostName", u"nowhere.lab");
  mfpq::SetHostResolver([](const std::string&) { return std::vector<std::string>{}; });
  Outcome o = Resolve(u"hostonly");
  // A failed lookup of a HostName value is no error: the result stays 0 and the name itself serves
  // as the address.
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.address, "nowhere.lab");
}

TEST_F(ResolverTest, DiscoveryKeyByFamilyAndShorterValueReplacesWhole) {
  AddPrinter(u"ipp", u"ipp://dev/ipp");
  SetText(HKEY_CURRENT_USER, kMakerKey, u"ipp://dev/ipp", u"10.0.0.9");
  SetText(HKEY_CURRENT_USER, kOtherKey, u"ipp://dev/ipp", u"10.3.3.3");
  EXPECT_EQ(Resolve(u"ipp", 7).address, "10.0.0.9");
  // Families 7 and 0 read the first key and 3 the other. The same port has a value in both keys,
  // so a wrong choice shows up as the wrong address.
  EXPECT_EQ(Resolve(u"ipp", 0).address, "10.0.0.9");
  EXPECT_EQ(Resolve(u"ipp", 3).address, "10.3.3.3");
  // The longer old text would show through if the new value were written without its terminator.
  char buffer[mfpq::kAddressSize] = "255.255.255.255-and-more";
  ASSERT_EQ(1, mfpq::ReadDiscoveredAddress("ipp://dev/ipp", buffer, 7));
  EXPECT_STREQ(buffer, "10.0.0.9");
}

TEST_F(ResolverTest, ClusterKeyServesTheKeyTestAndNetworkRule) {
  const std::u16string cluster = u"Cluster\\Resources\\res1\\Parameters\\Monitors\\Standard TCP/IP Port\\Ports\\";
  // No value is set under the ordinary TCP/IP ports key, so the address can come from the cluster
  // key alone.
  SetText(HKEY_LOCAL_MACHINE, cluster + u"Office", u"IP_Address", u"10.5.5.5");
  mfpq::PrinterInfo net{"\\\\srv", "\\\\srv\\Office", "", "Office", "drv", PRINTER_ATTRIBUTE_NETWORK};
  Outcome o = ResolveInfo(net);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.address, "10.5.5.5");
}

TEST_F(ResolverTest, NetworkPorts) {
  SetText(HKEY_LOCAL_MACHINE, kTcpPorts + u"IP_10.2.2.2", u"IP_Address", u"10.2.2.9");
  SetText(HKEY_LOCAL_MACHINE, kTcpPorts + u"IP_10.6.6.6", u"IP_Address", u"devname");
  struct Case {
    const char* port;
    int result;
    const char* address;
  } cases[] = {
      {"WSD-1234-5678", 50, ""},      {"IP_10.2.2.2", 0, "10.2.2.9"},
      {"IP_10.4.4.4", 0, "10.4.4.4"},  // no key: the tail
      {"IP_10.6.6.6", 50, "devname"},  // a name in the key, no discovery value, a dotted tail
      {"IP_printer7", 0, "printer7"},  // the tail as it stands
      {"\\\\srv2\\queue", 0, "srv2"}, {"host9:515", 0, "host9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    // A port of the form \\server\queue gives the server, and host:port gives the part before the
    // colon.
    Outcome o = ResolveInfo({"\\\\srv", "p", "", c.port, "drv", PRINTER_ATTRIBUTE_NETWORK});
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.address, c.address);
  }
  EXPECT_EQ(ResolveInfo({"", "p", "", "IP_1.1.1.1", "drv", 0}).result, 10);  // neither local nor network
}

TEST_F(ResolverTest, NetworkPrintersAndConnectionsOfTheSpooler) {
  using mfptest::PrinterBuilder;
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Office").Network(u"srv1").Port(u"IP_10.2.2.2").Install());
  SetText(HKEY_LOCAL_MACHINE, kTcpPorts + u"IP_10.2.2.2", u"IP_Address", u"10.2.2.9");
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Tail").Network(u"srv1").Port(u"IP_10.4.4.4").Install());
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Queue").Network(u"\\\\srv2").Port(u"\\\\srv2\\queue").Install());
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Wsd").Network(u"srv1").Port(u"WSD-1234-5678").Install());
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"HostPort").Network(u"srv1").Port(u"host9:515").Install());
  // Ports that no rule knows: the server is asked (it does not resolve here: no supported
  // device), then the discovery value of the port.
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Found").Network(u"printsrv").Port(u"USB001").Install());
  SetText(HKEY_CURRENT_USER, kMakerKey, u"USB001", u"10.8.8.8");
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Bare").Network(u"printsrv").Port(u"USB002").Install());
  // Connection() makes this one a printer of the user's connections, which the enumeration further
  // down must list as its sole entry.
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Lab").Network(u"srv3").Port(u"IP_10.3.3.3").Connection().Install());
  mfpq::SetHostResolver([](const std::string&) { return std::vector<std::string>{}; });
  struct Case {
    const char16_t* printer;
    int result;
    const char* address;
  } cases[] = {
      {u"\\\\srv1\\Office", 0, "10.2.2.9"}, {u"\\\\srv1\\Tail", 0, "10.4.4.4"},
      {u"\\\\srv2\\Queue", 0, "srv2"},      {u"\\\\srv1\\Wsd", 50, ""},
      {u"\\\\srv1\\HostPort", 0, "host9"},  {u"\\\\printsrv\\Found", 0, "10.8.8.8"},
      {u"\\\\printsrv\\Bare", 50, ""},      {u"\\\\srv3\\Lab", 0, "10.3.3.3"},
      {u"\\\\srv9\\Office", 10, ""},  // no such printer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer, c.printer + std::char_traits<char16_t>::length(c.printer)));
    Outcome o = Resolve(c.printer);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.address, c.address);
  }
  // The connection is one of the user's printers; the export reads it through its handle.
  auto connections = mfpq::EnumeratePrinters(PRINTER_ENUM_CONNECTIONS);
  ASSERT_TRUE(connections);
  ASSERT_EQ(connections->size(), 1u);
  EXPECT_EQ(connections->front().server_name, "\\\\srv3");
  // An exact comparison: the local attribute must not be set as well.
  EXPECT_EQ(connections->front().attributes, PRINTER_ATTRIBUTE_NETWORK);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<char*>("\\\\srv3\\Lab"), &h, nullptr));
  char out[mfpq::kAddressSize] = {};
  // Success is 1 here, whereas ResolveControllerAddress reports it as 0.
  EXPECT_EQ(1, mfpq::GetControllerAddress(h, 7, out));
  EXPECT_STREQ(out, "10.3.3.3");
  ClosePrinter(h);
}

TEST_F(ResolverTest, WsdPortReadsTheDeviceKeyOfItsDefaultName) {
  // The default name carries " (WSD)" at its end, but the device's FriendlyName does not; the two
  // must match all the same.
  ASSERT_EQ(ERROR_SUCCESS,
            mfptest::PrinterBuilder(u"wsd").Port(u"WSD-77").Data(u"DefName", REG_SZ, u"Office MFP 7 (WSD)").Install());
  const std::u16string umb = u"SYSTEM\\CurrentControlSet\\Enum\\IPBusEnumRoot\\UMB\\";
  // A device with another name, and without a location, which the search has to pass over.
  SetText(HKEY_LOCAL_MACHINE, umb + u"dev1", u"FriendlyName", u"Other");
  SetText(HKEY_LOCAL_MACHINE, umb + u"dev2", u"FriendlyName", u"Office MFP 7");
  // The address is the host part of this URL, without the port number and path.
  SetText(HKEY_LOCAL_MACHINE, umb + u"dev2", u"LocationInformation", u"http://10.7.7.7:5357/abc");
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<char16_t*>(u"wsd"), &h, nullptr));
  auto info = mfpq::GetPrinterInfo2(nullptr, h);
  ASSERT_TRUE(info);
  char address[mfpq::kAddressSize] = {};
  EXPECT_EQ(0, mfpq::ResolveControllerAddress(&*info, address, 7, h));
  EXPECT_STREQ(address, "10.7.7.7");
  char out[mfpq::kAddressSize] = {};
  EXPECT_EQ(1, mfpq::GetControllerAddress(h, 7, out));
  ClosePrinter(h);
}

TEST_F(ResolverTest, FindPrinterServerChain) {
  char out[mfpq::kAddressSize] = {};
  // A name that ends in a comma is taken as the server itself, before any printer has been added.
  EXPECT_EQ(1, mfpq::FindPrinterServer("10.1.1.5,", out, sizeof out, nullptr));
  EXPECT_STREQ(out, "10.1.1.5");
  AddPrinter(u"tcp", u"IP_10.1.2.3", u"10.1.2.3");
  // The buffer is cleared between calls so that an earlier answer cannot pass for the new one.
  std::memset(out, 0, sizeof out);
  // Returns 2 for a local printer and writes the address of its port; the name matches regardless
  // of case.
  EXPECT_EQ(2, mfpq::FindPrinterServer("TCP", out, sizeof out, nullptr));
  EXPECT_STREQ(out, "10.1.2.3");
  // A network printer by its name: the server of its port; a connection by its driver's name:
  // the server of the connection's name.
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Shared").Network(u"srv1").Port(u"\\\\srv1\\q").Install());
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"conn")
                               .Network(u"srv3")
                               .Port(u"IP_10.3.3.3")
                               .Driver(u"ConnDriver")
                               .Connection()
                               .Install());
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(1, mfpq::FindPrinterServer("\\\\SRV1\\shared", out, sizeof out, nullptr));
  EXPECT_STREQ(out, "srv1");
  std::memset(out, 0, sizeof out);
  // The server comes from the connection's name \\srv3\conn, not from its port, which would have
  // given 10.3.3.3.
  EXPECT_EQ(1, mfpq::FindPrinterServer("ConnDriver", out, sizeof out, nullptr));
  EXPECT_STREQ(out, "srv3");
  std::memset(out, 0, sizeof out);
  // No such printer is installed, so the server is cut out of the name itself.
  EXPECT_EQ(1, mfpq::FindPrinterServer("\\\\srv4\\x", out, sizeof out, nullptr));
  EXPECT_STREQ(out, "srv4");
  EXPECT_EQ(0, mfpq::FindPrinterServer("nothing", out, sizeof out, nullptr));
  // An empty optional means that the list could not be read, as distinct from an empty list. The
  // search then reports 0 and does not go on.
  mfpq::SetPrinterEnumerator([](DWORD) { return std::optional<std::vector<mfpq::PrinterInfo>>(); });
  EXPECT_EQ(0, mfpq::FindPrinterServer("shared", out, sizeof out, nullptr));
}

// What the server search and the machine-wide discovery value write stays within the output
// size the caller gives.
TEST_F(ResolverTest, ServerAndMachineValueStayWithinTheOutput) {
  AddPrinter(u"far", u"FARPORT");
  SetText(HKEY_LOCAL_MACHINE, u"Software\\HV-3320\\Pelvane Quorelle HV-3320 Client\\XQ-DocMon\\PrinterDiscovery",
          u"FARPORT", std::u16string(200, u'9'));
  char out[64];
  // The filler shows how far a call writes: with a size of 16 there may be 15 characters and a
  // terminator, and out[16] must still be '#'.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(1, mfpq::FindPrinterServer((std::string(100, 'h') + ",").c_str(), out, 16, nullptr));
  EXPECT_EQ(std::string(15, 'h'), out);
  EXPECT_EQ('#', out[16]);
  std::memset(out, '#', sizeof out);
  // The printer's name leads to its port FARPORT, and the port's name to the registry value.
  EXPECT_EQ(1, mfpq::ReadMachineDiscoveredAddress("far", out, 16));
  EXPECT_EQ(std::string(15, '9'), out);
  EXPECT_EQ('#', out[16]);
  char whole[mfpq::kAddressSize];
  // With enough room the same value arrives uncut, so the 15 characters above come from the size
  // limit alone.
  EXPECT_EQ(1, mfpq::ReadMachineDiscoveredAddress("far", whole, sizeof whole));
  EXPECT_EQ(std::string(200, '9'), whole);
}

// A server name taken from the printer's name itself (a name ending in ",", or one that begins
// with two backslashes) is cut to the 259 characters an address text holds.
TEST_F(ResolverTest, TabDeviceAddressOfLongNames) {
  std::vector<std::string> asked;
  mfpq::SetHostResolver([&](const std::string& host) {
    // Records the hosts looked up, which is how the cut server name becomes visible; the returned
    // address is the same for each case.
    asked.push_back(host);
    return std::vector<std::string>{"10.1.1.9"};
  });
  // An empty but successful list, so no installed printer can match and the server has to come
  // from the name.
  mfpq::SetPrinterEnumerator([](DWORD) { return std::optional(std::vector<mfpq::PrinterInfo>{}); });
  struct Case {
    std::string printer, server;
  } cases[] = {
      {std::string(300, 'h') + ",", std::string(259, 'h')},
      {std::string(257, 'h') + ",", std::string(257, 'h')},
      {"\\\\" + std::string(256, 'u'), std::string(256, 'u')},
      {"\\\\" + std::string(280, 'u') + "\\q", std::string(259, 'u')},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.printer.size());
    asked.clear();
    // Starts as true, so the check below proves that the function really writes false.
    bool ipx = true;
    // The function takes a pointer to writable text, which is why the loop variable is not const.
    EXPECT_EQ("10.1.1.9", mfpq::FindTabDeviceAddress(c.printer.data(), &ipx));
    EXPECT_FALSE(ipx);
    // Exactly one lookup is expected, with the cut name: 300 letters become 259, while 257 stay as
    // they are. A trailing "\q" is not part of the server.
    EXPECT_EQ(std::vector<std::string>{c.server}, asked);
  }
}

// Under a double-byte code page names are compared by their characters: "\u30A2" (83 41) is
// not "\u30C2" (83 61), although byte by byte the two differ only in the case of a trail byte;
// letters of any case still match ("\u0434" and "\u0414").
TEST_F(ResolverTest, DoubleByteNamesCompareByCharacter) {
  // Set before the first conversion, because the bytes of the names below depend on the code page.
  plat::SetMachineSetting("ACP", u"932");
  const auto ansi = [](const char16_t* text) { return plat::ToAnsi(text); };
  // The two asserts secure the premise of the test: the trail bytes 41 and 61 are 'A' and 'a', so
  // a comparison that folds single bytes would take the names for equal.
  ASSERT_EQ("\x83\x41", ansi(u"\u30A2"));
  ASSERT_EQ("\x83\x61", ansi(u"\u30C2"));
  AddPrinter(u"\u30A2", u"IP_10.0.0.1", u"10.0.0.1");
  AddPrinter(u"\u30C2", u"IP_10.0.0.2", u"10.0.0.2");
  AddPrinter(u"\u0414", u"IP_10.0.0.3", u"10.0.0.3");
  struct Case {
    const char16_t* name;
    const char* server;
  } cases[] = {{u"\u30A2", "10.0.0.1"}, {u"\u30C2", "10.0.0.2"}, {u"\u0434", "10.0.0.3"}};
  for (const Case& c : cases) {
    char out[mfpq::kAddressSize] = {};
    // A mix-up of the first two printers would return the other one's address, so each has its
    // own.
    EXPECT_EQ(2, mfpq::FindPrinterServer(ansi(c.name).c_str(), out, sizeof out, nullptr)) << c.server;
    EXPECT_STREQ(c.server, out);
  }

  ASSERT_EQ(ERROR_SUCCESS,
            mfptest::PrinterBuilder(u"fax").DependentFile(u"\u30A2fax.dll").DependentFile(u"\u0434.dll").Install());
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<char16_t*>(u"fax"), &h, nullptr));
  // Room for 260 characters and the terminator; the calls are given 260 as the size.
  char path[261];
  // Both lookups must fail although a byte-wise comparison without case would find the file.
  EXPECT_EQ(0, mfpq::LocateDriverFile(h, ansi(u"\u30C2FAX").c_str(), path, 260));
  EXPECT_EQ(0, mfpq::LocateDriverFileNamed(h, ansi(u"\u30C2fax.dll").c_str(), path, 260));
  ASSERT_EQ(1, mfpq::LocateDriverFile(h, ansi(u"\u30A2fax").c_str(), path, 260));
  // Upper case by characters: the double-byte character stays itself.
  EXPECT_NE(std::string(path).find(ansi(u"\\\u30A2FAX.DLL")), std::string::npos) << path;
  // The file is installed with the small letter and found by the capital one; this lookup returns
  // the path in upper case.
  ASSERT_EQ(1, mfpq::LocateDriverFile(h, ansi(u"\u0414.DLL").c_str(), path, 260));
  EXPECT_NE(std::string(path).find(ansi(u"\\\u0414.DLL")), std::string::npos) << path;
  // LocateDriverFileNamed returns the name as it was installed, so "fax.dll" comes back in lower
  // case although the request was in upper case.
  ASSERT_EQ(1, mfpq::LocateDriverFileNamed(h, ansi(u"\u30A2FAX.DLL").c_str(), path, 260));
  EXPECT_NE(std::string(path).find(ansi(u"\\\u30A2fax.dll")), std::string::npos) << path;
  ClosePrinter(h);
}

TEST_F(ResolverTest, DriverFilesByContainmentAndByExactName) {
  ASSERT_EQ(
      ERROR_SUCCESS,
      mfptest::PrinterBuilder(u"fax").DependentFile(u"myfaxdisc.dll.bak").DependentFile(u"FaxDisc.dll").Install());
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<char16_t*>(u"fax"), &h, nullptr));
  char path[261];
  ASSERT_EQ(1, mfpq::LocateDriverFile(h, "faxdisc.dll", path, 260));
  EXPECT_NE(std::string(path).find("MYFAXDISC.DLL.BAK"), std::string::npos) << path;  // containment, upper case
  // Exact means the whole name, still without regard to case: "faxdisc.dll" finds "FaxDisc.dll".
  ASSERT_EQ(1, mfpq::LocateDriverFileNamed(h, "faxdisc.dll", path, 260));
  EXPECT_NE(std::string(path).find("FaxDisc.dll"), std::string::npos) << path;
  EXPECT_EQ(0, mfpq::LocateDriverFileNamed(h, "none.dll", path, 260));
  // A failed lookup empties the path, so the one found just before does not linger in the caller's
  // buffer.
  EXPECT_STREQ(path, "");
  ClosePrinter(h);
}

}  // namespace
