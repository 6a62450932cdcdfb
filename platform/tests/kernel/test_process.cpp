/*
 * Tests process creation from the command line text to the exit code. The fixture copies the
 * echoargs program into the root under Windows names, starts it through CreateProcessW or WinExec,
 * and reads back the NUL-separated report it leaves in a file. Environment variables steer the
 * child, so they must be set before the start. Other tests check the splitting and quoting rules
 * directly, the program search, the error codes, and where GetCommandLineW gets its text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mfptest/root.h"
#include "kernel/programs.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"

namespace fs = std::filesystem;

namespace {

// What the test program "echoargs" reported.
struct Echo {
  // The last three keep the prefixes they were written with, so comparisons need the whole text,
  // such as "show=5".
  std::string line, show, cwd, dir;
  std::vector<std::string> argv;
};

class Process : public mfptest::TestRoot {
 protected:
  // Children inherit this environment. A test may leave an exit code or the sleep switch set, so
  // both are cleared before the next one.
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    out_ = (root() / "echo.out").string();
    ::setenv("ECHOARGS_OUT", out_.c_str(), 1);
    ::unsetenv("ECHOARGS_EXIT");
    ::unsetenv("ECHOARGS_SLEEP");
  }
  void TearDown() override {
    ::unsetenv("ECHOARGS_OUT");
    mfptest::TestRoot::TearDown();
  }
  // Copies the test program into the root under a Windows name.
  void Install(const std::string& rel) {
    fs::create_directories(Host(rel).parent_path());
    fs::copy_file(mfptest::BuildDir() / "bin" / "echoargs", Host(rel), fs::copy_options::overwrite_existing);
  }
  // Runs a command line to its end; its exit code, or -1 when it could not start.
  long long Run(std::u16string line, DWORD* error = nullptr, const STARTUPINFOW* startup = nullptr,
                const char16_t* dir = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Replaces the whole record, so a caller that passes its own must have filled in cb as well.
    if (startup) si = *startup;
    PROCESS_INFORMATION pi{};
    // Removes the report of an earlier run, so that Read cannot mistake it for this one's.
    fs::remove(out_);
    // CreateProcessW takes a writable command line, which is why the text arrives by value and is
    // passed as data().
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, dir, &si, &pi)) {
      if (error) *error = GetLastError();
      return -1;
    }
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    // No waiting time: once the process has ended, its main thread's handle must already be
    // signalled.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    // A value no test expects, so a call that succeeds without writing the code shows up.
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The wider return type keeps -1 for "did not start" distinct from an exit code of 0xFFFFFFFF.
    return code;
  }
  Echo Read() const {
    std::ifstream in(out_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each entry ends with a NUL, so an empty argument still yields an entry of its own.
    while (start < all.size()) {
      const std::size_t end = all.find('\0', start);
      parts.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    Echo e;
    // A missing or short report gives an empty Echo. Callers that index argv must check it first.
    if (parts.size() < 4) return e;
    e.line = parts[0];
    e.show = parts[1];
    e.cwd = parts[2];
    e.dir = parts[3];
    e.argv.assign(parts.begin() + 4, parts.end());
    return e;
  }
  std::string out_;
};

TEST(CommandLine, SplitsByThePlatformsRules) {
  // The escapes are doubled by C++. The line p a\\\"b has three backslashes before the quote, so n
  // is 1: one backslash stays and the quote is literal, giving a\"b. In the last case the unquoted
  // space splits the path, while commas separate nothing.
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" \"one two\" three", {u"C:\\Program Files\\x.exe", u"one two", u"three"}},
      {u"  prog\t a  ", {u"", u"prog", u"a"}},       // leading white space: an empty program name
      {u"\"C:\\dir\\\"a", {u"C:\\dir\\", u"a"}},     // the program name has no escapes
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},          // 2n+1 backslashes and a quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},      // 2n backslashes, then the closing quote
      {u"p a\\\\b c\\", {u"p", u"a\\\\b", u"c\\"}},  // backslashes elsewhere are literal
      {u"p \"a\"\"b\" c", {u"p", u"a\"b", u"c"}},    // a doubled quote inside quotes
      {u"p a\"b c\"d", {u"p", u"ab cd"}},            // quotes join within one argument
      {u"p \"\"", {u"p", u""}},                      // an empty quoted argument
      {u"rundll32.exe C:\\x\\dev config.dll,YrmMonitorJobA printer one,4B00-1A2B,7",
       {u"rundll32.exe", u"C:\\x\\dev", u"config.dll,YrmMonitorJobA", u"printer", u"one,4B00-1A2B,7"}},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.args) << plat::ToUtf8(c.line);
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged) {
  for (std::u16string arg : {u"plain", u"", u"two words", u"tab\there", u"q\"uote", u"end\\", u"sp ace\\",
                             u"\\\\server\\share\\", u"a\\\"b", u"\"\""}) {
    const std::u16string line = u"p " + plat::QuoteArgument(arg) + u" next";
    const auto args = plat::SplitCommandLine(line);
    // An empty argument must still count, so the number stays at three.
    ASSERT_EQ(args.size(), 3u) << plat::ToUtf8(line);
    EXPECT_EQ(args[1], arg) << plat::ToUtf8(line);
    EXPECT_EQ(args[2], u"next");
  }
}

TEST_F(Process, ChildSeesItsExactCommandLineAndArguments) {
  Install("drive_c/Windows/System32/echoargs.exe");
  ::setenv("ECHOARGS_EXIT", "7", 1);
  // Mixes quotes, escapes and a non-ASCII letter. The child must see this line unchanged in
  // GetCommandLineW, while its argv holds the split and unescaped form.
  const std::u16string line = u"echoargs.exe unquoted \"printer one,42\" a\\\\\\\"b \"C:\\Program Files\\\\\" ü";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // wShowWindow counts only with this flag; without it the child reports 999.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 5;
  EXPECT_EQ(Run(line, nullptr, &si), 7);
  const Echo e = Read();
  EXPECT_EQ(e.line, plat::ToUtf8(line));
  // The fourth argument's three backslashes and quote shrink to one of each, and the doubled
  // backslash before the last closing quote becomes a single one.
  const std::vector<std::string> argv = {"echoargs.exe",        "unquoted", "printer one,42", "a\\\"b",
                                         "C:\\Program Files\\", "ü"};
  EXPECT_EQ(e.argv, argv);
  EXPECT_EQ(e.show, "show=5");
}

TEST_F(Process, ProgramIsFoundByThePlatformsSearch) {
  Install("drive_c/Windows/System32/sysprog.exe");
  Install("drive_c/Windows/winprog.exe");
  Install("drive_c/Users/tester/here.exe");
  Install("drive_c/Program Files/Tool/echo args.exe");
  Install("drive_c/Tools/onpath.exe");
  DWORD error = 0;
  // Both "here" and the relative path depend on this folder: two steps up from C:\Users\tester is
  // C:\, so ..\..\Windows means C:\Windows.
  ASSERT_TRUE(plat::SetCurrentDirectoryPath(u"C:\\Users\\tester", &error)) << error;
  // Copied into a string, because the pointer from getenv may not survive the setenv that follows.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (saved_path + ";C:\\Tools").c_str(), 1);
  // argv0 is the first word as typed, not the file that was found. For the unquoted path the
  // search goes on to the full name, yet splitting the same line still stops at the first space
  // and gives "C:\Program".
  struct Case {
    std::u16string line;
    std::string argv0;
  } cases[] = {
      {u"sysprog.exe x", "sysprog.exe"},  // the system directory
      {u"SYSPROG x", "SYSPROG"},          // ".exe" added, found without regard to case
      {u"winprog x", "winprog"},          // the Windows directory
      {u"here x", "here"},                // the current directory
      {u"onpath x", "onpath"},            // a Windows folder of PATH
      {u"C:\\Windows\\System32\\sysprog.exe x", "C:\\Windows\\System32\\sysprog.exe"},
      {u"\"C:\\Program Files\\Tool\\echo args.exe\" x", "C:\\Program Files\\Tool\\echo args.exe"},
      {u"C:\\Program Files\\Tool\\echo args.exe x", "C:\\Program"},  // unquoted: tried at each space
      {u"..\\..\\Windows\\winprog.exe x", "..\\..\\Windows\\winprog.exe"},
  };
  for (const auto& c : cases) {
    DWORD err = 0;
    EXPECT_EQ(Run(c.line, &err), 0) << plat::ToUtf8(c.line) << " error " << err;
    const Echo e = Read();
    ASSERT_FALSE(e.argv.empty()) << plat::ToUtf8(c.line);
    EXPECT_EQ(e.argv[0], c.argv0);
    EXPECT_EQ(e.line, plat::ToUtf8(c.line));
  }
  ::setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(Process, ChildStartsInTheGivenCurrentDirectory) {
  Install("drive_c/Windows/System32/echoargs.exe");
  fs::create_directories(Host("drive_c/Work Dir"));
  // The folder is given in lower case, but the child must be told the spelling it has on disk.
  EXPECT_EQ(Run(u"echoargs", nullptr, nullptr, u"c:\\work dir"), 0);
  Echo e = Read();
  EXPECT_EQ(e.cwd, "cwd=" + Host("drive_c/Work Dir").string());
  EXPECT_EQ(e.dir, "dir=C:\\Work Dir");
  EXPECT_EQ(e.show, "show=999");  // no show state asked for
  // By default, the caller's.
  EXPECT_EQ(Run(u"echoargs"), 0);
  e = Read();
  EXPECT_EQ(e.dir, "dir=" + plat::ToUtf8(plat::CurrentDirectory()));
}

TEST_F(Process, BadStartsGetThePlatformsErrors) {
  fs::create_directories(Host("drive_c/Windows/System32/folder.exe"));
  std::ofstream(Host("drive_c/Windows/System32/text.exe")) << "not a program";
  std::ofstream(Host("drive_c/Windows/System32/script.exe")) << "#!/bin/sh\ntouch /tmp/shell-ran\n";
  // With execute permission granted, the refusal has to come from the file's content and not from
  // the host's access bits.
  fs::permissions(Host("drive_c/Windows/System32/script.exe"), fs::perms::owner_all);
  struct Case {
    std::u16string line;
    DWORD error;
  } cases[] = {
      {u"nosuchprogram.exe arg", ERROR_FILE_NOT_FOUND},
      {u"C:\\Windows\\System32\\nosuch.exe", ERROR_FILE_NOT_FOUND},
      {u"C:\\NoFolder\\prog.exe", ERROR_PATH_NOT_FOUND},
      {u"\"\" arg", ERROR_FILE_NOT_FOUND},
      {u"text.exe", ERROR_BAD_EXE_FORMAT},
      {u"script.exe", ERROR_BAD_EXE_FORMAT},  // never through an interpreter or a shell
      {u"C:\\Windows\\System32\\folder.exe", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(Run(c.line, &error), -1) << plat::ToUtf8(c.line);
    EXPECT_EQ(error, c.error) << plat::ToUtf8(c.line);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The table below stores pointers into this string, so it has to outlive the loop.
  std::u16string line = u"echoargs.exe";
  const struct {
    const char* what;
    LPSTARTUPINFOW startup;
    LPPROCESS_INFORMATION info;
    LPWSTR line;
  } calls[] = {
      {"no start-up record", nullptr, &pi, line.data()},
      {"no information record", &si, nullptr, line.data()},
      {"no program", &si, &pi, nullptr},
  };
  for (const auto& c : calls) {
    // Cleared because the preceding call fails with the very code expected here, and a stale value
    // would pass the check.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(nullptr, c.line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, c.startup, c.info))
        << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
  SetLastError(0);
  // No echoargs.exe is installed in this test, so the unsupported flag must be rejected before the
  // program search could report a missing file.
  EXPECT_FALSE(
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  DWORD code = 0;
  // One null handle and one number that was not obtained from any call here.
  for (HANDLE h : {static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x5555)}) {
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(TerminateProcess(h, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(Process, RunningChildIsActiveUntilTerminated) {
  Install("drive_c/Windows/System32/echoargs.exe");
  ::setenv("ECHOARGS_SLEEP", "1", 1);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::u16string line = u"echoargs.exe";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ::unsetenv("ECHOARGS_SLEEP");
  // The child renames its finished report into place before it sleeps, so once the file exists the
  // child has started and stays alive until ended.
  ASSERT_TRUE(mfptest::WaitForFile(out_));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // Success together with this code is how a running process is told from an ended one.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  // Larger than the 8 bits of a POSIX exit status, which would keep only 0xEF. The full value must
  // come back through both the process and the thread handle.
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 0xBEEF));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0xBEEFu);
  EXPECT_TRUE(GetExitCodeThread(pi.hThread, &code));
  EXPECT_EQ(code, 0xBEEFu);
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // it has ended
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(Process, WinExecStartsWithoutWaiting) {
  Install("drive_c/Windows/System32/echoargs.exe");
  // Results above 31 mean success. Lower ones are error codes, as with the missing program below,
  // which returns 2.
  EXPECT_GT(WinExec("echoargs.exe \"a b\"", 0), 31u);
  // WinExec returns no handle to wait on, so the report's appearance is the only signal.
  ASSERT_TRUE(mfptest::WaitForFile(out_));
  const Echo e = Read();
  EXPECT_EQ(e.argv, (std::vector<std::string>{"echoargs.exe", "a b"}));
  EXPECT_EQ(e.show, "show=0");
  EXPECT_EQ(WinExec("missing.exe", 5), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Process, LayerProgramsAreFoundBesideTheLayer) {
  // The lookup ignores case and drops the extension: RunDll32.EXE leads to the host file rundll32.
  auto path = plat::LayerProgramPath(u"RunDll32.EXE");
  ASSERT_TRUE(path);
  // Both sides are normalised, so links or dot segments in the build path do not matter.
  EXPECT_EQ(fs::weakly_canonical(*path), fs::weakly_canonical(mfptest::BuildDir() / "bin" / "rundll32"));
  EXPECT_FALSE(plat::LayerProgramPath(u"notepad.exe"));
  // With no such file in the root, a bare name and the system directory's path both lead there.
  for (const char16_t* line : {u"rundll32.exe C:\\x.dll,Entry text", u"C:\\Windows\\System32\\rundll32.exe x,y"}) {
    DWORD error = 0;
    // Without an application name the program is taken from the line, up to the first space here.
    auto found = plat::ResolveProgram(nullptr, line, &error);
    ASSERT_TRUE(found) << error;
    EXPECT_EQ(found->host, *path);
  }
  // A program of that name in the root comes first.
  Install("drive_c/Windows/System32/rundll32.exe");
  DWORD error = 0;
  auto found = plat::ResolveProgram(nullptr, u"rundll32.exe x,y", &error);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->host, Host("drive_c/Windows/System32/rundll32.exe"));
}

// Reports whether GetCommandLineW is the text a starter handed over.
MFPTEST_CHILD(report_handed_line) {
  // The variable must already be gone when the child's body runs. Each failure has its own exit
  // code: 3 for a variable still set, 1 for a wrong wide line, 2 for a differing ANSI line.
  if (std::getenv(plat::kCommandLineEnv)) return 3;  // must not pass on to its own children
  const std::string line = plat::ToUtf8(plat::U16View(GetCommandLineW()));
  if (line != "rundll32.exe a,b \"c d\"") return 1;
  // The line is pure ASCII, so its ANSI and UTF-8 bytes are the same and can be compared directly.
  return std::string(GetCommandLineA()) == line ? 0 : 2;
}

// Reports whether GetCommandLineW is this child's arguments, quoted by the platform's rules.
MFPTEST_CHILD(report_joined_line) {
  const std::string line = plat::ToUtf8(plat::U16View(GetCommandLineW()));
  std::fprintf(stderr, "[%s]\n", line.c_str());
  // Quotes appear only where needed: c stays bare, "a b" has a space, and q"uote is wrapped with
  // its inner quote escaped.
  return line == "/proc/self/exe --mfptest-child=report_joined_line \"a b\" c \"q\\\"uote\"" ? 0 : 1;
}

TEST_F(Process, CommandLineComesFromTheStarterOrTheArguments) {
  // The first child gets its line through the variable, the second gets arguments only and has to
  // build the line from them.
  auto r = mfptest::RunChild("report_handed_line", {}, 30000,
                             {std::string(plat::kCommandLineEnv) + "=rundll32.exe a,b \"c d\""});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  r = mfptest::RunChild("report_joined_line", {"a b", "c", "q\"uote"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
