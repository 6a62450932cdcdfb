// The clean-up walk against a second process of the same machine: one that holds the walk's
// mutex and a file in a listed folder open, as another browser would.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <mfptest/root.h>
#include <plat/unicode.h>

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/synchapi.h>
#include <win/winreg.h>

#include "boxbrowse/backend.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHoldEnv = "BOXCLEANUP_HOLD";      // the file to hold open (Windows path)
constexpr const char* kSignalEnv = "BOXCLEANUP_SIGNAL";  // host folder of the "held"/"release" marks

bool WaitFor(const fs::path& mark, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!fs::exists(mark)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The second process: takes the mutex, opens the file without sharing and says so; lets the
// mutex go when told to, and then the file.
int Hold(const char* file) {
  const fs::path signal = std::getenv(kSignalEnv);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"ZKFDMUTEX");
  HANDLE held = CreateFileW(plat::FromUtf8(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!mutex || held == INVALID_HANDLE_VALUE) return 3;
  std::ofstream(signal / "held") << "1";
  bool told = WaitFor(signal / "release mutex", 60);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  told = WaitFor(signal / "release file", 60) && told;
  CloseHandle(held);
  return told ? 0 : 4;
}

// This program started as the second process does only that.
[[maybe_unused]] const bool kHolder = [] {
  if (const char* file = std::getenv(kHoldEnv)) std::_Exit(Hold(file));
  return false;
}();

class CleanupProcesses : public mfptest::TestRoot {
 protected:
  fs::path Temp(const std::u16string& name) {
    return Host("drive_c/Users/tester/AppData/Local/Temp/" + plat::ToUtf8(name));
  }
  static void List(const std::u16string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const DWORD zero = 0;
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
  }
  static bool Listed(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, KEY_READ, &key) != 0) return false;
    const bool found = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == 0;
    RegCloseKey(key);
    return found;
  }
  // This program again, as the holder of `file`, in the same machine.
  pid_t StartHolder(const std::u16string& file) {
    std::string hold = std::string(kHoldEnv) + "=" + plat::ToUtf8(file);
    std::string signal = std::string(kSignalEnv) + "=" + Signal().string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(hold.data());
    env.push_back(signal.data());
    env.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
    return pid;
  }
  static int Reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Inside the test's root, which exists only from SetUp on.
  fs::path Signal() const { return Host("signal"); }
};

TEST_F(CleanupProcesses, TheWalkWaitsForTheOtherProcessAndKeepsTheFolderItHoldsAFileIn) {
  const std::u16string held = u"Folder0b1c2d3e-0000-4000-8000-0000000000c1";
  const std::u16string gone = u"Folder0b1c2d3e-0000-4000-8000-0000000000c2";
  fs::create_directories(Temp(held));
  fs::create_directories(Temp(gone));
  fs::create_directories(Signal());
  List(held);
  List(gone);
  const pid_t holder = StartHolder(u"C:\\Users\\tester\\AppData\\Local\\Temp\\" + held + u"\\open.pdf");
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(WaitFor(Signal() / "held", 30)) << "the second process did not start";
  CSHLIBCleanup* walk = CSHLIBCleanup::StartTempCleanup();
  ASSERT_NE(walk, nullptr);
  // The other process holds the mutex: nothing is touched yet.
  EXPECT_EQ(WaitForSingleObject(walk->m_hWorker, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(Listed(gone));
  EXPECT_TRUE(fs::exists(Temp(gone)));
  // The mutex released, the file still open: the walk removes the free folder and keeps the
  // one with the open file listed for a later run.
  std::ofstream(Signal() / "release mutex") << "1";
  ASSERT_EQ(WaitForSingleObject(walk->m_hWorker, 30000), WAIT_OBJECT_0);
  delete walk;
  EXPECT_FALSE(Listed(gone));
  EXPECT_FALSE(fs::exists(Temp(gone)));
  EXPECT_TRUE(Listed(held));
  EXPECT_TRUE(fs::exists(Temp(held) / "open.pdf"));
  std::ofstream(Signal() / "release file") << "1";
  EXPECT_EQ(Reap(holder), 0);
  // The next walk finds the folder free.
  walk = CSHLIBCleanup::StartTempCleanup();
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(WaitForSingleObject(walk->m_hWorker, 30000), WAIT_OBJECT_0);
  delete walk;
  EXPECT_FALSE(Listed(held));
  EXPECT_FALSE(fs::exists(Temp(held)));
}

}  // namespace
