// What the box benchmarks share: a private system root in a temporary folder (removed when the
// object goes, on every path) for the user "tester", entered after the private network.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <mfpdevice/netlab.h>
#include <plat/sysroot.h>

class BoxBenchRoot {
 public:
  // `pattern`: the folder's name pattern, ending in "XXXXXX".
  explicit BoxBenchRoot(const char* pattern) {
    mfpdevice::EnterPrivateNetwork();
    std::string name = pattern;
    work_ = mkdtemp(name.data());
    setenv("MFP_SYSTEM_ROOT", (work_ / "root").c_str(), 1);
    setenv("MFP_USER", "tester", 1);
    plat::EnsureLayout(work_ / "root");
    plat::EnsureUserProfile(u"tester");
  }
  ~BoxBenchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
  }
  const std::filesystem::path& work() const { return work_; }

 private:
  std::filesystem::path work_;
};
