// The log file of a stand-in support library (testing/jobpeers), named by its environment
// variable while the object lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pagestest {

class StubLog {
 public:
  explicit StubLog(std::string variable)
      : variable_(std::move(variable)),
        path_(std::filesystem::temp_directory_path() / (variable_ + "-" + std::to_string(::getpid()) + ".log")) {
    std::filesystem::remove(path_);
    ::setenv(variable_.c_str(), path_.c_str(), 1);
  }
  ~StubLog() {
    ::unsetenv(variable_.c_str());
    std::filesystem::remove(path_);
  }
  StubLog(const StubLog&) = delete;
  StubLog& operator=(const StubLog&) = delete;

  void Clear() const { std::filesystem::remove(path_); }
  // What follows `prefix` on the last line that starts with it, up to `end` (or the line's end).
  std::string Last(const std::string& prefix, const std::string& end = {}) const {
    std::ifstream in(path_);
    std::string found;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) != 0) continue;
      const std::size_t stop = end.empty() ? std::string::npos : line.find(end, prefix.size());
      found = line.substr(prefix.size(), stop == std::string::npos ? std::string::npos : stop - prefix.size());
    }
    return found;
  }

 private:
  std::string variable_;
  std::filesystem::path path_;
};

}  // namespace pagestest
