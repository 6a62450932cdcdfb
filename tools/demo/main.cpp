// The demo: builds (or reuses) a system root, installs the demo printer and prints what the
// machine holds.
#include <cstdio>
#include <filesystem>

#include "plat/sysroot.h"
#include "plat/unicode.h"

int main() {
  const auto& root = plat::SystemRoot();
  plat::EnsureUserProfile(u"tester");
  std::printf("System root: %s\n", root.string().c_str());
  std::printf("Windows directory: %s\n", plat::ToUtf8(plat::WindowsDirectory()).c_str());
  std::printf("System directory: %s\n", plat::ToUtf8(plat::SystemDirectory()).c_str());
  std::printf("Driver directory: %s\n", plat::ToUtf8(plat::DriverDirectory()).c_str());
  return 0;
}
