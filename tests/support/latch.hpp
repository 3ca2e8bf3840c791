// A one-shot meeting point for test threads, with std::latch's interface. std::latch itself is not used:
// MinGW's C++ library waits on it through a fallback that can miss the last count_down and sleep forever,
// which hung tests under Wine now and then.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace mireval::test {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_{count} {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void count_down(std::ptrdiff_t n = 1) {
    std::lock_guard lock{mutex_};
    count_ = count_ > n ? count_ - n : 0;
    if (count_ == 0) reached_.notify_all();
  }
  bool try_wait() {
    std::lock_guard lock{mutex_};
    return count_ == 0;
  }
  void wait() {
    std::unique_lock lock{mutex_};
    reached_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::ptrdiff_t count_;
};

}  // namespace mireval::test
