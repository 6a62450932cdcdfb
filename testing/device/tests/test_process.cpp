// Child processes of the tests: a set-up step that fails says which and why in the child's
// output, and an outside tool's standard output comes apart from its error stream, run with
// a configuration folder of the test's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "mfpdevice/netlab.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty scratch folder and removes it afterwards. The process id in its name
// keeps test programs running at the same time apart.
class ChildProcess : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mfpdevice-process-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs `options` to its end; what the child wrote and how it ended.
  std::string RunToEnd(mfpdevice::Process::Options options, std::string* ended) {
    // The counter gives each run within a test its own file, so one child's output is not mistaken
    // for another's.
    const fs::path out = dir_ / ("child" + std::to_string(++children_) + ".out");
    options.output = out;
    mfpdevice::Process child(std::move(options));
    // Waits at most 500 times 10 ms, about 5 seconds, for the child to end by itself; Stop is
    // called in either case and supplies the status.
    for (int i = 0; i < 500 && child.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *ended = mfpdevice::Process::DescribeStatus(child.Stop());
    std::ifstream in(out);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  int children_ = 0;
};

TEST_F(ChildProcess, AFailedSetUpStepOrExecSaysWhichAndWhy) {
  struct Case {
    const char* what;
    mfpdevice::Process::Options options;
    std::string said;
    const char* ended;
  };
  // The program of the first case, true, would exit with 0, so code 125 shows that the failed step
  // kept it from running. Code 127 is what a shell also gives for a command it cannot find.
  const Case cases[] = {
      {"set-up step",
       {{"true"}, {}, {}, [] {
          if (chdir("/nonexistent/folder") != 0) mfpdevice::ChildStepFailed("chdir /nonexistent/folder");
        }},
       "set-up failed: chdir /nonexistent/folder: No such file or directory\n",
       "exit code 125"},
      {"exec", {{"/nonexistent/tool", "x"}}, "set-up failed: exec /nonexistent/tool: No such file or directory\n",
       "exit code 127"},
  };
  for (const Case& c : cases) {
    std::string ended;
    EXPECT_EQ(RunToEnd(c.options, &ended), c.said) << c.what;
    EXPECT_EQ(ended, c.ended) << c.what;
  }
}

// Whether `pid` has ended (gone, or a zombie no one has reaped yet).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // No readable stat line means that the process is gone.
  if (!std::getline(stat, line)) return true;
  // The program name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // the state is looked for after the last one: "4711 (sleep) Z 1" gives " Z ".
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || line.compare(paren + 1, 3, " Z ") == 0;
}

TEST_F(ChildProcess, AChildWithoutSetUpStepsHasAGroupOfItsOwnAndDiesWithItsParent) {
  // A go-between process starts the child, says its id and ends without stopping it.
  int ids[2];
  ASSERT_EQ(pipe(ids), 0);
  // The extra process is needed because the child's parent has to die while the test lives on to
  // watch.
  const pid_t between = fork();
  ASSERT_GE(between, 0);
  if (between == 0) {
    close(ids[0]);
    // Never deleted, so no destructor acts on the child before the go-between is gone.
    auto* child = new mfpdevice::Process({{"sleep", "30"}, {}, dir_ / "sleep.out"});
    const pid_t pid = child->pid();
    const pid_t group = getpgid(pid);
    const pid_t said[2] = {pid, group};
    // _exit skips destructors and exit handlers, so this forked copy does not run the test
    // program's own clean-up, such as removing dir_.
    _exit(write(ids[1], said, sizeof said) == sizeof said ? 0 : 1);
  }
  // With this write end closed, read can report end of file if the go-between ends without
  // writing, instead of waiting on the test's own copy.
  close(ids[1]);
  pid_t said[2] = {0, 0};
  const ssize_t got = read(ids[0], said, sizeof said);
  close(ids[0]);
  int status = 0;
  // From here on the go-between has ended, so the child has lost its parent.
  waitpid(between, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof said));
  ASSERT_GT(said[0], 0);
  // A process whose group id equals its own id leads that group.
  EXPECT_EQ(said[1], said[0]);
  bool ended = false;
  for (int i = 0; i < 500 && !(ended = Ended(said[0])); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended) << "the child outlived the process that started it";
  // Keeps a failed test from leaving the sleep behind.
  if (!ended) kill(said[0], SIGKILL);
}

TEST_F(ChildProcess, AToolsOutputIsItsStandardOutputUnderAFolderOfItsOwn) {
  // Both variables are set in the test's own environment to show that the tool does not see them:
  // the first must be absent, the second replaced.
  setenv("GS_OPTIONS", "-dMachineWide", 1);
  setenv("SNMP_PERSISTENT_DIR", "/var/lib/snmp", 1);
  const fs::path home = dir_ / "tools";
  const auto r = mfpdevice::RunTool(
      {"sh", "-c",
       "echo printed; echo 'Created directory: x' >&2; echo \"$HOME|$SNMPCONFPATH|$SNMP_PERSISTENT_DIR|$MIBS|"
       "$LDAPNOINIT|${GS_OPTIONS-unset}\"; exit 3"},
      home);
  unsetenv("GS_OPTIONS");
  unsetenv("SNMP_PERSISTENT_DIR");
  EXPECT_EQ(r.exit_code, 3);
  // MIBS is expected empty, hence the two bars in a row. The shell prints "unset" only for a
  // variable that does not exist, so an empty GS_OPTIONS would fail here.
  EXPECT_EQ(r.out, "printed\n" + home.string() + "|" + (home / "snmp").string() + "|" +
                       (home / "snmp/persist").string() + "||1|unset\n");
  EXPECT_EQ(r.err, "Created directory: x\n");
  EXPECT_TRUE(fs::is_directory(home / "snmp/persist"));
  EXPECT_TRUE(fs::is_empty(home / "snmp/persist"));
  // A program that cannot be started is reported through the exit code, not by an exception.
  EXPECT_EQ(mfpdevice::RunTool({"/nonexistent/tool"}, home).exit_code, 127);
}

}  // namespace
