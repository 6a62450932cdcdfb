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

}  // namespace
}  // namespace disc
