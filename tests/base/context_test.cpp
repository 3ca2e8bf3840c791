/*
 * Checks how cancelling a Context reaches callbacks, sleepers and the error it reports, including
 * the background context, on which cancel has no effect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/context.hpp"

namespace mireval {

TEST(ContextTest, CancelsOnceAndRunsEachAbortCallbackOnce) {
  auto ctx = Context::create();
  EXPECT_FALSE(ctx->cancelled());
  EXPECT_FALSE(ctx->err().has_value());
  int calls = 0;
  // The returned registration has to be kept in a variable, since dropping it withdraws the
  // callback.
  auto reg = ctx->onAbort([&] { ++calls; });
  ctx->cancel();
  ctx->cancel();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(ctx->err().has_value());
  EXPECT_EQ(ctx->err()->message(), "context canceled");
}

TEST(ContextTest, CallbackRegisteredAfterCancelRunsAtOnce) {
  auto ctx = Context::create();
  ctx->cancel();
  bool ran = false;
  auto reg = ctx->onAbort([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(ContextTest, DroppedRegistrationIsNotCalled) {
  auto ctx = Context::create();
  bool ran = false;
  {
    // The inner scope destroys the registration before cancel is called, which is what must keep
    // the callback from running.
    auto reg = ctx->onAbort([&] { ran = true; });
  }
  ctx->cancel();
  EXPECT_FALSE(ran);
}

TEST(ContextTest, SleepWakesOnCancelFromAnotherThread) {
  auto ctx = Context::create();
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ctx->cancel();
  });
  auto start = std::chrono::steady_clock::now();
  // True means the sleep was cut short by a cancel, false that it ran its full time. The 5 s bound
  // sits well between the cancel at 20 ms and the full 10 s.
  EXPECT_TRUE(ctx->sleepFor(std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  canceller.join();
}

TEST(ContextTest, BackgroundContextIgnoresCancel) {
  auto bg = Context::background();
  bg->cancel();
  EXPECT_FALSE(bg->cancelled());
  EXPECT_FALSE(bg->sleepFor(std::chrono::milliseconds(1)));
}

}  // namespace mireval
