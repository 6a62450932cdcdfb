// What the benches share: the best wall time of repeated work, and a system root of their own.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "plat/sysroot.h"
#include "plat/testing/machine.h"
#include "plat/testing/sysroot.h"

namespace bench {

// The shortest of `runs` runs of `work`, in seconds.
template <class F>
double Best(int runs, F work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A fresh system root in a new temporary folder named after `pattern` ("/tmp/bench-x-XXXXXX"),
// with the user "tester" logged on as an administrator; the folder (the root is its "root"),
// or an empty path when it could not be made.
inline std::filesystem::path MakeRoot(const char* pattern) {
  std::string tmpl = pattern;
  if (!mkdtemp(tmpl.data())) return {};
  const std::filesystem::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  plat::SetMachineSetting("Administrators", u"tester");
  return dir;
}

}  // namespace bench
