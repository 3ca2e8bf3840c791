/*
 * Exercises TaskQueue, whose worker threads take tasks in arrival order and hand each one with a
 * Context to a processor callback. Most tests use a Gate as the processor, so a task stays running
 * until its id is released and the counts can be read meanwhile. StopTask cancels the context of a
 * running task, while a task stopped before its start is skipped and reported through a second
 * callback. What follows a release happens on the worker threads, so tests poll for it with
 * eventually.
 */
#include <gtest/gtest.h>

#include <thread>

#include "gate.hpp"
#include "narration/task_queue.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace mireval::narration {
using test::Gate;
using test::payload;

using mireval::test::eventually;

TEST(TaskQueueTest, OneWorkerRunsTasksInArrivalOrderAndCountsThem) {
  Gate gate;
  // The gate is declared before the queue, so it still exists while the queue's destructor joins
  // the workers.
  TaskQueue q{[&](ContextPtr ctx, const Task& t) { gate.run(ctx, t); }, 1};
  for (int id : {1, 2, 3}) q.AddTask(Task{.ID = id});
  ASSERT_TRUE(gate.waitStarted(1));
  // Task 1 no longer counts as waiting, which leaves 2 and 3, but its id is still found while it
  // runs.
  EXPECT_EQ(q.GetTaskCount(), 2);
  EXPECT_EQ(q.GetRunningTaskCount(), 1);
  EXPECT_TRUE(q.IsTaskInQueue(1));
  EXPECT_TRUE(q.IsTaskInQueue(3));

  for (int id : {1, 2, 3}) gate.release(id);
  ASSERT_TRUE(eventually([&] { return q.GetRunningTaskCount() == 0 && q.GetTaskCount() == 0; }));
  EXPECT_EQ(gate.started(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_FALSE(q.IsTaskInQueue(1));
}

TEST(TaskQueueTest, WorkerCountIsAtLeastOneAndAllRunAtOnce) {
  for (int concurrency : {0, -1, 1, 3}) {
    Gate gate;
    TaskQueue q{[&](ContextPtr ctx, const Task& t) { gate.run(ctx, t); }, concurrency};
    int expected = concurrency < 1 ? 1 : concurrency;
    EXPECT_EQ(q.maxWorkers(), expected);
    // One task more than there are workers: with 3 workers, tasks 1 to 3 run and the fourth is the
    // one left waiting.
    for (int id = 1; id <= expected + 1; ++id) q.AddTask(Task{.ID = id});
    ASSERT_TRUE(gate.waitStarted(static_cast<std::size_t>(expected)));
    EXPECT_EQ(q.GetRunningTaskCount(), expected);
    EXPECT_EQ(q.GetTaskCount(), 1);
    // Releases the waiting task too, so that no worker is still held when the queue is destroyed
    // at the end of the round.
    for (int id = 1; id <= expected + 1; ++id) gate.release(id);
  }
}

// Covers missing arguments, an argument that is not raw JSON text, and raw text that does not
// parse or has the wrong shape.
TEST(TaskQueueTest, MalformedEventPayloadsAreLoggedAndGiveNoTask) {
  struct Case {
    events::Args args;
    std::string logged;
  } cases[] = {
      {{}, "没有提供剪辑数据"},
      {{json::Json("plain text")}, "剪辑数据有误"},
      {{json::Json::parse(R"({"id": 4})")}, "剪辑数据有误"},  // decoded JSON is not raw JSON text
      {payload(R"({"id": "x"})"), "剪辑数据有误: "},
      {payload("not json"), "剪辑数据有误: "},
      {payload(R"([4])"), "剪辑数据有误: "},
  };
  for (const auto& c : cases) {
    mireval::test::LogCapture logs;
    EXPECT_FALSE(decodePayload<Task>(c.args).has_value());
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.lines()[0].starts_with(c.logged)) << logs.lines()[0];
    // Without the colon the text is the whole line; with it, a reason follows that is not
    // compared.
    if (c.logged == "剪辑数据有误") {
      EXPECT_EQ(logs.lines()[0], c.logged);
    }
  }
}

TEST(TaskQueueTest, DecodesIdAndSpeekIgnoringOtherKeys) {
  Gate gate;
  std::vector<Task> seen;
  std::mutex m;
  TaskQueue q{[&](ContextPtr ctx, const Task& t) {
                {
                  // The task is stored before the gate sees it, so once two tasks have started,
                  // both entries are there.
                  std::lock_guard lock{m};
                  seen.push_back(t);
                }
                gate.run(ctx, t);
              },
              1};
  q.AddTask(*decodePayload<Task>(payload(R"({"id": 7, "other": [1]})")));
  q.AddTask(*decodePayload<Task>(payload(R"({"id": 8, "speek": true})")));
  gate.release(7);
  gate.release(8);
  ASSERT_TRUE(gate.waitStarted(2));
  std::lock_guard lock{m};
  EXPECT_EQ(seen[0].ID, 7);
  EXPECT_FALSE(seen[0].Speek);
  EXPECT_EQ(seen[1].ID, 8);
  EXPECT_TRUE(seen[1].Speek);
}

TEST(TaskQueueTest, StopCancelsARunningTaskWhichStaysCountedUntilItReturns) {
  Gate gate;
  TaskQueue q{[&](ContextPtr ctx, const Task& t) { gate.run(ctx, t); }, 1};
  q.AddTask(Task{.ID = 5});
  ASSERT_TRUE(gate.waitStarted(1));
  auto ctx = gate.context(5);
  EXPECT_FALSE(ctx->cancelled());
  q.StopTask(5);
  EXPECT_TRUE(ctx->cancelled());
  // Cancelling only asks the processor to stop. The id and the running count remain until the
  // processor returns.
  EXPECT_TRUE(q.IsTaskInQueue(5));
  EXPECT_EQ(q.GetRunningTaskCount(), 1);
  gate.release(5);
  EXPECT_TRUE(eventually([&] { return !q.IsTaskInQueue(5); }));
  q.StopTask(99);  // unknown: nothing happens
}

TEST(TaskQueueTest, TaskStoppedWhileWaitingIsNotRunButReported) {
  Gate gate;
  std::vector<int64_t> stopped;
  std::mutex m;
  TaskQueue q{[&](ContextPtr ctx, const Task& t) { gate.run(ctx, t); }, 1,
              [&](const Task& t) {
                std::lock_guard lock{m};
                stopped.push_back(t.ID);
              }};
  q.AddTask(Task{.ID = 1});
  ASSERT_TRUE(gate.waitStarted(1));
  q.AddTask(Task{.ID = 2});
  q.AddTask(Task{.ID = 3});
  // Stopping a waiting task does not take its id out at once; it is gone by the time the worker
  // has finished task 3.
  q.StopTask(2);
  EXPECT_TRUE(q.IsTaskInQueue(2));
  gate.release(1);
  // Task 2 is deliberately not released: if it ran, it would hold the only worker and the wait
  // below would fail.
  gate.release(3);
  // Task 3 was added after 2, so once it is done the single worker has passed 2 as well.
  ASSERT_TRUE(eventually([&] { return q.GetRunningTaskCount() == 0 && q.GetTaskCount() == 0 && !q.IsTaskInQueue(3); }));
  EXPECT_EQ(gate.started(), (std::vector<int64_t>{1, 3}));
  std::lock_guard lock{m};
  EXPECT_EQ(stopped, std::vector<int64_t>{2});
  EXPECT_FALSE(q.IsTaskInQueue(2));
}

TEST(TaskQueueTest, ProcessorFailureIsLoggedAndTheWorkerGoesOn) {
  mireval::test::LogCapture logs;
  std::atomic<int> ran{0};
  TaskQueue q{[&](ContextPtr, const Task& t) {
                // Must not escape the worker thread, since an uncaught exception there would end
                // the whole program.
                if (t.ID == 1) throw std::runtime_error("boom");
                ++ran;
              },
              1};
  q.AddTask(Task{.ID = 1});
  q.AddTask(Task{.ID = 2});
  // With one worker, task 2 runs only after the failure of task 1 has been dealt with, so the log
  // line is already there.
  ASSERT_TRUE(eventually([&] { return ran == 1; }));
  EXPECT_TRUE(logs.contains("任务[1]执行过程中发生 panic: boom"));
  EXPECT_TRUE(eventually([&] { return !q.IsTaskInQueue(1) && q.GetRunningTaskCount() == 0; }));
}

TEST(TaskQueueTest, DuplicateIdIsDropped) {
  Gate gate;
  TaskQueue q{[&](ContextPtr ctx, const Task& t) { gate.run(ctx, t); }, 1};
  q.AddTask(Task{.ID = 1});
  ASSERT_TRUE(gate.waitStarted(1));
  q.AddTask(Task{.ID = 1});  // running
  q.AddTask(Task{.ID = 2});
  q.AddTask(Task{.ID = 2});  // waiting
  EXPECT_EQ(q.GetTaskCount(), 1);
  gate.release(1);
  gate.release(2);
  ASSERT_TRUE(eventually([&] { return gate.started().size() == 2 && q.GetRunningTaskCount() == 0; }));
  // Gives a duplicate that was wrongly accepted the time to start before the list is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gate.started(), (std::vector<int64_t>{1, 2}));
}

TEST(TaskQueueTest, DestroyingTheQueueCancelsRunningTasksAndJoinsWorkers) {
  // Declared outside the block, so the context can still be examined once the queue is gone.
  ContextPtr seen;
  std::atomic<bool> started{false};
  {
    // Two workers for one task, so the destructor has to end an idle worker as well as a busy one.
    TaskQueue q{[&](ContextPtr ctx, const Task&) {
                  seen = ctx;
                  started = true;
                  // Destruction would take the full thirty seconds if cancelling did not cut this
                  // sleep short.
                  ctx->sleepFor(std::chrono::seconds(30));
                },
                2};
    q.AddTask(Task{.ID = 1});
    ASSERT_TRUE(eventually([&] { return started.load(); }));
  }
  EXPECT_TRUE(seen->cancelled());
}

}  // namespace mireval::narration
