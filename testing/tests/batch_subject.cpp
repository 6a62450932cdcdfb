// A test program for the batch runner's tests: a test that leaves state in its process, one
// that fails after it, one that always fails and one that aborts.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool g_marked = false;

TEST(Subject, Passes) {}
TEST(Subject, LeavesAMark) { g_marked = true; }
TEST(Subject, FailsAfterTheMark) { EXPECT_FALSE(g_marked) << "ran after LeavesAMark in one process"; }
TEST(Subject, Fails) { ADD_FAILURE() << "fails wherever it runs"; }
TEST(Subject, Aborts) { std::abort(); }

}  // namespace
