// A fresh system root for each test, and child processes that run inside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mfptest {

// Gives each test its own system root in a temporary folder (removed afterwards), with the
// layout created and the user "tester" logged on. Derive fixtures from it.
class TestRoot : public ::testing::Test {
 protected:
  ~TestRoot() override;
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& root() const { return root_; }
  // Host path of a path inside the root ("drive_c/Users/tester").
  std::filesystem::path Host(const std::string& rel) const { return root_ / rel; }

 private:
  void RemoveRoot();
  std::filesystem::path root_;
};

// The build folder (where bin/ and lib/ are), from the environment CTest sets.
std::filesystem::path BuildDir();
// <build>/pictures/<folder>, where tests leave pictures for a person to look at; made when missing.
std::filesystem::path PictureDir(const std::filesystem::path& folder);

// Child processes: a test program re-runs itself with the name of a registered child
// function, in the same system root. The child's return value is its exit code.
using ChildMain = std::function<int(const std::vector<std::string>& args)>;
struct ChildRegistrar {
  ChildRegistrar(const char* name, ChildMain fn);
};
#define MFPTEST_CHILD(name)                                                                \
  static int mfptest_child_##name(const std::vector<std::string>& args);                   \
  static ::mfptest::ChildRegistrar mfptest_child_reg_##name(#name, &mfptest_child_##name); \
  static int mfptest_child_##name([[maybe_unused]] const std::vector<std::string>& args)

struct ChildResult {
  int exit_code = -1;  // -1 when it died of a signal
  std::string output;  // its standard output and error
};

// Runs a child to its end (bounded by `timeout_ms`; killed past it).
ChildResult RunChild(const std::string& name, const std::vector<std::string>& args = {}, int timeout_ms = 30000,
                     const std::vector<std::string>& env = {});

// A child left running: Kill() or Wait() it.
class Child {
 public:
  Child(const std::string& name, const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pid() const { return pid_; }
  ChildResult Wait(int timeout_ms = 30000);
  void Kill();

 private:
  int pid_ = -1;
  int out_fd_ = -1;
};

// Blocks until `path` exists (a child's "ready" mark) or the time-out passes.
bool WaitForFile(const std::filesystem::path& path, int timeout_ms = 10000);

}  // namespace mfptest
