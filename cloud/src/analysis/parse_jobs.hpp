// The analyses of materials being parsed, on workers of their own so that a long film never holds up
// a request or the cloud's other background work. Each analysis has its own cancellation: a new parse
// of the same material, the material's deletion or the cloud's stop cancels it. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "base/context.hpp"
#include "base/executor.hpp"

namespace mireval::cloud {

class ParseJobs {
 public:
  explicit ParseJobs(std::size_t workers) : executor_{workers} {}
  ~ParseJobs();
  ParseJobs(const ParseJobs&) = delete;
  ParseJobs& operator=(const ParseJobs&) = delete;

  // Queues the analysis; an earlier one of the same material is cancelled.
  void start(int64_t materialId, std::function<void(const ContextPtr&)> job);
  void cancel(int64_t materialId);
  // Cancels every queued and running analysis and waits until none runs.
  void stop();

 private:
  std::mutex mutex_;
  std::multimap<int64_t, ContextPtr> running_;
  bool stopped_{false};
  Executor executor_;
};

}  // namespace mireval::cloud
