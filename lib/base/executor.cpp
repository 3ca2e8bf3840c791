/*
 * Feeds one mutex-guarded queue to worker threads that all run the same loop. Posting starts a
 * thread or wakes one; a worker drops the lock while its task runs, then retakes it to update the
 * counters that posting and idle waiting rely on.
 */
#include "base/executor.hpp"

#include "base/log.hpp"

namespace mireval {

// With zero threads, posted tasks would never run.
Executor::Executor(std::size_t maxThreads) : maxThreads_{maxThreads < 1 ? 1 : maxThreads} {}

Executor::~Executor() {
  {
    std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void Executor::post(std::function<void()> task) {
  std::lock_guard lock{mutex_};
  queue_.push_back(std::move(task));
  // A woken thread counts as idle until it retakes the lock, hence the comparison with the whole
  // queue: one idle thread and two queued tasks start another.
  if (idleThreads_ < queue_.size() && threads_.size() < maxThreads_) {
    threads_.emplace_back([this] { loop(); });
  } else {
    wake_.notify_one();
  }
}

void Executor::waitIdle() {
  std::unique_lock lock{mutex_};
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void Executor::loop() {
  std::unique_lock lock{mutex_};
  for (;;) {
    ++idleThreads_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idleThreads_;
    if (queue_.empty()) return;  // stopping and drained
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      log::info("background task failed: {}", e.what());
    } catch (...) {
      log::line("background task failed");
    }
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace mireval
