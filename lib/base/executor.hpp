// Runs background tasks on a bounded pool of threads that grows on demand: a new thread starts only when
// every existing one is busy, up to `maxThreads`; past that, tasks wait in arrival order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mireval {

class Executor {
 public:
  explicit Executor(std::size_t maxThreads = 64);
  // Lets queued and running tasks finish, then joins every thread.
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Thread-safe. A task that throws is caught and logged; the thread lives on.
  void post(std::function<void()> task);
  // Blocks until no task is queued or running. For tests and orderly exits.
  void waitIdle();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t maxThreads_;
  std::size_t idleThreads_{0};
  std::size_t running_{0};
  bool stopping_{false};
};

}  // namespace mireval
