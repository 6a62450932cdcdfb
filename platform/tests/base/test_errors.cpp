/*
 * Checks message formatting, the debug trace and the error codes of failing system calls. Message
 * tests read system texts and format strings with inserts, from an argument array or a va_list.
 * Trace tests use a record shared by the whole process, so it is cleared before use, and child
 * processes show its switch to standard error. The last part is a table of calls with bad input;
 * one parameterized test clears the last error, runs the call and compares the error left behind.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mfptest/root.h"
#include "plat/trace.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "win/memoryapi.h"
#include "win/security.h"
#include "win/sysinfo.h"
#include "win/userenv.h"
#include "win/winnls.h"

namespace {

// Inserts are ignored because no arguments are passed, so a text with %1 comes back with it in
// place. A failure is returned as text holding the error number, which then shows up in the failed
// comparison.
std::u16string System(DWORD code, DWORD extra = 0) {
  WCHAR buf[512] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | extra, nullptr, code, 0,
                                 buf, 512, nullptr);
  return n ? std::u16string(buf, n) : u"<failed " + plat::FromUtf8(std::to_string(GetLastError())) + u">";
}

TEST(Messages, SystemTextsEndWithALineBreak) {
  EXPECT_EQ(System(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(System(ERROR_ACCESS_DENIED), u"Access is denied.\r\n");
  EXPECT_EQ(System(ERROR_INSUFFICIENT_BUFFER), u"The data area passed to a system call is too small.\r\n");
  EXPECT_EQ(System(ERROR_BAD_EXE_FORMAT), u"%1 is not a valid Win32 application.\r\n");
  // Regular line breaks are dropped with the width mask.
  EXPECT_EQ(System(ERROR_SUCCESS, FORMAT_MESSAGE_MAX_WIDTH_MASK), u"The operation completed successfully. ");
  // This helper gives the text without the closing line break that FormatMessageW adds.
  EXPECT_EQ(plat::SystemMessageText(ERROR_INVALID_HANDLE), u"The handle is invalid.");
}

TEST(Messages, NumbersWithoutTextFail) {
  // Numbers that have no system text must fail with a specific error, not return an empty or
  // made-up message.
  for (DWORD code : {12002u, 0x12345u, 0xFFFFFFFFu}) {
    WCHAR buf[64];
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buf, 64, nullptr), 0u) << code;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND)) << code;
  }
}

TEST(Messages, AllocatedTextsAreFreedWithLocalFree) {
  LPWSTR text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer
  // that receives the text, hence the cast. The result of 44 is the 42 characters of the sentence
  // plus the line break, without the terminator.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                 ERROR_PATH_NOT_FOUND, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_EQ(n, 44u);
  EXPECT_EQ(std::u16string(text), u"The system cannot find the path specified.\r\n");
  // LocalFree returns null when it succeeds; the caller owns the allocated text and has to free
  // it.
  EXPECT_EQ(LocalFree(text), nullptr);
  LPSTR narrow = nullptr;
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0,
                           reinterpret_cast<LPSTR>(&narrow), 0, nullptr),
            0u);
  EXPECT_STREQ(narrow, "Access is denied.\r\n");
  EXPECT_EQ(LocalFree(narrow), nullptr);
}

// FormatMessageW takes a pointer to a va_list, which only a variadic function can make from plain
// arguments. The list has to stay open until the call has returned.
DWORD FromStringV(LPWSTR buf, DWORD size, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buf, size, &ap);
  va_end(ap);
  return n;
}

TEST(Messages, InsertsComeFromAnArrayOrAVaList) {
  WCHAR buf[128];
  // Inserts pick array elements by number, whatever their order in the text: %2 takes 42 and
  // prints 0042, %1 the string, %3 prints BEEF. Then %n gives a line break, %% a percent sign, and
  // %0 ends the message, so the last word never appears.
  const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"printer"), 42, 0xBEEF};
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           u"%2!04d! on %1, code %3!X!%n100%% done%0 never", 0, 0, buf, 128,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args))),
            0u);
  EXPECT_EQ(std::u16string(buf), u"0042 on printer, code BEEF\r\n100% done");
  // The text asks for the second argument first and again at the end, so the list cannot simply be
  // read in the order of the inserts. The hs format marks the first argument as a narrow string
  // among wide ones.
  ASSERT_GT(FromStringV(buf, 128, u"%2 and %1!hs! and %2", "one", u"two"), 0u);
  EXPECT_EQ(std::u16string(buf), u"two and one and two");
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"keep %1!d! and %2", 0, 0, buf,
                           128, nullptr),
            0u);
  EXPECT_EQ(std::u16string(buf), u"keep %1!d! and %2");
  SetLastError(0);
  // The text has an insert but neither arguments nor the flag to ignore inserts, so the call must
  // refuse it.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, buf, 128, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The text is eight characters long and needs nine with its terminator, so a buffer of eight is
  // one short.
  EXPECT_EQ(
      FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"too long", 0, 0, buf, 8, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(DebugTrace, KeepsTheTextsInOrder) {
  // Earlier tests in the same process may have left texts in the trace.
  plat::ClearDebugTrace();
  OutputDebugStringW(u"first\n");
  OutputDebugStringA("second");
  // A null text must add no entry, which the exact comparison below confirms.
  OutputDebugStringW(nullptr);
  EXPECT_EQ(plat::DebugTrace(), (std::vector<std::u16string>{u"first\n", u"second"}));
  plat::ClearDebugTrace();
  EXPECT_TRUE(plat::DebugTrace().empty());
}

// Run by the test below. The text must still be recorded in the trace while it also goes to
// standard error.
MFPTEST_CHILD(trace_to_stderr) {
  OutputDebugStringW(u"--- GET Start ---");
  return plat::DebugTrace().size() == 1 ? 0 : 1;
}

TEST(DebugTrace, CanBeSwitchedToStandardError) {
  const auto r = mfptest::RunChild("trace_to_stderr", {}, 30000, {"MFP_DEBUG_TRACE=stderr"});
  EXPECT_EQ(r.exit_code, 0);
  // The traced text has no line break of its own, so the one expected here is added on output.
  EXPECT_EQ(r.output, "--- GET Start ---\n");
  ::unsetenv(plat::kDebugTraceEnv);  // whatever the developer's shell says
  EXPECT_EQ(mfptest::RunChild("trace_to_stderr").output, "");
}

// Bad input across the calls of this layer: each fails with the platform's error.
struct BadInput {
  const char* name;
  // Plain function pointers, so the lambdas keep their buffers as locals and cannot capture. Any
  // size a call reports back is checked inside the lambda too.
  bool (*fails)();  // true when the call reported failure
  DWORD error;
};

class BadInputs : public mfptest::TestRoot, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, GetThePlatformsErrorCode) {
  SetLastError(0);
  EXPECT_TRUE(GetParam().fails()) << GetParam().name;
  EXPECT_EQ(GetLastError(), GetParam().error) << GetParam().name;
}

// A made-up value to pass where a handle is expected; the calls must answer with
// ERROR_INVALID_HANDLE instead of using it.
HANDLE Bogus() { return reinterpret_cast<HANDLE>(0x7777); }

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    ::testing::Values(
        BadInput{"computer name short buffer",
                 [] {
                   WCHAR b[4];
                   DWORD n = 4;
                   return !GetComputerNameW(b, &n) && n == 8;  // "MFPHOST" and its terminator
                 },
                 ERROR_BUFFER_OVERFLOW},
        BadInput{"computer name null size", [] { return !GetComputerNameW(nullptr, nullptr); },
                 ERROR_INVALID_PARAMETER},
        BadInput{"user name short buffer",
                 [] {
                   WCHAR b[2];
                   DWORD n = 2;
                   // On failure the size is changed from 2 to the 7 characters needed, terminator
                   // included.
                   return !GetUserNameW(b, &n) && n == 7;
                 },
                 ERROR_INSUFFICIENT_BUFFER},
        BadInput{"user name null buffer",
                 [] {
                   DWORD n = 100;
                   // A null buffer counts as too small even though the size claims room for 100,
                   // and the needed size is still reported.
                   return !GetUserNameW(nullptr, &n) && n == 7;
                 },
                 ERROR_INSUFFICIENT_BUFFER},
        BadInput{"network user short buffer",
                 [] {
                   WCHAR b[2];
                   DWORD n = 2;
                   // This call returns its error instead of setting the last error, so the result
                   // is copied there for the shared check.
                   const DWORD r = WNetGetUserW(nullptr, b, &n);
                   SetLastError(r);
                   return r != NO_ERROR && n == 7;
                 },
                 ERROR_MORE_DATA},
        BadInput{"version wrong size",
                 [] {
                   OSVERSIONINFOW v{};
                   // A size that does not match the structure must be refused, since it tells the
                   // call how much it may write.
                   v.dwOSVersionInfoSize = 12;
                   return !GetVersionExW(&v);
                 },
                 ERROR_INSUFFICIENT_BUFFER},
        BadInput{"bogus token",
                 [] {
                   DWORD n = 0;
                   return !GetTokenInformation(Bogus(), TokenUser, nullptr, 0, &n);
                 },
                 ERROR_INVALID_HANDLE},
        BadInput{"token of another process",
                 [] {
                   HANDLE t = nullptr;
                   return !OpenProcessToken(Bogus(), TOKEN_QUERY, &t);
                 },
                 ERROR_INVALID_HANDLE},
        BadInput{"profile of a bogus token",
                 [] {
                   WCHAR b[260];
                   DWORD n = 260;
                   // The next row passes the same bogus token with a null size and expects
                   // ERROR_INVALID_PARAMETER, so the size has to be checked before the token.
                   return !GetUserProfileDirectoryW(Bogus(), b, &n);
                 },
                 ERROR_INVALID_HANDLE},
        BadInput{"profile null size", [] { return !GetUserProfileDirectoryW(Bogus(), nullptr, nullptr); },
                 ERROR_INVALID_PARAMETER},
        BadInput{"sid text of garbage",
                 [] {
                   PSID s = nullptr;
                   // The last part is not a number, so the text is no valid SID and nothing is
                   // allocated that would need freeing.
                   return !ConvertStringSidToSidW(u"S-1-5-x", &s);
                 },
                 ERROR_INVALID_SID},
        BadInput{"global free of a stack address",
                 [] {
                   int x = 0;
                   // GlobalFree gives back the handle it was passed when it fails and null when it
                   // succeeds.
                   return GlobalFree(&x) == &x;
                 },
                 ERROR_INVALID_HANDLE},
        BadInput{"format message null buffer",
                 [] { return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, nullptr, 0, nullptr) == 0; },
                 ERROR_INVALID_PARAMETER},
        BadInput{"locale info short buffer",
                 [] {
                   WCHAR b[1];
                   // The size must be 1 and not 0, because 0 would ask for the needed length and
                   // succeed.
                   return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, b, 1) == 0;
                 },
                 ERROR_INSUFFICIENT_BUFFER},
        BadInput{"code-page info null", [] { return !GetCPInfo(CP_ACP, nullptr); }, ERROR_INVALID_PARAMETER}));

}  // namespace
