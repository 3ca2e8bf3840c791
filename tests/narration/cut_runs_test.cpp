/*
 * Checks how cuts are grouped into runs for a number of workers, and how the picture size limits
 * the cuts in one run.
 */
#include <gtest/gtest.h>

#include "narration/cut_runs.hpp"

namespace mireval::narration {

TEST(CutRunsTest, RunsAreFewEvenAndAMultipleOfTheWorkers) {
  struct Case {
    size_t count, slots, perRun;
    std::vector<size_t> sizes;
  };
  // For 20 cuts, at most 4 per run need 5 runs, raised to 6 for 2 workers; 20 = 6 * 3 + 2, so the
  // first two runs take one more. There are never more runs than cuts.
  const std::vector<Case> cases{
      {20, 2, 4, {4, 4, 3, 3, 3, 3}},  // three rounds of two runs, not 4+4+4+4+4 with one run alone
      {8, 2, 4, {4, 4}},
      {9, 2, 4, {3, 2, 2, 2}},
      {5, 2, 4, {3, 2}},
      {1, 2, 4, {1}},
      {0, 2, 4, {}},
      {3, 4, 4, {1, 1, 1}},
      {4, 2, 1, {1, 1, 1, 1}},
      {6, 0, 0, {1, 1, 1, 1, 1, 1}},  // nonsense bounds behave as one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runSizes(c.count, c.slots, c.perRun), c.sizes) << c.count << " cuts, " << c.slots << " workers";
  }
}

TEST(CutRunsTest, LargerPicturesShareRunsWithFewerCuts) {
  EXPECT_EQ(cutsPerRun(640, 360), 4u);
  EXPECT_EQ(cutsPerRun(1280, 720), 4u);
  EXPECT_EQ(cutsPerRun(1920, 1080), 2u);
  EXPECT_EQ(cutsPerRun(3840, 2160), 1u);
  EXPECT_EQ(cutsPerRun(0, 0), 1u) << "an unknown size shares nothing";
}

}  // namespace mireval::narration
