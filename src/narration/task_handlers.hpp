// The backend's subscriptions to the push channel's "clipTask" and "cancelTask" events: the first queues
// the task, the second stops it (or reports a task the queue does not know as stopped). Handlers run on
// event-bus tasks and return quickly.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "contract/task_status.hpp"
#include "events/event_bus.hpp"
#include "narration/narrate_queue.hpp"

namespace mireval::narration {

// Pushes a task status to the cloud: task id, status, optional message, optional result path.
using StatusPusher = std::function<Status(int64_t id, contract::TaskStatus status, std::optional<std::string> message,
                                          std::optional<std::string> path)>;

class TaskHandlers {
 public:
  TaskHandlers(NarrateQueue& queue, StatusPusher pushStatus) : queue_{queue}, pushStatus_{std::move(pushStatus)} {}

  // "clipTask": create the queue if needed, then queue the task.
  void QueueNarrate(const events::Args& args);
  // "cancelTask": stop a waiting or running task; any other id is reported as stopped (FAIL "任务已停止").
  void StopNarrate(const events::Args& args);

  // Subscribes both handlers for the life of the bus.
  void subscribe(events::EventBus& bus);

 private:
  NarrateQueue& queue_;
  StatusPusher pushStatus_;
};

}  // namespace mireval::narration
