// Volatile registry keys and the machine's restart: which keys go, which stay, what a handle
// sees afterwards, the run folder, and a database written before keys had the mark.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mfptest/root.h"
#include "plat/testing/identity.h"
#include "plat/testing/machine.h"
#include "plat/testing/registry.h"
#include "win/synchapi.h"
#include "win/handleapi.h"
#include "win/winreg.h"

namespace {

namespace fs = std::filesystem;

class VolatileKeys : public mfptest::TestRoot {
 protected:
  static LONG Create(const char16_t* path, DWORD options, DWORD* disposition = nullptr, HKEY* out = nullptr) {
    HKEY k = nullptr;
    const LONG rc =
        RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &k, disposition);
    if (out) *out = k;
    else if (k) RegCloseKey(k);
    return rc;
  }
  static bool Exists(const char16_t* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
};

TEST_F(VolatileKeys, EveryLevelOneCallMakesGoesAtRestartWithAllBelowIt) {
  ASSERT_EQ(Create(u"Software\\Stable", REG_OPTION_NON_VOLATILE), ERROR_SUCCESS);
  ASSERT_EQ(Create(u"Software\\Stable\\A\\B\\C", REG_OPTION_VOLATILE), ERROR_SUCCESS);
  ASSERT_EQ(Create(u"Software\\Stable\\A\\B\\C\\D", REG_OPTION_VOLATILE), ERROR_SUCCESS);
  // Opening an existing stable key with the option leaves it stable.
  DWORD disposition = 0;
  ASSERT_EQ(Create(u"Software\\Stable", REG_OPTION_VOLATILE, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  HKEY c = nullptr;
  ASSERT_EQ(Create(u"Software\\Stable\\A\\B\\C", 0, nullptr, &c), ERROR_SUCCESS);
  const char16_t value[] = u"x";
  ASSERT_EQ(RegSetValueExW(c, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value), ERROR_SUCCESS);
  plat::SetThreadImpersonation(u"Administrator");
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Run Once", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(machine);
  plat::SetThreadImpersonation(std::nullopt);

  ASSERT_TRUE(plat::RestartMachine());
  EXPECT_TRUE(Exists(u"Software\\Stable"));
  EXPECT_FALSE(Exists(u"Software\\Stable\\A"));
  HKEY check = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Run Once", 0, KEY_READ, &check), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(c, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(c);
  // A key made again after the restart is a new, stable one when asked so.
  ASSERT_EQ(Create(u"Software\\Stable\\A", 0, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_TRUE(plat::RestartMachine());
  EXPECT_TRUE(Exists(u"Software\\Stable\\A"));
}

TEST_F(VolatileKeys, AStableKeyUnderAVolatileOneIsRefusedAndNothingIsMade) {
  // Made first, so that the volatile call below makes only its last level.
  ASSERT_EQ(Create(u"Software", 0), ERROR_SUCCESS);
  ASSERT_EQ(Create(u"Software\\Session", REG_OPTION_VOLATILE), ERROR_SUCCESS);
  EXPECT_EQ(Create(u"Software\\Session\\Kept", REG_OPTION_NON_VOLATILE), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_FALSE(Exists(u"Software\\Session\\Kept"));
  // Levels the call would make above the refused one are not left behind either.
  EXPECT_EQ(Create(u"Software\\Stable2\\Mid", 0), ERROR_SUCCESS);
  EXPECT_EQ(Create(u"Software\\Session\\X\\Y", 0), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_FALSE(Exists(u"Software\\Session\\X"));
  EXPECT_EQ(Create(u"Software\\Session\\Kept", REG_OPTION_VOLATILE), ERROR_SUCCESS);
  // An existing key below a volatile one opens with either option.
  EXPECT_EQ(Create(u"Software\\Session\\Kept", 0), ERROR_SUCCESS);
}

TEST_F(VolatileKeys, TheRunFolderStartsEmpty) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"BeforeRestart");
  ASSERT_NE(event, nullptr);
  CloseHandle(event);
  fs::create_directories(Host("run/lab/device 1"));
  std::ofstream(Host("run/lab/device 1/log")) << "x";
  std::ofstream(Host("run/messages")) << "Message\n";
  ASSERT_TRUE(plat::RestartMachine());
  ASSERT_TRUE(fs::is_directory(Host("run")));
  EXPECT_TRUE(fs::is_empty(Host("run")));
  // Named objects work as before on the fresh folder.
  event = CreateEventW(nullptr, TRUE, FALSE, u"AfterRestart");
  EXPECT_NE(event, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(event);
}

TEST_F(VolatileKeys, ADatabaseOfTheFirstVersionGetsTheMarkWithEveryKeyStable) {
  ASSERT_EQ(Create(u"Software\\Old", 0), ERROR_SUCCESS);
  plat::CloseRegistryDatabase();
  // The tree as the first version wrote it: no volatile column, user_version 1.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(plat::RegistryDatabasePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "BEGIN; CREATE TABLE k2 AS SELECT id, parent, name, fold, class, owner, written FROM keys;"
                         " DROP TABLE keys; CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER"
                         " NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL, class BLOB, owner BLOB, written INTEGER"
                         " NOT NULL, UNIQUE(parent, fold)); INSERT INTO keys SELECT * FROM k2; DROP TABLE k2;"
                         " PRAGMA user_version=1; COMMIT;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_TRUE(Exists(u"Software\\Old"));
  EXPECT_EQ(Create(u"Software\\Old\\New", REG_OPTION_VOLATILE), ERROR_SUCCESS);
  ASSERT_TRUE(plat::RestartMachine());
  EXPECT_TRUE(Exists(u"Software\\Old"));
  EXPECT_FALSE(Exists(u"Software\\Old\\New"));
}

}  // namespace
