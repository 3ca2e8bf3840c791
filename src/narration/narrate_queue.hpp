// The process's one narration queue, created on first use (the first clipTask or AddNarrateTask) with the
// worker count read once from the settings. Thread-safe.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "config/app_config.hpp"
#include "narration/task_queue.hpp"

namespace mireval::narration {

// 1 to 5 workers; any other setting (0 when unset, negative, 6 or more) gives 1.
int workerCount(int64_t concurrency);

class NarrateQueue {
 public:
  NarrateQueue(config::AppConfig& appConfig, TaskQueue::Processor processor,
               TaskQueue::StoppedWhileWaiting onStoppedWhileWaiting = {});

  // Creates the queue on the first call, reading `concurrency` from the settings file then; later calls
  // return the same queue.
  TaskQueue& initNarrateTaskQueue();
  // The queue, or null while it does not exist.
  TaskQueue* existing() const { return queue_.load(); }

  // Stops the queue if it exists (see TaskQueue::stop); for orderly ends of tests and tools.
  void shutdown() {
    if (auto* q = existing()) q->stop();
  }

  // Bound operations of Core.
  bool AddNarrateTask(const NarrateTaskInfo& info);
  // Kept for the page contract: the page calls it, but the queue is created on first use anyway.
  void InitNarrateTaskQueue() {}
  int GetNarrateTaskQueueCount() const;
  int GetNarrateTaskRunningCount() const;

 private:
  config::AppConfig& appConfig_;
  TaskQueue::Processor processor_;
  TaskQueue::StoppedWhileWaiting onStoppedWhileWaiting_;
  std::once_flag once_;
  std::unique_ptr<TaskQueue> owned_;
  std::atomic<TaskQueue*> queue_{nullptr};
};

}  // namespace mireval::narration
