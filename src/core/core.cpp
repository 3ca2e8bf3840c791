#include "core/core.hpp"

namespace mireval::core {

void Core::Start(std::shared_ptr<ShellContext> shell) {
  std::lock_guard lock{mutex_};
  shell_ = std::move(shell);
}

std::shared_ptr<ShellContext> Core::shell() const {
  std::lock_guard lock{mutex_};
  return shell_;
}

void bindCore(Bindings& b, Core& core) {
  b.bind("Core", "AddNarrateTask", [&core](narration::NarrateTaskInfo info) { return core.AddNarrateTask(info); });
  b.bind("Core", "InitNarrateTaskQueue", [&core] { core.InitNarrateTaskQueue(); });
  b.bind("Core", "GetNarrateTaskQueueCount", [&core] { return core.GetNarrateTaskQueueCount(); });
  b.bind("Core", "GetNarrateTaskRunningCount", [&core] { return core.GetNarrateTaskRunningCount(); });
}

}  // namespace mireval::core
