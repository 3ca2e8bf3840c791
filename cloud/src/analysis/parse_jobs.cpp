/*
 * Tracks the context of each queued or running job by material id under one mutex. Cancelling only
 * flags a context; the entry stays until the job's own task ends and removes it.
 */
#include "analysis/parse_jobs.hpp"

namespace mireval::cloud {

ParseJobs::~ParseJobs() {
  stop();
}

void ParseJobs::start(int64_t materialId, std::function<void(const ContextPtr&)> job) {
  auto context = Context::create();
  {
    std::lock_guard lock{mutex_};
    if (stopped_) return;
    auto [first, last] = running_.equal_range(materialId);
    for (auto it = first; it != last; ++it) it->second->cancel();
    running_.emplace(materialId, context);
  }
  executor_.post([this, materialId, context, job = std::move(job)] {
    if (!context->cancelled()) job(context);
    std::lock_guard lock{mutex_};
    auto [first, last] = running_.equal_range(materialId);
    for (auto it = first; it != last; ++it) {
      // A cancelled predecessor may still be listed under this id, so the entry is matched by
      // context.
      if (it->second == context) {
        running_.erase(it);
        break;
      }
    }
  });
}

void ParseJobs::cancel(int64_t materialId) {
  std::lock_guard lock{mutex_};
  auto [first, last] = running_.equal_range(materialId);
  for (auto it = first; it != last; ++it) it->second->cancel();
}

void ParseJobs::stop() {
  {
    std::lock_guard lock{mutex_};
    stopped_ = true;
    for (auto& [id, context] : running_) context->cancel();
  }
  // Waits with the mutex released, because each ending task locks it to remove its entry.
  executor_.waitIdle();
}

}  // namespace mireval::cloud
