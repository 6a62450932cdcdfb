/*
 * Checks the process environment that the platform layer keeps apart from the host's own: how it
 * is filled from the machine settings and the user, and how variables are read, set, removed,
 * expanded and listed. The fixture writes settings and then resets the environment, which fills it
 * again from them; tests that change a setting repeat that order. A child process running as
 * another user covers the system profile.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "mfptest/root.h"
#include "base/environment.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/processenv.h"
#include "win/processthreadsapi.h"
#include "win/security.h"
#include "win/sysinfo.h"
#include "win/userenv.h"

namespace {

// A return of 0 means either a missing variable or an empty one. The last error tells them apart,
// so it is cleared before the call: a missing name gives nullopt, an empty value an empty string.
std::optional<std::u16string> Get(const char16_t* name) {
  WCHAR buf[512];
  SetLastError(0);
  const DWORD n = GetEnvironmentVariableW(name, buf, 512);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::u16string(buf, n);
}

class Environment : public mfptest::TestRoot {
 protected:
  // The settings come before the reset because the reset is what seeds the variables from them.
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    plat::SetMachineSetting("ComputerName", u"PC-ONE");
    plat::SetMachineSetting("UserDomain", u"CORP");
    plat::ResetEnvironment();
  }
};

TEST_F(Environment, IsSeededFromTheMachineAndTheUser) {
  struct Case {
    const char16_t* name;
    const char16_t* value;
  };
  // Some names are spelled in unusual case, such as username and WinDir, so the table also checks
  // that lookup ignores case.
  for (const Case& c :
       {Case{u"COMPUTERNAME", u"PC-ONE"}, Case{u"username", u"tester"}, Case{u"USERDOMAIN", u"CORP"},
        Case{u"USERPROFILE", u"C:\\Users\\tester"}, Case{u"APPDATA", u"C:\\Users\\tester\\AppData\\Roaming"},
        Case{u"LOCALAPPDATA", u"C:\\Users\\tester\\AppData\\Local"},
        Case{u"TEMP", u"C:\\Users\\tester\\AppData\\Local\\Temp"},
        Case{u"TMP", u"C:\\Users\\tester\\AppData\\Local\\Temp"}, Case{u"SYSTEMROOT", u"C:\\Windows"},
        Case{u"WinDir", u"C:\\Windows"}, Case{u"Path", u"C:\\Windows\\System32;C:\\Windows"}}) {
    EXPECT_EQ(Get(c.name), std::u16string(c.value)) << plat::ToUtf8(c.name);
  }
  // The DNS domain is there only when the machine has one.
  EXPECT_EQ(Get(u"USERDNSDOMAIN"), std::nullopt);
  // The reset is repeated after the new setting so that the variable is seeded from it.
  plat::SetMachineSetting("UserDnsDomain", u"corp.example");
  plat::ResetEnvironment();
  EXPECT_EQ(Get(u"USERDNSDOMAIN"), u"corp.example");
}

TEST_F(Environment, BuffersFollowThePlatformsCounting) {
  // The k is a marker: it must survive the calls that find the buffer too small.
  WCHAR buf[8] = {u'k', 0};
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", nullptr, 0), 11u);
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", buf, 8), 11u);  // too small: size with the NUL
  EXPECT_EQ(buf[0], u'k');
  // Seven characters and the terminator fill the buffer of eight exactly. On success the count
  // leaves the terminator out, so 7 is returned, whereas the ten characters of the Windows
  // directory asked for 11 above.
  ASSERT_TRUE(SetEnvironmentVariableW(u"Short", u"1234567"));
  EXPECT_EQ(GetEnvironmentVariableW(u"SHORT", buf, 8), 7u);
  EXPECT_EQ(std::u16string(buf), u"1234567");
  EXPECT_EQ(GetEnvironmentVariableW(u"NoSuchVar", buf, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  ASSERT_TRUE(SetEnvironmentVariableW(u"Empty", u""));
  // The lookup before this one left ERROR_ENVVAR_NOT_FOUND behind, so an error of 0 here shows
  // that reading an empty value clears it.
  EXPECT_EQ(GetEnvironmentVariableW(u"Empty", buf, 8), 0u);
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(Environment, SetReplacesRemovesAndRefusesBadNames) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"MyVar", u"one"));
  ASSERT_TRUE(SetEnvironmentVariableW(u"MYVAR", u"two"));
  EXPECT_EQ(Get(u"myvar"), u"two");
  int seen = 0;
  // Counts the entries whose name matches in any case. One means the second set replaced the first
  // instead of adding a differently spelled twin.
  for (const auto& [name, value] : plat::EnvironmentSnapshot()) seen += plat::EqualsNoCase(name, u"myvar");
  EXPECT_EQ(seen, 1);
  // A null value removes the variable; an empty string would keep it with an empty value.
  ASSERT_TRUE(SetEnvironmentVariableW(u"myvar", nullptr));
  EXPECT_EQ(Get(u"MyVar"), std::nullopt);
  // The equals sign separates name from value in the environment block, so a name cannot contain
  // one, nor be empty.
  for (const char16_t* bad : {u"", u"A=B"}) {
    EXPECT_FALSE(SetEnvironmentVariableW(bad, u"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(SetEnvironmentVariableW(nullptr, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The host process's own environment is not touched.
  EXPECT_EQ(std::getenv("MyVar"), nullptr);
}

TEST_F(Environment, ExpandKeepsUndefinedNamesAndCountsTheNul) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // An unknown name is kept with both its percent signs, so in the row with NOPE the next sign
  // opens windir and that part still expands. A lone or doubled sign stays as it is.
  for (const Case& c : {Case{u"%SystemRoot%\\System32", u"C:\\Windows\\System32"},
                        Case{u"%USERPROFILE%\\%computername%", u"C:\\Users\\tester\\PC-ONE"},
                        Case{u"%UNDEFINED%\\x", u"%UNDEFINED%\\x"}, Case{u"100% sure", u"100% sure"},
                        Case{u"%%", u"%%"}, Case{u"%NOPE%%windir%", u"%NOPE%C:\\Windows"}, Case{u"", u""}}) {
    WCHAR buf[128];
    const DWORD n = ExpandEnvironmentStringsW(c.in, buf, 128);
    EXPECT_EQ(std::u16string(buf), c.out) << plat::ToUtf8(c.in);
    // The count includes the terminator: the two-character row returns 3 and the empty one 1.
    EXPECT_EQ(n, plat::U16Len(c.out) + 1) << plat::ToUtf8(c.in);
  }
  // The expansion needs 11 and has 4, so the call reports the size and leaves the marker alone.
  WCHAR small[4] = {u'k', 0};
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", small, 4), 11u);
  EXPECT_EQ(small[0], u'k');
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", nullptr, 0), 11u);
  EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, small, 4), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Environment, ComputerNameIsTheOneTheSystemReports) {
  // The setting has 22 characters, more than the 15 that MAX_COMPUTERNAME_LENGTH allows, so the
  // variable must show the same shortened name as GetComputerNameW, WORKSTATION-012.
  plat::SetMachineSetting("ComputerName", u"WORKSTATION-0123456789");
  plat::ResetEnvironment();
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &n));
  EXPECT_EQ(Get(u"COMPUTERNAME"), std::u16string(name, n));
  WCHAR buf[64];
  ExpandEnvironmentStringsW(u"\\\\%COMPUTERNAME%\\share", buf, 64);
  EXPECT_EQ(std::u16string(buf), u"\\\\WORKSTATION-012\\share");
}

TEST_F(Environment, BlockListsEveryVariable) {
  LPWSTR block = GetEnvironmentStringsW();
  ASSERT_NE(block, nullptr);
  bool found = false;
  // The block is a run of terminated strings closed by an empty one. Each step skips a string and
  // its terminator, and the loop stops at the empty string.
  for (LPWSTR p = block; *p; p += plat::U16Len(p) + 1) found |= std::u16string(p) == u"windir=C:\\Windows";
  EXPECT_TRUE(found);
  EXPECT_TRUE(FreeEnvironmentStringsW(block));
}

// Runs in a child process, and the exit code names the check that failed: 1 the profile variable,
// 4 the token, 5 a profile call that fails or disagrees, 2 the TEMP directory, 3 the user name. 0
// means all held.
MFPTEST_CHILD(system_environment) {
  WCHAR buf[128];
  GetEnvironmentVariableW(u"USERPROFILE", buf, 128);
  if (std::u16string(buf) != u"C:\\Windows\\system32\\config\\systemprofile") return 1;
  // The profile call spells the system profile the same way.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 4;
  WCHAR dir[128] = {};
  DWORD size = 128;
  const BOOL ok = GetUserProfileDirectoryW(token, dir, &size);
  // Closed before the result is judged, so the early returns below do not leave the token open.
  CloseHandle(token);
  if (!ok || std::u16string(dir) != std::u16string(buf)) return 5;
  GetEnvironmentVariableW(u"TEMP", buf, 128);
  if (std::u16string(buf) != u"C:\\Windows\\TEMP") return 2;
  GetEnvironmentVariableW(u"USERNAME", buf, 128);
  return std::u16string(buf) == u"SYSTEM" ? 0 : 3;
}

TEST_F(Environment, SystemProcessHasTheSystemProfile) {
  // The user is chosen through the child's environment, so this test's own process stays the
  // ordinary user.
  EXPECT_EQ(mfptest::RunChild("system_environment", {}, 30000, {"MFP_USER=SYSTEM"}).exit_code, 0);
}

}  // namespace
