// Text compared with a golden file of the tests' data, with a line diff on mismatch. With
// MFP_UPDATE_GOLDEN=1 in the environment the file is rewritten from the text instead (and the
// check fails, so that a rewrite is never taken for a pass).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mfptest {

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The lines that differ, as "-" (golden) and "+" (actual) with their line numbers, the common
// lines between them left out (a longest common subsequence of lines).
inline std::string LineDiff(const std::string& expected, const std::string& actual) {
  const auto a = SplitLines(expected), b = SplitLines(actual);
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::ostringstream out;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ++i, ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      out << "-" << (i + 1) << ": " << a[i] << "\n";
      ++i;
    } else {
      out << "+" << (j + 1) << ": " << b[j] << "\n";
      ++j;
    }
  }
  return out.str();
}

inline void ExpectMatchesGolden(const std::filesystem::path& golden, const std::string& actual) {
  if (const char* update = std::getenv("MFP_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << actual;
    ADD_FAILURE() << "rewrote " << golden;
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << golden;
  std::stringstream s;
  s << in.rdbuf();
  const std::string expected = s.str();
  if (expected == actual) return;
  ADD_FAILURE() << "differs from " << golden << " (- golden, + actual):\n" << LineDiff(expected, actual);
}

}  // namespace mfptest
