// A long step's percentage on its way to the page: passed on only when it has risen, and at most once
// per interval so that a fast transfer does not flood the page with events; 100 always goes through.
// Thread-safe: the figures of one step may come from several threads.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace mireval::materials {

class StepProgress {
 public:
  using Emit = std::function<void(int percent)>;
  static constexpr std::chrono::milliseconds kInterval{250};  // four a second at most

  explicit StepProgress(Emit emit, std::chrono::milliseconds interval = kInterval)
      : emit_{std::move(emit)}, interval_{interval} {}

  // `done` of `total` (total ≤ 0: nothing is known yet, nothing is said).
  void update(double done, double total);
  void update(int percent);

 private:
  Emit emit_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  int shown_{-1};
  std::chrono::steady_clock::time_point shownAt_{};
};

}  // namespace mireval::materials
