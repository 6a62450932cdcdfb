#include <gtest/gtest.h>

#include <fstream>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "spawn.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace {

struct RunCase {
  const char* label;
  std::vector<std::string> argv;  // after the program's own name
  const char* command_line;       // MFP_COMMAND_LINE, or null for none
  std::vector<std::string> env;
  int exit_code;
  const char* logged;  // what the entry wrote, or null for nothing
};

class Rundll32 : public mfptest::TestRoot, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Rundll32, RunsTheEntryWithTheTextUnchanged) {
  mfptest::InstallLibrary("rdtest", u"C:\\Windows\\System32");
  mfptest::InstallLibrary("rdtest", u"C:\\Program Files\\x, y", u"lib.dll");
  const auto& c = GetParam();
  std::vector<std::string> argv = {"rundll32"};
  argv.insert(argv.end(), c.argv.begin(), c.argv.end());
  std::vector<std::string> env = c.env;
  if (c.command_line) env.push_back(std::string("MFP_COMMAND_LINE=") + c.command_line);
  auto r =
      Spawn((mfptest::BuildDir() / "bin" / "rundll32").string(), argv, env, {"MFP_COMMAND_LINE", "MFP_SHOW_WINDOW"});
  EXPECT_EQ(r.exit_code, c.exit_code) << c.label << "\n" << r.output;
  std::ifstream in(root() / "rdtest.log");
  std::string got;
  const bool wrote = static_cast<bool>(std::getline(in, got));
  if (c.logged) {
    // The program reports its Windows name.
    EXPECT_EQ(got, std::string("C:\\Windows\\System32\\rundll32.exe|") + c.logged) << c.label;
  } else {
    EXPECT_FALSE(wrote) << c.label << ": " << got;
  }
}

const char* kPath = "C:\\Program Files\\x, y\\lib.dll";

INSTANTIATE_TEST_SUITE_P(
    Cases, Rundll32,
    ::testing::Values(
        // As the process start passes it: the exact Windows command line, and argv besides.
        RunCase{"command line, quoted path with spaces and commas",
                {std::string(kPath) + ",RdEntry", "printer", "one,42,7"},
                "rundll32.exe \"C:\\Program Files\\x, y\\lib.dll\",RdEntry printer one,42,7",
                {},
                0,
                "A|printer one,42,7|10|own|clean"},
        // Started with argv only: the path reaches the program as one argument.
        RunCase{"argv, path as one argument",
                {std::string(kPath) + ",RdEntry", "printer", "one,42,7"},
                nullptr,
                {},
                0,
                "A|printer one,42,7|10|own|clean"},
        // Quotes inside an argument are part of it: no library has such a name.
        RunCase{"argv, literal quotes in the argument",
                {"\"C:\\Program Files\\x, y\\lib.dll\",RdEntry", "a"},
                nullptr,
                {},
                2,
                nullptr},
        RunCase{"decorated entry of a library found by name",
                {},
                "rundll32.exe C:\\Windows\\System32\\rdtest.dll,_RdEntry@16 printer one,42,7",
                {},
                0,
                "A|printer one,42,7|10|own|clean"},
        RunCase{"wide entry, blanks kept",
                {},
                "rundll32.exe rdtest,RdEntryW text with  two  blanks ",
                {},
                0,
                "W|text with  two  blanks |10|own|clean"},
        RunCase{"no text", {}, "rundll32.exe rdtest.dll,RdEntry", {"MFP_SHOW_WINDOW=5"}, 0, "A||5|own|clean"},
        RunCase{"missing library", {}, "rundll32.exe nosuch.dll,RdEntry x", {}, 2, nullptr},
        RunCase{"missing entry", {}, "rundll32.exe rdtest.dll,NoEntry x", {}, 3, nullptr},
        RunCase{"no entry named", {}, "rundll32.exe rdtest.dll x", {}, 1, nullptr}));

class Rundll32Process : public mfptest::TestRoot {};

// The job-monitor road: CreateProcessW resolves "rundll32.exe" to the layer's program, which
// gets the exact command line and the show state of the start-up record.
TEST_F(Rundll32Process, CreateProcessRunsTheEntry) {
  mfptest::InstallLibrary("rdtest", u"C:\\Program Files\\x, y", u"lib.dll");
  std::u16string cmd = u"rundll32.exe \"C:\\Program Files\\x, y\\lib.dll\",RdEntry printer one,42,7";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 5;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::ifstream in(root() / "rdtest.log");
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, "C:\\Windows\\System32\\rundll32.exe|A|printer one,42,7|5|own|clean");
}

}  // namespace
