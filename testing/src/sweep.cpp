/*
 * Checks how an operation, the road, copes when single platform calls fail. SweepCalls runs it
 * once undisturbed to count calls of each kind, then repeats it with one chosen call failing per
 * pass. Before every run prepare restores the starting state, and after each failing run the
 * handle count is compared and the caller's check is invoked.
 */
#include "mfptest/sweep.h"

#include <gtest/gtest.h>

#include <iostream>

namespace mfptest {

std::string Describe(const SweptCall& call) {
  return std::string(plat::FaultCallName(call.kind)) + " #" + std::to_string(call.n);
}

namespace {

// Picks call numbers from 1: everything if count is small, else both edges and an even spread
// between. With edge 2, spread 3 and count 20 the middle is 3 to 18, and the result is 1, 2, 3, 8,
// 13, 19, 20.
std::vector<std::uint64_t> Chosen(std::uint64_t count, const SweepOptions& o) {
  std::vector<std::uint64_t> out;
  if (count <= 2 * o.edge + o.spread) {
    for (std::uint64_t n = 1; n <= count; ++n) out.push_back(n);
    return out;
  }
  for (std::uint64_t n = 1; n <= o.edge; ++n) out.push_back(n);
  const std::uint64_t first = o.edge + 1, last = count - o.edge;  // the middle, inclusive
  for (std::uint64_t i = 0; i < o.spread; ++i) out.push_back(first + (last - first) * i / (o.spread ? o.spread : 1));
  for (std::uint64_t n = count - o.edge + 1; n <= count; ++n) out.push_back(n);
  return out;
}

}  // namespace

SweepReport SweepCalls(const std::string& name, const std::function<void()>& prepare, const std::function<bool()>& road,
                       const std::function<void(const SweptCall& call, bool road_ok)>& check,
                       const SweepOptions& options) {
  SweepReport report;
  std::vector<plat::FaultCall> kinds = options.kinds;
  // An empty list of kinds means every kind.
  if (kinds.empty())
    for (unsigned k = 0; k < plat::kFaultCallKinds; ++k) kinds.push_back(static_cast<plat::FaultCall>(k));

  plat::CallFaultScope scope;
  prepare();
  std::size_t before = plat::OpenHandleCount();
  plat::StartCountingCalls();
  const bool untouched = road();
  plat::ClearCallFaults();
  // Handles the clean run leaves open, such as cached ones, are allowed in later runs too. The min
  // keeps the unsigned difference at 0 when the run closed more than it opened.
  const std::size_t kept_open = plat::OpenHandleCount() - std::min(before, plat::OpenHandleCount());
  EXPECT_TRUE(untouched) << name << ": the road fails with no call failed";
  std::vector<std::pair<plat::FaultCall, std::uint64_t>> counts;
  for (plat::FaultCall k : kinds) {
    counts.emplace_back(k, plat::CallCount(k));
    report.counted += plat::CallCount(k);
  }
  for (auto [kind, count] : counts) {
    for (std::uint64_t n : Chosen(count, options)) {
      const SweptCall call{kind, n};
      SCOPED_TRACE(name + ", failing " + Describe(call));
      prepare();
      // The baseline is taken after prepare, so handles opened there are not blamed on the road.
      before = plat::OpenHandleCount();
      plat::FailNthCall(kind, n);
      const bool ok = road();
      plat::ClearCallFaults();
      const std::size_t now = plat::OpenHandleCount();
      EXPECT_LE(now, before + kept_open) << "handles left open";
      ++report.failed;
      if (!ok) ++report.road_failed;
      check(call, ok);
    }
  }
  std::cout << "[ sweep ] " << name << ": " << report.counted << " calls counted, " << report.failed
            << " failed in turn, " << report.road_failed << " made the road fail\n";
  return report;
}

std::vector<std::string> StrayTemporaries(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    // The prefix and suffix take 7 characters, so a longer name has at least one between them. A
    // folder that cannot be read gives an empty list.
    if (name.size() > 7 && name.compare(0, 3, "~mf") == 0 && name.compare(name.size() - 4, 4, ".tmp") == 0)
      out.push_back(name);
  }
  return out;
}

}  // namespace mfptest
