// A processor double for queue tests: records the order tasks start in and holds each one until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/context.hpp"
#include "events/event_bus.hpp"
#include "narration/task.hpp"

namespace mireval::narration::test {

// One mutex guards all fields, and one condition variable serves both the held tasks and the
// waiting test, so every change wakes all waiters.
class Gate {
 public:
  // Cancelling the context does not end the wait; only a release does. Released ids are kept, so a
  // task released beforehand passes straight through.
  void run(const ContextPtr& ctx, const Task& task) {
    std::unique_lock lock{m_};
    started_.push_back(task.ID);
    contexts_[task.ID] = ctx;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_.contains(task.ID); });
  }
  void release(int64_t id) {
    std::lock_guard lock{m_};
    released_.insert(id);
    changed_.notify_all();
  }
  // Counts all starts so far, including tasks that have since finished; false means the timeout
  // passed first.
  bool waitStarted(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock{m_};
    return changed_.wait_for(lock, timeout, [&] { return started_.size() >= n; });
  }
  std::vector<int64_t> started() {
    std::lock_guard lock{m_};
    return started_;
  }
  ContextPtr context(int64_t id) {
    std::lock_guard lock{m_};
    // A task that has not started yields a null context, so wait for its start first.
    return contexts_[id];
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<int64_t> started_;
  std::set<int64_t> released_;
  std::map<int64_t, ContextPtr> contexts_;
};

inline mireval::events::Args payload(const std::string& json) {
  return {mireval::events::RawJson{json}};
}

}  // namespace mireval::narration::test
