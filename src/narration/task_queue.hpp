// The narration task queue: tasks wait in arrival order (at most 1000 in the hand-off) and a fixed number
// of worker threads run them through a processor, each with its own cancellation context. The queue knows
// nothing about narration. All public operations are thread-safe.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/context.hpp"
#include "events/event_bus.hpp"
#include "narration/bounded_channel.hpp"
#include "narration/task.hpp"

namespace mireval::narration {

class TaskQueue {
 public:
  // Runs one task on a worker thread. May throw: the worker logs it and lives on.
  using Processor = std::function<void(ContextPtr context, const Task& task)>;
  // Runs on a worker instead of the processor when a task was asked to stop while it was still waiting.
  using StoppedWhileWaiting = std::function<void(const Task& task)>;

  static constexpr std::size_t kCapacity = 1000;

  // Creates the queue and starts max(concurrency, 1) workers.
  TaskQueue(Processor processor, int concurrency, StoppedWhileWaiting onStoppedWhileWaiting = {});
  ~TaskQueue() { stop(); }
  // Stops the queue for good: waiting tasks are dropped, running ones are cancelled, every worker is
  // joined, and later additions are dropped. Idempotent; must not be called from a worker.
  void stop();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Queues a task; an id already waiting or running is logged and dropped. Blocks while 1000 tasks wait.
  // Events are decoded where they arrive (decodePayload<Task>), never here.
  void AddTask(const Task& task);
  // Cancels a running task's context (it stays counted until its processor returns), or marks a waiting
  // task so that it is not run when its turn comes.
  void StopTask(int64_t id);
  bool IsTaskInQueue(int64_t id) const;
  int GetRunningTaskCount() const;
  // Tasks waiting in the hand-off (a snapshot).
  int GetTaskCount() const;
  int maxWorkers() const { return maxWorkers_; }

 private:
  void start();
  void worker();
  void executeTask(const Task& task);
  bool takeStopRequest(int64_t id);

  mutable std::mutex mutex_;
  BoundedChannel<Task> taskChan_{kCapacity};
  bool running_{false};
  int maxWorkers_;
  Processor processor_;
  StoppedWhileWaiting onStoppedWhileWaiting_;
  std::set<int64_t> pendingTasks_;
  std::set<int64_t> stopWhileWaiting_;
  std::map<int64_t, ContextPtr> runningTasks_;
  std::vector<std::thread> workers_;
  std::once_flag stopOnce_;
};

}  // namespace mireval::narration
