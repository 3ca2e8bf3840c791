/*
 * Checks how errors::wrap builds messages: %w and %v give the same text, but only %w keeps the
 * cause.
 */
#include <gtest/gtest.h>

#include "base/result.hpp"

namespace mireval {

TEST(ErrorTest, WrapWithWKeepsCauseAndSpellsItOut) {
  auto cause = errors::canceled();
  auto e = errors::wrap("任务已取消: %w", cause);
  EXPECT_EQ(e.message(), "任务已取消: context canceled");
  ASSERT_NE(e.cause(), nullptr);
  // The wrapper is recognised as a cancel through the cause it keeps, not through its text.
  EXPECT_TRUE(errors::isCanceled(e));
}

TEST(ErrorTest, WrapWithVSpellsOutCauseButDropsIt) {
  auto e = errors::wrap("任务已取消: %v", errors::canceled());
  EXPECT_EQ(e.message(), "任务已取消: context canceled");
  EXPECT_EQ(e.cause(), nullptr);
  EXPECT_FALSE(errors::isCanceled(e));
}

TEST(ErrorTest, FormatsIntoFmtAsItsMessage) {
  EXPECT_EQ(fmt::format("[{}]", errors::make("x")), "[x]");
}

}  // namespace mireval
