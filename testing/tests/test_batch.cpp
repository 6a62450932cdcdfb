// The batch runner: a batch that passes runs once; a failed batch runs each test again on its
// own and passes only when each of them does, saying which failed and how.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

// Both paths are fixed by the build through macros: the runner under test and the small test
// program it is given.
static const std::string kBatchProgram = MFPTEST_BATCH_PROGRAM;
static const std::string kSubject = MFPTEST_BATCH_SUBJECT;

namespace {

// An exit_code of -1 means the command could not be started or did not exit normally.
struct Outcome {
  int exit_code = -1;
  std::string output;
};

// Runs the batch program through the shell with the test program and test names as arguments. Its
// stderr is merged into stdout, so one search covers the runner's messages and the test output.
Outcome RunBatch(const std::string& program, const std::vector<std::string>& names) {
  std::string command = kBatchProgram + " " + program;
  for (const auto& n : names) command += " " + n;
  command += " 2>&1";
  Outcome o;
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return o;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) o.output.append(buf, got);
  // pclose returns a wait status, not an exit code, so it has to be unpacked.
  const int status = ::pclose(f);
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

bool Has(const Outcome& o, const std::string& text) { return o.output.find(text) != std::string::npos; }

// Each case gives the tests to run together, the expected exit code, and texts that must and must
// not appear.
TEST(TestBatch, OutcomesOfABatch) {
  struct Case {
    std::vector<std::string> names;
    int exit_code;
    std::vector<std::string> said, not_said;
  };
  // A clean batch prints no runner messages. The second case still exits with 0: the mark set by
  // one test breaks the next only in a shared process, and each rerun starts unmarked. In the last
  // case abort raises signal 6 and ends the batch before Passes runs, so only its own rerun shows
  // that it passes.
  const Case cases[] = {
      {{"Subject.Passes", "Subject.LeavesAMark"}, 0, {"[  PASSED  ] 2 tests."}, {"mfptest-batch:"}},
      {{"Subject.LeavesAMark", "Subject.FailsAfterTheMark"},
       0,
       {"ran after LeavesAMark in one process", "the batch ended with exit code 1; each of its 2 tests runs again",
        "Subject.FailsAfterTheMark passed on its own",
        "every test passed on its own; the batch failed only with them together"},
       {"FAILED on its own"}},
      {{"Subject.Passes", "Subject.Fails"},
       1,
       {"Subject.Passes passed on its own", "Subject.Fails FAILED on its own (exit code 1)",
        "1 of the batch's 2 tests failed on their own"},
       {}},
      {{"Subject.Aborts", "Subject.Passes"},
       1,
       {"the batch ended with signal 6", "Subject.Aborts FAILED on its own (signal 6)",
        "Subject.Passes passed on its own"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front() + " " + c.names.back());
    const Outcome o = RunBatch(kSubject, c.names);
    EXPECT_EQ(c.exit_code, o.exit_code) << o.output;
    for (const auto& s : c.said) EXPECT_TRUE(Has(o, s)) << s << "\n" << o.output;
    for (const auto& s : c.not_said) EXPECT_FALSE(Has(o, s)) << s << "\n" << o.output;
  }
}

// A missing program fails the batch run and then each single rerun, so the test is reported as not
// started and the exit code is 1.
TEST(TestBatch, AProgramThatCannotStartFailsTheBatch) {
  const Outcome o = RunBatch("/nonexistent/tests", {"Subject.Passes"});
  EXPECT_EQ(1, o.exit_code);
  EXPECT_TRUE(Has(o, "mfptest-batch: cannot start /nonexistent/tests: No such file or directory")) << o.output;
  EXPECT_TRUE(Has(o, "Subject.Passes FAILED on its own (not started)")) << o.output;
}

}  // namespace
