/*
 * Finds the processes running a given program by comparing its canonical path with the exe link of
 * each numeric entry in /proc.
 */
#include "mfpdevice/processes.h"

#include <string>
#include <system_error>

namespace mfpdevice {

std::vector<int> ProcessesRunning(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  std::vector<int> pids;
  std::error_code ec;
  const fs::path exe = fs::canonical(program, ec);
  if (ec) return pids;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // An unreadable link gives an empty path, which never equals exe, so that process is skipped.
    std::error_code link_ec;
    if (fs::read_symlink(e.path() / "exe", link_ec) == exe) pids.push_back(std::stoi(name));
  }
  return pids;
}

}  // namespace mfpdevice
