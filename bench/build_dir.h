// The build folder of a bench program (<build>/bin/<program>), where the test printers'
// libraries are: the tests' own helper would bring the test runner's main along. Included by
// one source file of each program that uses the test fixtures.
#pragma once

#include <filesystem>
#include <system_error>

namespace mfptest {
std::filesystem::path BuildDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}
}  // namespace mfptest
