// The bound `Core` service: thin operations for the page that forward to the modules. Each concern
// registers its own operations under the service name "Core"; this file holds the queue's.
#pragma once

#include <memory>
#include <mutex>

#include "base/bindings.hpp"
#include "base/shell_context.hpp"
#include "narration/narrate_queue.hpp"

namespace mireval::core {

class Core {
 public:
  explicit Core(narration::NarrateQueue& queue) : queue_{queue} {}

  bool AddNarrateTask(const narration::NarrateTaskInfo& info) { return queue_.AddNarrateTask(info); }
  void InitNarrateTaskQueue() { queue_.InitNarrateTaskQueue(); }
  int GetNarrateTaskQueueCount() const { return queue_.GetNarrateTaskQueueCount(); }
  int GetNarrateTaskRunningCount() const { return queue_.GetNarrateTaskRunningCount(); }

  void Start(std::shared_ptr<ShellContext> shell);
  std::shared_ptr<ShellContext> shell() const;

 private:
  narration::NarrateQueue& queue_;
  mutable std::mutex mutex_;
  std::shared_ptr<ShellContext> shell_;
};

// Registers the queue operations as Core.AddNarrateTask, Core.GetNarrateTaskQueueCount,
// Core.GetNarrateTaskRunningCount and Core.InitNarrateTaskQueue.
void bindCore(Bindings& bindings, Core& core);

}  // namespace mireval::core
