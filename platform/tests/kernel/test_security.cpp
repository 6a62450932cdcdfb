/*
 * Checks how tokens, account lookups and system information look to one user or another. A child
 * process run as SYSTEM prints its own profile and SID, impersonates tester and prints the work
 * folder it then finds; the parent compares that output exactly. The other token tests stay in the
 * test process, switch the thread's user with SetThreadImpersonation and read the result through
 * token handles. Impersonation belongs to the thread, so the tests that set it also undo it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mfptest/root.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "kernel/tokens.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "win/security.h"
#include "win/sysinfo.h"
#include "win/userenv.h"

namespace {

// Windows' fixed pseudo handles for the current process and thread; the signed LONG_PTR widens -1
// and -2 to full pointer width.
const HANDLE kProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// Turns a failure into text instead of stopping the test, so callers can compare it like a path:
// error 5 comes back as "<failed 5>".
std::u16string ProfileOf(HANDLE token) {
  WCHAR dir[260] = {};
  DWORD size = 260;
  if (!GetUserProfileDirectoryW(token, dir, &size))
    return u"<failed " + plat::FromUtf8(std::to_string(GetLastError())) + u">";
  return dir;
}

// Asks twice: the first call has no buffer and must fail, leaving the needed byte count in need.
// The SID points into buf, so buf has to outlive the conversion, and the text is copied before
// LocalFree releases it.
std::u16string SidText(HANDLE token) {
  DWORD need = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(need);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), need, &need));
  LPWSTR text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text));
  std::u16string s = text ? text : u"";
  LocalFree(text);
  return s;
}

// The driver's way to its user's work folder: the process's profile, and when that is the
// system account's, the impersonated user's through the thread token.
std::u16string WorkProfile() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(kProcess, TOKEN_QUERY, &token)) return u"<no process token>";
  std::u16string dir = ProfileOf(token);
  // Fewer than 3 characters cannot even hold a root such as C:\. The path is lowered because the
  // searched text is lower case. A failure text such as "<failed 5>" passes this test and is
  // returned as it is.
  if (dir.size() < 3 || plat::ToLower(dir).find(u"system32\\config\\systemprofile") != std::u16string::npos) {
    CloseHandle(token);
    if (!OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &token)) return u"<no thread token>";
    dir = ProfileOf(token);
  }
  CloseHandle(token);
  return dir;
}

// Exit code 10 means no process token, 11 a thread token still found after the revert. The two
// printed lines are what the parent test compares.
MFPTEST_CHILD(system_service) {
  HANDLE process = nullptr;
  if (!OpenProcessToken(kProcess, TOKEN_QUERY, &process)) return 10;
  std::printf("process=%s sid=%s\n", plat::ToUtf8(ProfileOf(process)).c_str(), plat::ToUtf8(SidText(process)).c_str());
  CloseHandle(process);
  plat::SetThreadImpersonation(u"tester");
  std::printf("work=%s\n", plat::ToUtf8(WorkProfile()).c_str());
  RevertToSelf();
  // Starts non-null so that the failed open must be seen to clear it; a value left alone would end
  // in exit code 11.
  HANDLE none = kProcess;
  if (OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &none) || GetLastError() != ERROR_NO_TOKEN || none) return 11;
  return 0;
}

class Tokens : public mfptest::TestRoot {};

TEST_F(Tokens, ASystemProcessImpersonatingTesterGetsTestersProfile) {
  // Tester's profile must be gone first, or the folder found at the end would not prove that the
  // child's lookup made it.
  std::filesystem::remove_all(Host("drive_c/Users/tester"));
  const auto r = mfptest::RunChild("system_service", {}, 30000, {"MFP_USER=SYSTEM"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output,
            "process=C:\\Windows\\system32\\config\\systemprofile sid=S-1-5-18\n"
            "work=C:\\Users\\tester\n");
  // Both profiles exist now: the thread token's user's was made on first use.
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/Users/tester/AppData/Roaming")));
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/Windows/System32/config/systemprofile")));
}

TEST_F(Tokens, ThreadTokensStandForTheImpersonatedUser) {
  HANDLE token = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, FALSE, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY | TOKEN_DUPLICATE, &process));
  plat::SetThreadImpersonation(u"anna");
  WCHAR name[32];
  DWORD n = 32;
  ASSERT_TRUE(GetUserNameW(name, &n));
  EXPECT_EQ(std::u16string(name), u"anna");
  EXPECT_EQ(n, 5u);
  ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(ProfileOf(token), u"C:\\Users\\anna");
  DWORD type = 0, len = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof type, &len));
  EXPECT_EQ(type, static_cast<DWORD>(TokenImpersonation));
  // The account behind the token's SID.
  std::vector<BYTE> buf(128);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), 128, &len));
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  WCHAR account[32], domain[32];
  // Too small on purpose. The failed call writes the sizes needed with terminators, 5 for anna and
  // 8 for MFPHOST, and the second call passes just those.
  DWORD an = 2, dn = 2;
  SID_NAME_USE use{};
  EXPECT_FALSE(LookupAccountSidW(nullptr, sid, account, &an, domain, &dn, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(an, 5u);
  EXPECT_EQ(dn, 8u);
  ASSERT_TRUE(LookupAccountSidW(nullptr, sid, account, &an, domain, &dn, &use));
  EXPECT_EQ(std::u16string(account), u"anna");
  EXPECT_EQ(std::u16string(domain), u"MFPHOST");
  EXPECT_EQ(use, SidTypeUser);
  // Back to self: the process token still stands for tester; the thread token keeps anna.
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(ProfileOf(process), u"C:\\Users\\tester");
  EXPECT_EQ(ProfileOf(token), u"C:\\Users\\anna");
  ASSERT_TRUE(ImpersonateLoggedOnUser(token));
  EXPECT_EQ(plat::EffectiveUser(), u"anna");
  RevertToSelf();
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_TRUE(CloseHandle(process));
  SetLastError(0);
  EXPECT_EQ(ProfileOf(token), u"<failed 6>");  // a closed token
}

TEST_F(Tokens, AccessRightsAndBufferSizesAreChecked) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_DUPLICATE, &token));
  DWORD len = 0;
  BYTE buf[128];
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, buf, sizeof buf, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ProfileOf(token), u"<failed 5>");
  CloseHandle(token);
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &token));
  DWORD size = 3;
  WCHAR dir[3];
  EXPECT_FALSE(GetUserProfileDirectoryW(token, dir, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 16u);  // "C:\Users\tester" and its terminator
  size = 0;
  EXPECT_FALSE(GetUserProfileDirectoryW(token, nullptr, &size));
  EXPECT_EQ(size, 16u);
  CloseHandle(token);
}

// The token itself opens; the refusal comes when its user name would have to become a folder under
// Users. 123 is ERROR_INVALID_NAME.
TEST_F(Tokens, AUserNameThatWouldLeaveTheUsersFolderIsRefused) {
  plat::SetThreadImpersonation(u"..\\..\\Windows");
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &token));
  // Ended before the lookup, so the bad name can come only from the token.
  plat::SetThreadImpersonation(std::nullopt);
  EXPECT_EQ(ProfileOf(token), u"<failed 123>");
  CloseHandle(token);
}

TEST_F(Tokens, SidTextsRoundTrip) {
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-21-1-2-3-1001", &sid));
  // 8 fixed bytes and 4 for each of the five sub-authorities 21, 1, 2, 3 and 1001: 8 + 20 = 28.
  EXPECT_EQ(GetLengthSid(sid), 28u);
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(sid, &text));
  EXPECT_EQ(std::u16string(text), u"S-1-5-21-1-2-3-1001");
  LookupAccountSidW(nullptr, sid, nullptr, nullptr, nullptr, nullptr, nullptr);
  DWORD an = 0, dn = 0;
  // The unknown SID is what gets reported, although the zero sizes would be too small for a name
  // as well.
  EXPECT_FALSE(LookupAccountSidW(nullptr, sid, nullptr, &an, nullptr, &dn, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
  LocalFree(text);
  LocalFree(sid);
  EXPECT_EQ(plat::SidOfUser(u"Tester"), plat::SidOfUser(u"tester"));
  EXPECT_NE(plat::SidOfUser(u"tester"), plat::SidOfUser(u"anna"));
}

class SystemInfo : public mfptest::TestRoot {};

TEST_F(SystemInfo, NamesAndVersionFollowTheMachine) {
  plat::SetMachineSetting("ComputerName", u"WORKSTATION-0123456789");
  WCHAR name[32];
  DWORD n = 32;
  ASSERT_TRUE(GetComputerNameW(name, &n));
  // Cut to 15 characters, the NetBIOS limit. Unlike the count from GetUserNameW, this one leaves
  // the terminator out.
  EXPECT_EQ(std::u16string(name), u"WORKSTATION-012");
  EXPECT_EQ(n, 15u);
  WCHAR user[8];
  DWORD un = 8;
  EXPECT_EQ(WNetGetUserW(nullptr, user, &un), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(std::u16string(user), u"tester");
  EXPECT_EQ(WNetGetUserW(u"\\\\server\\share", user, &un), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  EXPECT_EQ(LOBYTE(GetVersion()), 10);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  plat::SetMachineSetting("OSVersion", u"5.1.2600");
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 2600u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // Build 2600 is 0x0A28 in the high word; the low word holds minor 1 above major 5, 0x0105.
  EXPECT_EQ(GetVersion(), 0x0A280105u);
}

}  // namespace
