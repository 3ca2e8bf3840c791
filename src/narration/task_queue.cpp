/*
 * Runs tasks on a fixed set of threads that pop from a bounded channel. Beside the channel, mutex_
 * guards the ids that wait, the stop marks set on them and the contexts of the running tasks,
 * which is how duplicates are refused and stops find their task.
 */
#include "narration/task_queue.hpp"

#include "base/log.hpp"

namespace mireval::narration {

TaskQueue::TaskQueue(Processor processor, int concurrency, StoppedWhileWaiting onStoppedWhileWaiting)
    : maxWorkers_{concurrency < 1 ? 1 : concurrency},
      processor_{std::move(processor)},
      onStoppedWhileWaiting_{std::move(onStoppedWhileWaiting)} {
  // Started from the constructor's body, when all members exist, because the workers use them at
  // once.
  start();
  log::info("解说任务队列初始化完成，并发数: {}", maxWorkers_);
}

void TaskQueue::stop() {
  std::call_once(stopOnce_, [this] {
    // Closed before the cancelling, so that a worker released by its cancelled context finds no
    // further task.
    taskChan_.close(true);
    {
      std::lock_guard lock{mutex_};
      for (auto& [id, ctx] : runningTasks_) ctx->cancel();
    }
    // Joined without the lock: a worker needs mutex_ to remove its finished task, so holding it
    // here would deadlock.
    for (auto& w : workers_) w.join();
  });
}

void TaskQueue::start() {
  {
    std::lock_guard lock{mutex_};
    if (running_) return;
    running_ = true;
  }
  for (int i = 0; i < maxWorkers_; ++i) workers_.emplace_back([this] { worker(); });
}

void TaskQueue::worker() {
  while (auto task = taskChan_.pop()) executeTask(*task);
  log::line("任务队列工作协程已退出");
}

void TaskQueue::AddTask(const Task& task) {
  {
    std::lock_guard lock{mutex_};
    // A second copy would share the first one's bookkeeping and corrupt it.
    if (pendingTasks_.contains(task.ID) || runningTasks_.contains(task.ID)) {
      log::info("任务[{}]已在队列中，忽略重复添加", task.ID);
      return;
    }
    // Registered before the push, since a worker may take the task the moment it is in the
    // channel.
    pendingTasks_.insert(task.ID);
  }
  // The lock is not held here, because push can block on a full channel while the workers need
  // mutex_ to finish their tasks. A refused push takes the registration back.
  if (!taskChan_.push(task)) {
    std::lock_guard lock{mutex_};
    pendingTasks_.erase(task.ID);
    return;
  }
  log::info("任务[{}]已添加到队列", task.ID);
}

bool TaskQueue::takeStopRequest(int64_t id) {
  std::lock_guard lock{mutex_};
  pendingTasks_.erase(id);
  // Removing the mark in the same locked step keeps it from stopping a later task with the same
  // id.
  return stopWhileWaiting_.erase(id) > 0;
}

void TaskQueue::executeTask(const Task& task) {
  if (takeStopRequest(task.ID)) {
    log::info("任务[{}]在等待时已被停止，不再执行", task.ID);
    try {
      if (onStoppedWhileWaiting_) onStoppedWhileWaiting_(task);
    } catch (const std::exception& e) {
      log::info("任务[{}]执行过程中发生 panic: {}", task.ID, e.what());
    }
    return;
  }
  auto ctx = Context::create();
  {
    std::lock_guard lock{mutex_};
    runningTasks_[task.ID] = ctx;
  }
  log::info("开始执行任务[{}]", task.ID);
  try {
    processor_(ctx, task);
  } catch (const std::exception& e) {
    // An exception leaving a thread's function would end the process.
    log::info("任务[{}]执行过程中发生 panic: {}", task.ID, e.what());
  } catch (...) {
    log::info("任务[{}]执行过程中发生 panic: {}", task.ID, "unknown failure");
  }
  {
    std::lock_guard lock{mutex_};
    runningTasks_.erase(task.ID);
  }
  log::info("任务[{}]执行完成", task.ID);
}

void TaskQueue::StopTask(int64_t id) {
  std::lock_guard lock{mutex_};
  if (auto it = runningTasks_.find(id); it != runningTasks_.end()) {
    log::info("停止任务[{}]", id);
    it->second->cancel();
  } else if (pendingTasks_.contains(id)) {
    log::info("停止任务[{}]", id);
    stopWhileWaiting_.insert(id);
  }
}

bool TaskQueue::IsTaskInQueue(int64_t id) const {
  std::lock_guard lock{mutex_};
  return runningTasks_.contains(id) || pendingTasks_.contains(id);
}

int TaskQueue::GetRunningTaskCount() const {
  std::lock_guard lock{mutex_};
  return static_cast<int>(runningTasks_.size());
}

int TaskQueue::GetTaskCount() const {
  return static_cast<int>(taskChan_.size());
}

}  // namespace mireval::narration
