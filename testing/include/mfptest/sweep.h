// Sweeps over a road's calls: the road runs once while its calls are counted, then once per
// call with that call failing (plat/testing/faults.h), and a check looks at what each run left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plat/testing/faults.h"

namespace mfptest {

struct SweptCall {
  plat::FaultCall kind;
  std::uint64_t n;  // 1 for the road's first call of the kind
};

// "FileWrite #3".
std::string Describe(const SweptCall& call);

struct SweepOptions {
  // The kinds to fail; empty: every kind.
  std::vector<plat::FaultCall> kinds;
  // Of a kind with more calls than 2 * edge + spread: every call among the first and the last
  // `edge`, and `spread` calls evenly between.
  std::uint64_t edge = 100;
  std::uint64_t spread = 100;
};

struct SweepReport {
  std::uint64_t counted = 0;      // calls the untouched road made, of the kinds swept
  std::uint64_t failed = 0;       // runs with one call failed
  std::uint64_t road_failed = 0;  // of those, runs in which the road reported a failure
};

// `prepare` sets the scene before each run (the untouched one too); `road` runs the road and
// says whether it succeeded, which the untouched run must; `check` looks at each failed run
// (gtest assertions), told the call that failed, whether the road succeeded anyway and how
// many handles more than before it the run left open. Runs that leave more handles open than
// the untouched run are failures of their own. Prints the counts as "[ sweep ] <name>: ...".
SweepReport SweepCalls(const std::string& name, const std::function<void()>& prepare, const std::function<bool()>& road,
                       const std::function<void(const SweptCall& call, bool road_ok)>& check,
                       const SweepOptions& options = {});

// Temporaries of whole-file writes (plat::ReplacingFile) left in a host folder: "~mf*.tmp".
std::vector<std::string> StrayTemporaries(const std::filesystem::path& folder);

// The file kinds' calls: the ones a write of a whole file makes.
inline const std::vector<plat::FaultCall> kFileCalls = {
    plat::FaultCall::FileCreate, plat::FaultCall::FileOpen, plat::FaultCall::FileRead,  plat::FaultCall::FileWrite,
    plat::FaultCall::FileFlush,  plat::FaultCall::FileMove, plat::FaultCall::FileDelete};

}  // namespace mfptest
