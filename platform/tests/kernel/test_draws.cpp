/*
 * Checks the random draws of plat: a generator per thread, seeded explicitly or on its own, and a
 * scripted list that takes precedence until it is used up. The script is shared by the threads of
 * a process and is also handed to child processes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "plat/draws.h"
#include "plat/testing/draws.h"

namespace {

class Draws : public mfptest::TestRoot {
 protected:
  // The script is process-wide, so values left over would feed the next test.
  void TearDown() override {
    plat::ClearScriptedDraws();
    mfptest::TestRoot::TearDown();
  }
};

std::vector<int> Take(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(plat::Draw());
  return v;
}

TEST_F(Draws, ASeedGivesTheCLibrarySequenceOnItsThread) {
  plat::SeedDraws(1);
  EXPECT_EQ((std::vector<int>{41, 18467, 6334, 26500, 19169}), Take(5));
  plat::SeedDraws(1);
  EXPECT_EQ(41, plat::Draw());
  // Another thread's seed does not move this thread's generator.
  std::thread([] { plat::SeedDraws(1); }).join();
  EXPECT_EQ(18467, plat::Draw());
}

TEST_F(Draws, UnseededThreadsTakeSeedsOfTheirOwnAndStayInRange) {
  std::vector<int> a, b;
  std::thread([&] { a = Take(8); }).join();
  std::thread([&] { b = Take(8); }).join();
  // Eight draws each make a chance match of two differently seeded threads negligible.
  EXPECT_NE(a, b);
  for (int n : a) {
    EXPECT_GE(n, 0);
    EXPECT_LE(n, plat::kDrawMax);
  }
}

TEST_F(Draws, AScriptServesEveryThreadInOrderThenTheGeneratorsGoOn) {
  // Scripted values keep their low 15 bits: 32768 + 5 yields 5, and -1 yields 32767.
  plat::ScriptDraws({6699, 13, 32768 + 5, -1});
  plat::SeedDraws(1);
  EXPECT_EQ(6699, plat::Draw());
  int other = -1;
  std::thread([&] { other = plat::Draw(); }).join();
  EXPECT_EQ(13, other);
  EXPECT_EQ(5, plat::Draw());
  EXPECT_EQ(32767, plat::Draw());
  EXPECT_EQ(41, plat::Draw());  // the script is used up: the seeded generator again
}

MFPTEST_CHILD(draw_three) {
  // Separate statements fix the order, which function arguments would leave unspecified.
  const int a = plat::Draw();
  const int b = plat::Draw();
  const int c = plat::Draw();
  std::printf("%d,%d,%d\n", a, b, c);
  return 0;
}

TEST_F(Draws, AChildProcessTakesTheScriptFromItsParent) {
  plat::ScriptDraws({7, 8});
  mfptest::ChildResult r = mfptest::RunChild("draw_three");
  ASSERT_EQ(0, r.exit_code) << r.output;
  // Only the prefix is known, because the third draw comes from the child's generator.
  EXPECT_EQ(0u, r.output.find("7,8,")) << r.output;
  EXPECT_EQ(7, plat::Draw());  // the parent's own script is untouched by the child
  plat::ClearScriptedDraws();
  r = mfptest::RunChild("draw_three");
  EXPECT_EQ(std::string::npos, r.output.find("7,8,")) << r.output;
}

}  // namespace
