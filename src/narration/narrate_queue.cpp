/*
 * Builds the task queue behind a once flag and publishes it through an atomic pointer. Adding a
 * task goes through the creating call, while the two count methods only look at the pointer and
 * answer 0 as long as no queue exists.
 */
#include "narration/narrate_queue.hpp"

#include "base/log.hpp"

namespace mireval::narration {

int workerCount(int64_t concurrency) {
  return concurrency >= 1 && concurrency <= 5 ? static_cast<int>(concurrency) : 1;
}

NarrateQueue::NarrateQueue(config::AppConfig& appConfig, TaskQueue::Processor processor,
                           TaskQueue::StoppedWhileWaiting onStoppedWhileWaiting)
    : appConfig_{appConfig},
      processor_{std::move(processor)},
      onStoppedWhileWaiting_{std::move(onStoppedWhileWaiting)} {}

TaskQueue& NarrateQueue::initNarrateTaskQueue() {
  std::call_once(once_, [this] {
    int n = workerCount(appConfig_.GetConfig().Concurrency);
    owned_ = std::make_unique<TaskQueue>(processor_, n, onStoppedWhileWaiting_);
    // Stored after construction has finished, so a thread that reads a non-null pointer without
    // the once flag gets a complete queue.
    queue_.store(owned_.get());
    log::line("解说任务处理器初始化完成");
  });
  return *queue_.load();
}

bool NarrateQueue::AddNarrateTask(const NarrateTaskInfo& info) {
  initNarrateTaskQueue().AddTask(info);
  return true;
}

int NarrateQueue::GetNarrateTaskQueueCount() const {
  auto* q = existing();
  return q ? q->GetTaskCount() : 0;
}

int NarrateQueue::GetNarrateTaskRunningCount() const {
  auto* q = existing();
  return q ? q->GetRunningTaskCount() : 0;
}

}  // namespace mireval::narration
