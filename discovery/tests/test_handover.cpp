// The hand-over keys each build writes: exact value sets, what stays, and the failures that
// keep the old values.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "docmon_settings.h"
#include "handover.h"
#include "mfptest/registry_dump.h"
#include "mfptest/root.h"
#include "mfptest/sweep.h"
#include "plat/testing/automation.h"
#include "plat/identity.h"
#include "plat/testing/registry.h"
#include "win/winreg.h"

namespace disc {
namespace {

std::vector<ListedDevice> ThreeRows() {
  return {{"Kestrin A", "192.0.2.11", "Floor 1", "Model 15", true},
          {"Varneth B", "fd00:77::12", "Floor 2", "Model 18", true},
          {"PC C", "192.0.2.13", "Server room", "", false}};
}

std::optional<std::string> Port(const std::string& address) {
  if (address == "192.0.2.99") return std::nullopt;  // a device that does not answer
  return "IP_port_" + address;
}

class Handover : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    plat::CloseRegistryDatabase();
    TestRoot::TearDown();
  }
  static std::string Dump(const std::string& sub) {
    const std::string path = std::string(kClientKey) + "\\" + sub;
    return mfptest::DumpRegistry(HKEY_CURRENT_USER, std::u16string(path.begin(), path.end()));
  }
  static void Put(const std::string& sub, const char* name, const std::string& text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kClientKey) + "\\" + sub).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void ReadOnly(const std::string& sub) {
    const std::string path = std::string(kClientKey) + "\\" + sub;
    ASSERT_EQ(plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, std::u16string(path.begin(), path.end()),
                                         plat::EffectiveUser(), plat::RegistryAccess::ReadOnly),
              ERROR_SUCCESS);
  }
};

TEST_F(Handover, TwainWritesEveryRowAndThreeLastSelectedValues) {
  Put("Twain", "Address7", "stale");  // the key is deleted first
  const ListResult r = WriteDeviceList(Flavour::Twain, ThreeRows(), 1, Port);
  EXPECT_FALSE(r.delete_failed);
  EXPECT_EQ(r.failed_rows, 0);
  EXPECT_EQ(Dump("Twain"),
            "[]\n"
            "\"Address0\"=REG_SZ:\"192.0.2.11\"\n\"Name0\"=REG_SZ:\"Kestrin A\"\n"
            "\"Location0\"=REG_SZ:\"Floor 1\"\n\"Model0\"=REG_SZ:\"Model 15\"\n"
            "\"Address1\"=REG_SZ:\"fd00:77::12\"\n\"Name1\"=REG_SZ:\"Varneth B\"\n"
            "\"Location1\"=REG_SZ:\"Floor 2\"\n\"Model1\"=REG_SZ:\"Model 18\"\n"
            "\"Address2\"=REG_SZ:\"192.0.2.13\"\n\"Name2\"=REG_SZ:\"PC C\"\n"
            "\"Location2\"=REG_SZ:\"Server room\"\n\"Model2\"=REG_SZ:\"\"\n"
            "\"Last Selected IP\"=REG_SZ:\"fd00:77::12\"\n\"Last Selected Name\"=REG_SZ:\"Varneth B\"\n"
            "\"Last Selected Location\"=REG_SZ:\"Floor 2\"\n");
  // Texts are stored with their terminator.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kClientKey) + "\\Twain").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  DWORD cb = 0, type = 0;
  ASSERT_EQ(RegQueryValueExA(k, "Name2", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(cb, 5u);
}

TEST_F(Handover, AddressBookAddsModelAndPort) {
  WriteDeviceList(Flavour::AddressBook, ThreeRows(), 0, Port);
  const std::string dump = Dump("Address Book Viewer");
  EXPECT_NE(dump.find("\"Last Selected Model\"=REG_SZ:\"Model 15\"\n"
                      "\"Last Selected Port\"=REG_SZ:\"IP_port_192.0.2.11\"\n"),
            std::string::npos)
      << dump;
  // The stored rows are what the next address-book dialog lists first.
  const std::vector<ListedDevice> stored = ReadStoredDevices();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].name, "Varneth B");
  EXPECT_EQ(stored[1].address, "fd00:77::12");
  EXPECT_EQ(stored[2].model, "");
  // No row chosen: the list alone.
  WriteDeviceList(Flavour::AddressBook, ThreeRows(), -1, Port);
  EXPECT_EQ(Dump("Address Book Viewer").find("Last Selected"), std::string::npos);
}

// A key that cannot be deleted (a subkey, or no write access) keeps its old values and nothing
// is written.
TEST_F(Handover, UndeletableListKeyKeepsItsValues) {
  for (const char* how : {"subkey", "read-only"}) {
    SCOPED_TRACE(how);
    Put("Twain", "Address0", "192.0.2.50");
    if (std::string(how) == "subkey") Put("Twain\\Inner", "x", "y");
    else ReadOnly("Twain");
    const std::string before = Dump("Twain");
    const ListResult r = WriteDeviceList(Flavour::Twain, ThreeRows(), 1, Port);
    EXPECT_TRUE(r.delete_failed);
    EXPECT_EQ(Dump("Twain"), before);
    const std::string path = std::string(kClientKey) + "\\Twain";
    plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, std::u16string(path.begin(), path.end()), plat::EffectiveUser(),
                               plat::RegistryAccess::Default);
    RegDeleteTreeW(HKEY_CURRENT_USER, std::u16string(path.begin(), path.end()).c_str());
  }
}

TEST_F(Handover, PrinterWritesOneValueUnderThePortName) {
  Put("XQ-DocMon\\PrinterDiscovery", "IP_10.0.0.7", "10.0.0.7");
  ASSERT_TRUE(WritePortAddress("IP_192.0.2.17", "192.0.2.17"));
  EXPECT_EQ(Dump("XQ-DocMon\\PrinterDiscovery"),
            "[]\n\"IP_10.0.0.7\"=REG_SZ:\"10.0.0.7\"\n\"IP_192.0.2.17\"=REG_SZ:\"192.0.2.17\"\n");
  EXPECT_FALSE(WritePortAddress(std::string(260, 'P'), "192.0.2.17"));
  ReadOnly("XQ-DocMon\\PrinterDiscovery");
  EXPECT_FALSE(WritePortAddress("IP_192.0.2.17", "192.0.2.18"));
}

TEST_F(Handover, InstallerChoiceCancelAndAnOldPort) {
  Put("Installer", "Address1", "192.0.2.11");
  std::vector<ListedDevice> rows = ThreeRows();
  InstallerResult r = WriteInstallerChoice(&rows[0], Port);
  EXPECT_FALSE(r.key_failed);
  EXPECT_EQ(r.failed_values, 0);
  EXPECT_EQ(Dump("Installer"),
            "[]\n\"Address1\"=REG_SZ:\"192.0.2.11\"\n\"Last Selected IP\"=REG_SZ:\"192.0.2.11\"\n"
            "\"Last Selected Name\"=REG_SZ:\"Kestrin A\"\n\"Last Selected Location\"=REG_SZ:\"Floor 1\"\n"
            "\"Last Selected Model\"=REG_SZ:\"Model 15\"\n\"Last Selected Port\"=REG_SZ:\"IP_port_192.0.2.11\"\n");
  // A device that does not answer the port object leaves the older port.
  ListedDevice silent{"Quiet", "192.0.2.99", "", "", true};
  WriteInstallerChoice(&silent, Port);
  EXPECT_NE(Dump("Installer").find("\"Last Selected Port\"=REG_SZ:\"IP_port_192.0.2.11\""), std::string::npos);
  ClearInstallerChoice();
  EXPECT_EQ(Dump("Installer"), "[]\n\"Address1\"=REG_SZ:\"192.0.2.11\"\n");
  // A key that cannot be opened for writing: reported, nothing written.
  const std::string path = std::string(kClientKey) + "\\Installer";
  ASSERT_EQ(plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, std::u16string(path.begin(), path.end()),
                                       plat::EffectiveUser(), plat::RegistryAccess::ReadOnly),
            ERROR_SUCCESS);
  r = WriteInstallerChoice(&rows[0], Port);
  EXPECT_TRUE(r.key_failed);
  EXPECT_EQ(Dump("Installer"), "[]\n\"Address1\"=REG_SZ:\"192.0.2.11\"\n");
}

TEST_F(Handover, SilentRunNumbersFromOneAndLeavesHigherNumbers) {
  std::vector<ListedDevice> earlier(5, ListedDevice{"Old", "192.0.2.40", "", "", true});
  for (int n = 1; n <= 5; ++n) ASSERT_TRUE(StoreSilentDevice(n, earlier[n - 1]));
  const std::vector<ListedDevice> rows = ThreeRows();
  ASSERT_TRUE(StoreSilentDevice(1, rows[0]));
  ASSERT_TRUE(StoreSilentDevice(2, rows[1]));
  const std::string dump = Dump("Installer");
  EXPECT_NE(dump.find("\"Address1\"=REG_SZ:\"192.0.2.11\""), std::string::npos);
  EXPECT_NE(dump.find("\"Name2\"=REG_SZ:\"Varneth B\""), std::string::npos);
  EXPECT_NE(dump.find("\"Address3\"=REG_SZ:\"192.0.2.40\""), std::string::npos);
  EXPECT_NE(dump.find("\"Model5\"=REG_SZ:\"\""), std::string::npos);
  EXPECT_EQ(dump.find("Last Selected"), std::string::npos);
}

// ---- sweeps

// The hand-over writes swept: every registry call of the TWAIN list, the installer's choice and
// the printer's port address fails in turn. A write reported whole is whole (but for a value
// that could not be set and the last selected values when their key could not be opened, which
// go unreported), a refused delete keeps the old list, and no row of the old list outlives a new
// one.

const std::vector<plat::FaultCall> kRegistryCalls = {plat::FaultCall::RegistryOpen, plat::FaultCall::RegistryCreate,
                                                     plat::FaultCall::RegistrySet, plat::FaultCall::RegistryDelete};

std::vector<ListedDevice> Rows(const std::string& tag) {
  return {{"Kestrin " + tag, "192.0.2.11", "Floor 1", "Model 15", true},
          {"Varneth " + tag, "fd00:77::12", "Floor 2", "Model 18", true},
          {"PC " + tag, "192.0.2.13", "Server room", "", false}};
}

std::optional<std::string> AnyPort(const std::string& address) { return "IP_port_" + address; }

mfptest::SweepOptions SweptRegistry() {
  mfptest::SweepOptions o;
  o.kinds = kRegistryCalls;
  return o;
}

TEST_F(Handover, TheDeviceListIsWholeOldOrReportedRowByRow) {
  plat::automation::Session ui([](const std::string&) {});
  const auto prepare = [] { ASSERT_FALSE(WriteDeviceList(Flavour::Twain, Rows("old"), 0, AnyPort).delete_failed); };
  prepare();
  const std::string old_dump = Dump("Twain");
  ASSERT_EQ(0, WriteDeviceList(Flavour::Twain, Rows("new"), 1, AnyPort).failed_rows);
  const std::string new_dump = Dump("Twain");
  ListResult r;
  const auto report = mfptest::SweepCalls(
      "hand-over device list", prepare,
      [&] {
        r = WriteDeviceList(Flavour::Twain, Rows("new"), 1, AnyPort);
        return !r.delete_failed && r.failed_rows == 0;
      },
      [&](const mfptest::SweptCall& call, bool ok) {
        const std::string now = Dump("Twain");
        // A value that cannot be set, and the last selected values when their key cannot be
        // opened, go unreported: only a row whose key cannot be made is.
        if (ok && call.kind != plat::FaultCall::RegistrySet && call.kind != plat::FaultCall::RegistryOpen) {
          EXPECT_EQ(new_dump, now) << "reported whole";
        } else if (ok) {
          EXPECT_EQ(std::string::npos, now.find("old")) << "no row of the old list stays";
        } else if (r.delete_failed) {
          EXPECT_EQ(old_dump, now) << "a refused delete keeps the old list";
          EXPECT_EQ(0, r.failed_rows);
        } else {
          EXPECT_GT(r.failed_rows, 0);
          EXPECT_LE(r.failed_rows, 4);  // three rows and the last selected values
          EXPECT_EQ(std::string::npos, now.find("old")) << "no row of the old list stays";
        }
      },
      SweptRegistry());
  EXPECT_GT(report.road_failed, 0u);
}

TEST_F(Handover, TheInstallersChoiceAndThePortAddressSayWhenTheyFailed) {
  plat::automation::Session ui([](const std::string&) {});
  const std::vector<ListedDevice> rows = Rows("new");
  ASSERT_FALSE(WriteInstallerChoice(&rows[1], AnyPort).key_failed);
  const std::string whole = Dump(kInstallerKey);
  InstallerResult r;
  auto report = mfptest::SweepCalls(
      "hand-over installer choice", [] { ClearInstallerChoice(); },
      [&] {
        r = WriteInstallerChoice(&rows[1], AnyPort);
        return !r.key_failed && r.failed_values == 0;
      },
      [&](const mfptest::SweptCall& call, bool ok) {
        // The port, read and written after the four texts, goes unreported when it cannot be set.
        if (ok && call.kind != plat::FaultCall::RegistrySet) {
          EXPECT_EQ(whole, Dump(kInstallerKey));
        }
      },
      SweptRegistry());
  EXPECT_GT(report.road_failed, 0u);

  ASSERT_TRUE(WritePortAddress("IP_192.0.2.17", "192.0.2.17"));
  const std::string port_dump = Dump(kPrinterDiscoveryKey);
  report = mfptest::SweepCalls(
      "hand-over port address", [] {}, [] { return WritePortAddress("IP_192.0.2.17", "192.0.2.17"); },
      [&](const mfptest::SweptCall&, bool) { EXPECT_EQ(port_dump, Dump(kPrinterDiscoveryKey)); }, SweptRegistry());
  EXPECT_GE(report.counted, 1u);
}

}  // namespace
}  // namespace disc
