// Network printers and connections: printers of other print servers that the machine knows,
// opened by "\\server\printer", listed by the network and connection enumerations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "plat/testing/identity.h"
#include "plat/testing/machine.h"
#include "win/winspool.h"

namespace {

using mfptest::PrinterBuilder;

// These tests install printers with PrinterBuilder and check how the winspool calls list, open,
// read and change them. The fixture first sets up two local printers, a printer of another server
// and a connection, so each test starts from the same four. Names turns one enumeration into plain
// strings for comparison, and Str and Text carry strings into and out of the API. Expected names
// use the full "\\server\printer" form for Office and Lab, and the bare name for the local
// printers.
struct Str {
  explicit Str(std::u16string_view v) : s(v) {}
  // The API wants a writable pointer, so it gets the owned copy. A temporary Str lives until the
  // end of the full expression, which covers one call; a pointer kept longer needs a named Str.
  operator LPWSTR() { return s.data(); }
  std::u16string s;
};

// Building a string from a null pointer is undefined, so null becomes a marker that shows up
// readably in a failed comparison.
std::u16string Text(const WCHAR* p) { return p ? std::u16string(p) : std::u16string(u"<null>"); }

class SpoolerNetwork : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Local A").Port(u"IP_10.0.0.1").Install());
    // The server is given without backslashes here and with them for Lab; the tests expect both
    // printers under names that start with exactly two.
    ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Office")
                                 .Network(u"srv1")
                                 .Port(u"IP_10.2.2.2")
                                 .Attributes(PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED)
                                 .Install());
    // The only printer installed as a connection, so it is expected under both the connection and
    // the network flags, while Office appears only under the latter.
    ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Lab")
                                 .Network(u"\\\\srv2")
                                 .Port(u"\\\\srv2\\labq")
                                 .Driver(u"Conn Driver")
                                 .Connection()
                                 .Install());
    // Installed last but expected ahead of Lab in the combined listings, so the expected order is
    // not the order of installation.
    ASSERT_EQ(ERROR_SUCCESS,
              PrinterBuilder(u"Local B").Attributes(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED).Install());
  }
  // The impersonation is cleared here as well, so that a test that stops early does not leave the
  // thread acting as another user.
  void TearDown() override {
    plat::SetThreadImpersonation(std::nullopt);
    TestRoot::TearDown();
  }
  // The printer names of one enumeration at `level`, in order; {"<failed>"} when it fails.
  static std::vector<std::u16string> Names(DWORD flags, DWORD level = 2) {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only asks for the size, so its failure is expected and its
    // result ignored.
    EnumPrintersW(flags, nullptr, level, nullptr, 0, &needed, &count);
    // At least one byte keeps the buffer pointer non-null when the enumeration is empty.
    std::vector<BYTE> buf(std::max<DWORD>(needed, 1));
    if (!EnumPrintersW(flags, nullptr, level, buf.data(), static_cast<DWORD>(buf.size()), &needed, &count))
      return {u"<failed>"};
    std::vector<std::u16string> out;
    for (DWORD i = 0; i < count; ++i) {
      // Each level has its own record size, so the cast must match the level for the index to land
      // on a record. Levels other than 1, 2 and 4 would yield an empty list. Text copies each
      // name, because the records point into the buffer, which dies on return.
      if (level == 1) out.push_back(Text(reinterpret_cast<PRINTER_INFO_1W*>(buf.data())[i].pName));
      if (level == 2) out.push_back(Text(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())[i].pPrinterName));
      if (level == 4) out.push_back(Text(reinterpret_cast<PRINTER_INFO_4W*>(buf.data())[i].pPrinterName));
    }
    return out;
  }
};

TEST_F(SpoolerNetwork, EnumerationFlagsSelectLocalConnectionsAndNetworkPrinters) {
  const std::u16string office = u"\\\\srv1\\Office", lab = u"\\\\srv2\\Lab";
  struct Case {
    // Flags add groups together, except that PRINTER_ENUM_SHARED narrows what the others chose:
    // with local and network it drops Local A and Lab, and alone it selects nothing.
    DWORD flags;
    std::vector<std::u16string> names;
  } cases[] = {
      {PRINTER_ENUM_LOCAL, {u"Local A", u"Local B"}},
      {PRINTER_ENUM_CONNECTIONS, {lab}},
      {PRINTER_ENUM_NETWORK, {office, lab}},
      {PRINTER_ENUM_REMOTE, {office, lab}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, {u"Local A", u"Local B", lab}},
      // Each printer once: the connection in its place among the connections.
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME | PRINTER_ENUM_REMOTE | PRINTER_ENUM_NETWORK,
       {u"Local A", u"Local B", lab, office}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_NETWORK | PRINTER_ENUM_SHARED, {u"Local B", office}},
      {PRINTER_ENUM_SHARED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The names and their order must not depend on the level asked for.
    for (DWORD level : {1u, 2u, 4u}) EXPECT_EQ(Names(c.flags, level), c.names) << "level " << level;
  }
}

TEST_F(SpoolerNetwork, NetworkPrinterReadsWithItsServerAndTheServersPort) {
  HANDLE h = nullptr;
  // Opened in a different letter case; the checks below expect the spelling used at installation.
  ASSERT_TRUE(OpenPrinterW(Str(u"\\\\SRV1\\office"), &h, nullptr)) << GetLastError();
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  // The strings of this record lie inside buf, so buf must outlive p and the copies made from it.
  const auto& p = *reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(Text(p.pServerName), u"\\\\srv1");
  EXPECT_EQ(Text(p.pPrinterName), u"\\\\srv1\\Office");
  EXPECT_EQ(Text(p.pPortName), u"IP_10.2.2.2");
  EXPECT_EQ(p.Attributes, PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED);
  // The server's port is not one of this machine's.
  DWORD count = 0;
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> ports(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 1, ports.data(), needed, &needed, &count));
  for (DWORD i = 0; i < count; ++i)
    EXPECT_NE(Text(reinterpret_cast<PORT_INFO_1W*>(ports.data())[i].pName), u"IP_10.2.2.2");
  // A network printer keeps its name and its server's port.
  PRINTER_INFO_2W change = p;
  // These stay named variables because the record holds their pointers across several calls.
  Str renamed(u"Renamed"), lpt(u"LPT1:"), floor(u"second floor");
  change.pPrinterName = renamed;
  HANDLE admin = nullptr;
  // The changes go through a second handle that asks for full access; the first was opened without
  // defaults.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(Str(u"\\\\srv1\\Office"), &admin, &all));
  EXPECT_FALSE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&change), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // A null name leaves the name alone, so the next refusal can only come from the port.
  change.pPrinterName = nullptr;
  change.pPortName = lpt;
  EXPECT_FALSE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&change), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  change.pPortName = nullptr;
  change.pComment = floor;
  EXPECT_TRUE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&change), 0)) << GetLastError();
  // The record as read, name and port included, written back with a new comment.
  change = p;
  // Name and port are present but equal to the stored ones, which does not count as a change.
  change.pComment = renamed;
  EXPECT_TRUE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&change), 0)) << GetLastError();
  ClosePrinter(admin);
  ClosePrinter(h);

  // In turn: an unknown printer on a known server, a known printer name on an unknown server, a
  // server alone, and an empty printer name.
  for (const char16_t* name : {u"\\\\srv1\\Nothing", u"\\\\srv9\\Office", u"\\\\srv1", u"\\\\srv1\\"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    EXPECT_FALSE(OpenPrinterW(Str(name), &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  }
}

TEST_F(SpoolerNetwork, ConnectionsBelongToTheirUser) {
  // The fixture made the connection without impersonation, so another user sees no connections but
  // still both network printers.
  plat::SetThreadImpersonation(std::u16string(u"other"));
  EXPECT_TRUE(Names(PRINTER_ENUM_CONNECTIONS).empty());
  EXPECT_EQ(Names(PRINTER_ENUM_NETWORK).size(), 2u);
  plat::SetThreadImpersonation(std::nullopt);
  EXPECT_EQ(Names(PRINTER_ENUM_CONNECTIONS), std::vector<std::u16string>{u"\\\\srv2\\Lab"});
  // Removing the network printer removes the connection with it.
  ASSERT_EQ(ERROR_SUCCESS, plat::RemovePrinter(u"\\\\srv2\\Lab"));
  EXPECT_TRUE(Names(PRINTER_ENUM_CONNECTIONS).empty());
}

TEST_F(SpoolerNetwork, InstallRefusesBadServersAndConnectionsWithoutOne) {
  struct Case {
    PrinterBuilder builder;
    DWORD error;
  } cases[] = {
      {PrinterBuilder(u"Y").Connection(), ERROR_INVALID_PARAMETER},
      {PrinterBuilder(u"Y").Network(u"srv\\q"), ERROR_INVALID_NAME},
      {PrinterBuilder(u"Y").Network(u"\\\\"), ERROR_INVALID_NAME},
      {PrinterBuilder(u"Y\\Z").Network(u"srv"), ERROR_INVALID_PRINTER_NAME},
      {PrinterBuilder(u"Office").Network(u"srv1"), ERROR_PRINTER_ALREADY_EXISTS},
      {PrinterBuilder(u"Office").Network(u"srv3"), ERROR_SUCCESS},  // the same name on another server
  };
  // Only the last row installs anything. The duplicate row relies on the fixture's Office.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builder.install().name.begin(), c.builder.install().name.end()));
    EXPECT_EQ(c.builder.Install(), c.error);
  }
  plat::SetMachineSetting("ComputerName", u"HOSTX");
  // A server that names this machine itself is refused, whatever the letter case.
  EXPECT_EQ(PrinterBuilder(u"Y").Network(u"hostx").Install(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
