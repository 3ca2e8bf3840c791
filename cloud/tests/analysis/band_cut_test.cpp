#include <gtest/gtest.h>

#include "analysis/film_pass.hpp"

namespace mireval::cloud::analysis {
namespace {

// The raw pictures need even sizes. A band that fits is delivered at its own size, an odd one a row
// shorter (never stretched by a row, which blurs the text); a taller one is scaled down to fit.
TEST(BandCutTest, ABandIsDeliveredUnstretchedWhenItFits) {
  struct Case {
    int top, height, width, maxHeight;
    BandCut want;
  };
  const Case cases[] = {
      {910, 113, 1920, 180, {.top = 910, .height = 112, .outWidth = 1920, .outHeight = 112}},
      {300, 60, 640, 180, {.top = 300, .height = 60, .outWidth = 640, .outHeight = 60}},
      {500, 360, 1920, 180, {.top = 500, .height = 360, .outWidth = 960, .outHeight = 180}},
      {10, 1, 640, 180, {.top = 10, .height = 2, .outWidth = 640, .outHeight = 2}},
  };
  for (const auto& c : cases) {
    const BandCut cut = BandCut::of(c.top, c.height, c.width, c.maxHeight);
    EXPECT_EQ(cut.top, c.want.top) << c.height;
    EXPECT_EQ(cut.height, c.want.height) << c.height;
    EXPECT_EQ(cut.outWidth, c.want.outWidth) << c.height;
    EXPECT_EQ(cut.outHeight, c.want.outHeight) << c.height;
  }
}

}  // namespace
}  // namespace mireval::cloud::analysis
