/*
 * Turns push events into calls on the narration queue; a payload that cannot be decoded ends the
 * handler without further action.
 */
#include "narration/task_handlers.hpp"

#include "base/log.hpp"

namespace mireval::narration {

using contract::TaskStatus;

namespace {

struct StopRequest {
  int64_t ID{0};
};
void from_json(const json::Json& j, StopRequest& r) {
  json::field(j, "id", r.ID);
}

}  // namespace

void TaskHandlers::QueueNarrate(const events::Args& args) {
  if (auto task = decodePayload<Task>(args)) queue_.initNarrateTaskQueue().AddTask(*task);
}

void TaskHandlers::StopNarrate(const events::Args& args) {
  auto request = decodePayload<StopRequest>(args);
  if (!request) return;
  // Looks the queue up without creating it, so a cancel that arrives before the first task starts
  // no workers.
  if (auto* q = queue_.existing(); q != nullptr && q->IsTaskInQueue(request->ID)) {
    q->StopTask(request->ID);
    return;
  }
  // No worker holds this id, so nothing in the queue would report its end.
  log::info("任务[{}]不在队列中，反馈任务已停止", request->ID);
  if (!pushStatus_) return;
  if (auto pushed = pushStatus_(request->ID, TaskStatus::Fail, "任务已停止", std::nullopt); !pushed) {
    log::info("反馈任务状态失败: {}", pushed.error().message());
  }
}

void TaskHandlers::subscribe(events::EventBus& bus) {
  // Both lambdas capture this object, so it must outlive their delivery by the bus.
  bus.on(contract::Event::ClipTask, [this](const events::Args& args) { QueueNarrate(args); });
  bus.on(contract::Event::CancelTask, [this](const events::Args& args) { StopNarrate(args); });
}

}  // namespace mireval::narration
