// A fresh system root for a fuzz harness, made once per run in a temporary folder and removed
// when the run ends, with the profile of the user "tester".
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "plat/sysroot.h"
#include "plat/testing/sysroot.h"

namespace fuzzroot {

// The host path of the profile folder; `name` tells the runs' folders apart.
inline std::filesystem::path Profile(const char* name) {
  static const std::filesystem::path profile = [name] {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    setenv(plat::kRootEnv, made, 1);
    setenv("MFP_USER", "tester", 1);
    plat::ResetSystemRoot();
    plat::EnsureLayout(made);
    plat::EnsureUserProfile(u"tester");
    static std::string root = made;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    return std::filesystem::path(made) / "drive_c/Users/tester";
  }();
  return profile;
}

}  // namespace fuzzroot
