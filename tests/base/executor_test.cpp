/*
 * Checks that an Executor runs tasks in parallel up to its thread count, survives a throwing task
 * and drains its queue on destruction.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "base/executor.hpp"
#include "support/latch.hpp"
#include "support/log_capture.hpp"

namespace mireval {

TEST(ExecutorTest, RunsTasksSideBySideUpToTheBound) {
  Executor ex{4};
  test::Latch allStarted{4};
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    ex.post([&] {
      allStarted.count_down();
      allStarted.wait();  // would deadlock if the four did not run at once
      ++done;
    });
  }
  // The tasks refer to the latch and the counter, which are declared after the executor and so
  // destroyed before it; they must be finished by then.
  ex.waitIdle();
  EXPECT_EQ(done, 4);
}

TEST(ExecutorTest, ThrowingTaskIsLoggedAndLaterTasksStillRun) {
  test::LogCapture logs;
  Executor ex{1};
  // With a single worker, the next task can run only if this exception does not end that worker.
  ex.post([] { throw std::runtime_error("boom"); });
  std::atomic<bool> ran{false};
  ex.post([&] { ran = true; });
  ex.waitIdle();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(logs.contains("boom"));
}

TEST(ExecutorTest, DestructorFinishesQueuedTasks) {
  std::atomic<int> done{0};
  {
    Executor ex{1};
    for (int i = 0; i < 20; ++i) ex.post([&] { ++done; });
  }
  EXPECT_EQ(done, 20);
}

}  // namespace mireval
