/*
 * Gives each test a temporary system root of its own and lets the test program start itself again
 * as a child process. Registrars fill a map from names to functions before main runs. Child spawns
 * the running executable with a flag naming one of them, and main sees the flag, runs that
 * function instead of the tests and returns its result as the exit code. The child's output comes
 * back through a pipe that Wait drains.
 */
#include "mfptest/root.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "plat/testing/faults.h"
#include "plat/sysroot.h"
#include "plat/testing/sysroot.h"

extern char** environ;

namespace fs = std::filesystem;

namespace mfptest {
namespace {

// The map is created on first use because registrars are static objects in other source files,
// whose construction order is not fixed.
std::map<std::string, ChildMain>& children() {
  static std::map<std::string, ChildMain> m;
  return m;
}

constexpr const char* kChildFlag = "--mfptest-child=";

}  // namespace

TestRoot::~TestRoot() { RemoveRoot(); }

// The folder goes when the fixture does, after the members of the test's own fixture class:
// peers it holds write into it until they stop (an agent saves its state as it ends), and a
// folder removed before that comes back with what they wrote.
void TestRoot::RemoveRoot() {
  // Setting MFP_KEEP_ROOT leaves the folder on disk for inspection; root_ is cleared either way.
  if (!root_.empty() && !std::getenv("MFP_KEEP_ROOT")) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  root_.clear();
}

void TestRoot::SetUp() {
  RemoveRoot();  // a test that sets up again gets a new root
  // mkdtemp writes the chosen name over the X characters, so it needs a writable string, and made
  // points into tmpl.
  std::string tmpl = (fs::temp_directory_path() / "mfproot-XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  ASSERT_NE(made, nullptr) << std::strerror(errno);
  root_ = made;
  ::setenv(plat::kRootEnv, made, 1);
  ::setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::SystemRoot();
  plat::EnsureUserProfile(u"tester");
}

void TestRoot::TearDown() {
  plat::ClearCallFaults();  // a failure a test armed ends with it
  plat::ResetSystemRoot();
}

// MFP_BUILD_DIR wins when it is set and not empty. Otherwise two steps up from the executable are
// taken: /work/build/bin/tests gives /work/build.
fs::path BuildDir() {
  const char* b = std::getenv("MFP_BUILD_DIR");
  if (b && *b) return b;
  // Run by hand: the test program lives in <build>/bin.
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

fs::path PictureDir(const fs::path& folder) {
  const fs::path dir = BuildDir() / "pictures" / folder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

// Registering a name again replaces the earlier function.
ChildRegistrar::ChildRegistrar(const char* name, ChildMain fn) { children()[name] = std::move(fn); }

// If the pipe or the spawn fails, no process id is stored, and Wait then returns a default result
// at once.
Child::Child(const std::string& name, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int fds[2];
  // Close-on-exec keeps both original pipe ends out of the child. The copies that dup2 makes for
  // stdout and stderr do not carry the flag, so they survive.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_s = {"/proc/self/exe", kChildFlag + name};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // These pointers refer to the strings in argv_s, which must not change or move until the spawn
  // is done.
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The given "NAME=value" entries replace inherited ones of the same name.
  auto name_of = [](const std::string& kv) { return kv.substr(0, kv.find('=')); };
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    bool replaced = false;
    for (const auto& x : env) replaced = replaced || name_of(x) == name_of(kv);
    if (!replaced) env_s.push_back(kv);
  }
  env_s.insert(env_s.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  // The parent must also give up its write end, or reading would not reach end of output after the
  // child exits.
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  out_fd_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0) {
    Kill();
  }
  if (out_fd_ >= 0) ::close(out_fd_);
}

// Waiting after the signal reaps the process, so no zombie is left. Resetting pid_ makes a later
// Kill, Wait or destructor skip a process id that may have been reused.
void Child::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Reads while waiting, since a child that fills the pipe would otherwise block and never exit. The
// deadline is fixed once, so steady output does not extend it.
ChildResult Child::Wait(int timeout_ms) {
  ChildResult r;
  if (pid_ <= 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      Kill();
      r.output += "\n[child killed after time-out]";
      return r;
    }
    pollfd p{out_fd_, POLLIN, 0};
    // A time-out or an interrupted poll just loops; the check at the top decides whether time is
    // up.
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) {
      const ssize_t got = ::read(out_fd_, buf, sizeof buf);
      if (got > 0) {
        r.output.append(buf, static_cast<std::size_t>(got));
        continue;
      }
      break;  // end of output: the child has exited or closed it
    }
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal has no exit code and is reported as -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

ChildResult RunChild(const std::string& name, const std::vector<std::string>& args, int timeout_ms,
                     const std::vector<std::string>& env) {
  Child c(name, args, env);
  return c.Wait(timeout_ms);
}

// Looks for the file before the clock, so a time-out of 0 still checks once.
bool WaitForFile(const fs::path& path, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::error_code ec;
  while (!fs::exists(path, ec)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace mfptest

int main(int argc, char** argv) {
  // The child flag is handled before GoogleTest starts, so no test runs in a child and the flag is
  // not parsed as a test option.
  if (argc >= 2 && std::strncmp(argv[1], mfptest::kChildFlag, std::strlen(mfptest::kChildFlag)) == 0) {
    const std::string name = argv[1] + std::strlen(mfptest::kChildFlag);
    auto it = mfptest::children().find(name);
    if (it == mfptest::children().end()) {
      std::fprintf(stderr, "no child named %s\n", name.c_str());
      return 99;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    const int rc = it->second(args);
    std::fflush(stdout);
    std::fflush(stderr);
    return rc;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
