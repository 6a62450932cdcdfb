// The program's switches as real runs: registering writes the class, its identities, the type
// library and the interface; unregistering takes them away and keeps the shared roots.
#include <string>

#include "mfptest/registry_dump.h"
#include "server_fixture.h"
#include "win/winreg.h"

namespace {

using svrtest::RunProgram;

// Relative to HKEY_CLASSES_ROOT, which Plant, Exists and the dumps all start from.
constexpr const char16_t* kClassKey = u"CLSID\\{BE49153D-7F26-4ECE-9C49-61FA3D280826}";

// Each switch runs in the installed program's own process, and the test then reads the registry
// from outside, so the checks see what the run left behind and not state held in memory.
class Registration : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The tests that expect exit code 0 rely on this setting; the last test replaces it with
    // another name and expects the run to fail.
    plat::SetMachineSetting("Administrators", u"tester");
    svrtest::InstallServer(*this, root());
  }
  // Missing parent keys are created on the way and an existing key is just opened, so a nested
  // path can be planted in one call. A failed assertion returns from Plant only; the calling test
  // goes on.
  static void Plant(const std::u16string& key) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // Relies on the dump of a key that can't be read starting with "error", while a good one starts
  // with "[]". Searching back from position 0 tests the beginning only, so the word further inside
  // a dump doesn't count.
  static bool Exists(const std::u16string& key) {
    return mfptest::DumpRegistry(HKEY_CLASSES_ROOT, key).rfind("error", 0) != 0;
  }
};

TEST_F(Registration, RegisteringWritesTheClassTypeLibraryAndInterface) {
  ASSERT_EQ(RunProgram(u"/RegServer"), 0);
  // Whole dumps are compared, so an extra value or subkey fails as well as a missing one. This one
  // takes in the AppID root itself, which must hold nothing but the program's two keys.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"AppID"),
            "[]\n"
            "[mfpquery.EXE]\n"
            "\"AppID\"=REG_SZ:\"{1524875C-21F7-4B54-8E28-790FCA54C597}\"\n"
            "[{1524875C-21F7-4B54-8E28-790FCA54C597}]\n"
            "@=REG_SZ:\"mfpquery\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, kClassKey),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "\"AppID\"=REG_SZ:\"{1524875C-21F7-4B54-8E28-790FCA54C597}\"\n"
            "[LocalServer32]\n"
            "@=REG_SZ:\"C:\\\\Program Files\\\\mfpquery\\\\mfpquerysvr.exe\"\n"
            "[ProgID]\n"
            "@=REG_SZ:\"mfpquery.SnmpCalls.1\"\n"
            "[Programmable]\n"
            "[TypeLib]\n"
            "@=REG_SZ:\"{D952BC50-B914-4DB4-9A3E-229854D70FBA}\"\n"
            "[VersionIndependentProgID]\n"
            "@=REG_SZ:\"mfpquery.SnmpCalls\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"mfpquery.SnmpCalls"),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "[CLSID]\n"
            "@=REG_SZ:\"{BE49153D-7F26-4ECE-9C49-61FA3D280826}\"\n"
            "[CurVer]\n"
            "@=REG_SZ:\"mfpquery.SnmpCalls.1\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"mfpquery.SnmpCalls.1"),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "[CLSID]\n"
            "@=REG_SZ:\"{BE49153D-7F26-4ECE-9C49-61FA3D280826}\"\n");
  // The type library and the interface are searched for parts only, so other keys and values below
  // them don't matter.
  const std::string lib = mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"TypeLib\\{D952BC50-B914-4DB4-9A3E-229854D70FBA}");
  EXPECT_NE(lib.find("[1.0]\n@=REG_SZ:\"mfpquery 1.0 Type Library\""), std::string::npos) << lib;
  EXPECT_NE(lib.find("C:\\\\Program Files\\\\mfpquery\\\\mfpquerysvr.exe"), std::string::npos) << lib;
  const std::string itf = mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{4AF68038-0C7A-4421-88BC-6AF584B289A3}");
  EXPECT_NE(itf.find("@=REG_SZ:\"ISnmpCalls\""), std::string::npos) << itf;
  EXPECT_NE(itf.find("{D952BC50-B914-4DB4-9A3E-229854D70FBA}"), std::string::npos) << itf;
  // Goes from the ProgID to the class as a client would, and ties the registered text to the CLSID
  // constant in the code.
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid), S_OK);
  EXPECT_TRUE(clsid == mfpsvr::CLSID_SnmpCalls);
}

TEST_F(Registration, SwitchEndingsAsRealRuns) {
  EXPECT_EQ(RunProgram(u"-regserver"), 0);
  EXPECT_TRUE(Exists(kClassKey));
  EXPECT_EQ(RunProgram(u"-UnregServer"), 0);
  EXPECT_FALSE(Exists(kClassKey));
  // Not a switch: the program serves, and a server started by hand waits for a client, so it
  // is still running when the run's time is up; nothing is registered.
  EXPECT_EQ(RunProgram(u"/RegServer /Silent", 1500), -1);
  // The class was removed by the run before, so a key found here could only come from this one.
  EXPECT_FALSE(Exists(kClassKey));
}

TEST_F(Registration, RegisteringAgainClearsWhatWasBelowTheClass) {
  ASSERT_EQ(RunProgram(u"/RegServer"), 0);
  // Registering never writes this key, while Programmable below is one of its own; planting under
  // both shows that the whole subtree is cleared, not just overwritten.
  Plant(std::u16string(kClassKey) + u"\\InprocServer32");
  Plant(std::u16string(kClassKey) + u"\\Programmable\\Stale");
  ASSERT_EQ(RunProgram(u"/RegServer"), 0);
  EXPECT_FALSE(Exists(std::u16string(kClassKey) + u"\\InprocServer32"));
  EXPECT_FALSE(Exists(std::u16string(kClassKey) + u"\\Programmable\\Stale"));
  EXPECT_TRUE(Exists(std::u16string(kClassKey) + u"\\Programmable"));
}

TEST_F(Registration, UnregisteringKeepsTheRootsAndOtherClasses) {
  ASSERT_EQ(RunProgram(u"/RegServer"), 0);
  Plant(u"CLSID\\{11111111-2222-3333-4444-555555555555}");
  ASSERT_EQ(RunProgram(u"/UnregServer"), 0);
  // The first test shows that registering alone puts only the program's keys below AppID, so the
  // root has to stay even with no other application in it.
  EXPECT_TRUE(Exists(u"AppID"));
  EXPECT_TRUE(Exists(u"CLSID\\{11111111-2222-3333-4444-555555555555}"));
  EXPECT_FALSE(Exists(kClassKey));
  EXPECT_FALSE(Exists(u"mfpquery.SnmpCalls.1"));
  EXPECT_FALSE(Exists(u"AppID\\mfpquery.EXE"));
  EXPECT_FALSE(Exists(u"TypeLib\\{D952BC50-B914-4DB4-9A3E-229854D70FBA}"));
}

TEST_F(Registration, AUserWhoIsNoAdministratorFails) {
  plat::SetMachineSetting("Administrators", u"someone");
  EXPECT_NE(RunProgram(u"/RegServer"), 0);
  // The exit code alone would also fit a run that wrote the class and failed afterwards.
  EXPECT_FALSE(Exists(kClassKey));
}

}  // namespace
