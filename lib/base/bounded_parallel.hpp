// Running one job per item with at most N at a time, each on a thread of its own (the jobs block on
// networks and tools, not on the CPU). Header-only; thread-safe as far as the jobs are.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ranges>
#include <thread>
#include <vector>

namespace mireval::parallel {

// Calls `job(item)` for every item of `items` (by reference) with at most `limit` (at least 1) calls
// running at once, and returns when every started call has returned. `stopped` is asked before each
// start; once it says true nothing more starts and the result is false. A job must not throw.
template <std::ranges::range Items, class Job>
bool forEachBounded(Items& items, std::size_t limit, Job job, const std::function<bool()>& stopped = {}) {
  if (limit == 0) limit = 1;
  std::mutex mutex;
  std::condition_variable freed;
  std::size_t running = 0;
  bool complete = true;
  {
    std::vector<std::jthread> threads;
    for (auto& item : items) {
      {
        std::unique_lock lock{mutex};
        freed.wait(lock, [&] { return running < limit; });
      }
      if (stopped && stopped()) {
        complete = false;
        break;
      }
      {
        std::lock_guard lock{mutex};
        ++running;
      }
      threads.emplace_back([&, target = &item] {
        job(*target);
        std::lock_guard lock{mutex};
        --running;
        freed.notify_one();
      });
    }
  }  // joins every thread
  return complete;
}

}  // namespace mireval::parallel
