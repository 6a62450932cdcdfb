// The viewer's stored settings: defaults written once, the flag and the time-out's two values.
#include <gtest/gtest.h>
#include <mfptest/root.h>

#include <optional>

#include "settings.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

// A missing key, a missing value and a value of another type all give nullopt. Tests can therefore
// tell an absent value from a stored 0.
std::optional<DWORD> Stored(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, abviewer::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, type = 0, size = sizeof value;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

// Creates the key if it is missing, so the first call in a test also ends the state without a key.
void Store(const char* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, abviewer::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

class Settings : public mfptest::TestRoot {};

TEST_F(Settings, EnsureWritesTheDefaultOnceAndRemembersOnlyWhenAsked) {
  // A start value that is neither the default nor the stored one, so an untouched variable can be
  // recognised.
  std::int32_t last = -5;
  abviewer::EnsureDwordSetting("FTPContact", 400, 0, &last);
  EXPECT_EQ(-5, last);
  EXPECT_EQ(400u, Stored("FTPContact"));
  Store("FTPContact", 37);
  // With 1 as the third argument the value is passed back. The existing 37 wins over the default
  // 400 and stays stored.
  abviewer::EnsureDwordSetting("FTPContact", 400, 1, &last);
  EXPECT_EQ(37, last);
  EXPECT_EQ(37u, Stored("FTPContact"));
}

// Only exactly 1 gives 1000. The cases 2 and -1 show that other non-zero values count as 0 does.
TEST_F(Settings, TimeOutIsLongOnlyForSlowOne) {
  const struct {
    std::int32_t slow;
    DWORD stored;
  } cases[] = {{1, 1000}, {0, 300}, {2, 300}, {-1, 300}};
  for (const auto& c : cases) {
    abviewer::WriteTimeOut(c.slow);
    EXPECT_EQ(c.stored, Stored("TimeOut")) << c.slow;
    EXPECT_EQ(static_cast<std::int32_t>(c.stored), abviewer::ReadTimeOut()) << c.slow;
  }
}

TEST_F(Settings, ReadTimeOutCreatesTheMissingValue) {
  EXPECT_EQ(300, abviewer::ReadTimeOut());
  EXPECT_EQ(300u, Stored("TimeOut"));
}

TEST_F(Settings, SmallBookFlagIsOneOnlyForAStoredOne) {
  // Must come before the loop, because Store creates the key.
  EXPECT_EQ(0, abviewer::LoadKelvaDornFlag(0)) << "no key";
  EXPECT_FALSE(Stored("KelvaDorn")) << "nothing created without the key";
  const struct {
    DWORD stored;
    std::int32_t reset;
    std::int32_t flag;
    DWORD after;
  } cases[] = {{1, 0, 1, 1}, {2, 0, 0, 2}, {0, 0, 0, 0}, {1, 1, 0, 0}};
  // A stored 2 reads as 0 but is left alone, while a reset turns a stored 1 into 0 and returns 0.
  for (const auto& c : cases) {
    Store("KelvaDorn", c.stored);
    EXPECT_EQ(c.flag, abviewer::LoadKelvaDornFlag(c.reset)) << c.stored << "/" << c.reset;
    EXPECT_EQ(c.after, Stored("KelvaDorn"));
  }
}

TEST_F(Settings, LogIsOffOnlyForAnExistingValueOtherThanOne) {
  EXPECT_TRUE(abviewer::SnmpLogEnabled());
  // Stores an unrelated value just to create the key without EnableLog.
  Store("TimeOut", 300);
  EXPECT_TRUE(abviewer::SnmpLogEnabled()) << "key without the value";
  Store("EnableLog", 0);
  EXPECT_FALSE(abviewer::SnmpLogEnabled());
  Store("EnableLog", 1);
  EXPECT_TRUE(abviewer::SnmpLogEnabled());
  Store("EnableLog", 2);
  EXPECT_FALSE(abviewer::SnmpLogEnabled());
}

}  // namespace
