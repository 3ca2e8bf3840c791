/*
 * Tests a narration queue that makes its TaskQueue only when first needed, with a worker count
 * read from the configuration at that moment. The fixture's callback passes each task to a Gate,
 * which holds the worker until the test releases that task's id, so the counts can be read while a
 * task is running. A test that needs a certain concurrency must write the configuration before the
 * first call that creates the queue.
 */
#include <gtest/gtest.h>

#include <thread>

#include "gate.hpp"
#include "narration/narrate_queue.hpp"
#include "support/temp_dir.hpp"

namespace mireval::narration {
using test::Gate;

class NarrateQueueTest : public ::testing::Test {
 protected:
  mireval::test::WorkDir wd;
  config::Settings settings;
  config::AppConfig app{settings};
  Gate gate;
  // Declared last, so it is destroyed first, while the gate and app it uses still exist.
  NarrateQueue queue{app, [this](ContextPtr ctx, const Task& t) { gate.run(ctx, t); }};

  void setConcurrency(const std::string& value) {
    mireval::test::writeFile(wd / "zv/config.yaml", "concurrency: " + value + "\n");
  }
};

// A setting outside the range falls back to 1, not to the nearest bound: 6 gives 1, not 5.
TEST(NarrateQueueWorkers, SettingOutsideOneToFiveGivesOne) {
  struct Case {
    int64_t setting;
    int workers;
  } cases[] = {{0, 1}, {-1, 1}, {6, 1}, {1, 1}, {5, 5}, {3, 3}};
  for (const auto& c : cases) EXPECT_EQ(workerCount(c.setting), c.workers) << c.setting;
}

TEST_F(NarrateQueueTest, DoesNotExistBeforeFirstUseAndCountsZero) {
  EXPECT_EQ(queue.existing(), nullptr);
  EXPECT_EQ(queue.GetNarrateTaskQueueCount(), 0);
  EXPECT_EQ(queue.GetNarrateTaskRunningCount(), 0);
  // The capitalised InitNarrateTaskQueue leaves the queue uncreated, unlike initNarrateTaskQueue
  // in the next test.
  queue.InitNarrateTaskQueue();
  EXPECT_EQ(queue.existing(), nullptr);
}

TEST_F(NarrateQueueTest, ReadsConcurrencyOnceAtCreation) {
  setConcurrency("5");
  EXPECT_EQ(queue.initNarrateTaskQueue().maxWorkers(), 5);
  setConcurrency("2");
  EXPECT_EQ(queue.initNarrateTaskQueue().maxWorkers(), 5);
}

TEST_F(NarrateQueueTest, AddNarrateTaskCreatesTheQueueAndRunsTheTask) {
  // 6 is out of range and gives one worker, which is why task 43 has to wait behind 42.
  setConcurrency("6");
  EXPECT_TRUE(queue.AddNarrateTask({.ID = 42, .Speek = true}));
  ASSERT_NE(queue.existing(), nullptr);
  EXPECT_EQ(queue.existing()->maxWorkers(), 1);
  ASSERT_TRUE(gate.waitStarted(1));
  EXPECT_EQ(queue.GetNarrateTaskRunningCount(), 1);
  EXPECT_TRUE(queue.AddNarrateTask({.ID = 43}));
  EXPECT_EQ(queue.GetNarrateTaskQueueCount(), 1);
  gate.release(42);
  gate.release(43);
  ASSERT_TRUE(gate.waitStarted(2));
  EXPECT_EQ(gate.started(), (std::vector<int64_t>{42, 43}));
}

TEST_F(NarrateQueueTest, ConcurrentFirstCallsCreateOneQueue) {
  std::vector<std::thread> threads;
  std::vector<TaskQueue*> seen(8);
  // Each thread writes its own slot of a vector sized beforehand, so no lock is needed.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &queue.initNarrateTaskQueue(); });
  for (auto& t : threads) t.join();
  for (auto* q : seen) EXPECT_EQ(q, seen[0]);
}

}  // namespace mireval::narration
