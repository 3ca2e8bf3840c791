/*
 * Runs one pending callback on a thread of its own once its delay has passed. arm, disarm and
 * shutdown change the shared state under the mutex and wake the loop, which then looks at it
 * afresh.
 */
#include "cloud_client/one_shot_timer.hpp"

namespace mireval::cloud_client {

OneShotTimer::OneShotTimer() : thread_{[this] { loop(); }} {}

void OneShotTimer::arm(std::chrono::milliseconds delay, std::function<void()> callback) {
  std::lock_guard lock{mutex_};
  if (stopping_) return;
  deadline_ = std::chrono::steady_clock::now() + delay;
  // Arming again replaces the pending callback and its deadline.
  callback_ = std::move(callback);
  changed_.notify_all();
}

void OneShotTimer::disarm() {
  std::lock_guard lock{mutex_};
  callback_ = nullptr;
  changed_.notify_all();
}

bool OneShotTimer::armed() const {
  std::lock_guard lock{mutex_};
  return static_cast<bool>(callback_);
}

void OneShotTimer::shutdown() {
  {
    std::lock_guard lock{mutex_};
    stopping_ = true;
    callback_ = nullptr;
    changed_.notify_all();
  }
  // Waits for a running callback to finish, so shutdown must not be called from inside one.
  if (thread_.joinable()) thread_.join();
}

void OneShotTimer::loop() {
  std::unique_lock lock{mutex_};
  while (!stopping_) {
    if (!callback_) {
      changed_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < deadline_) {
      changed_.wait_until(lock, deadline_);
      continue;
    }
    auto fire = std::move(callback_);
    // Cleared before unlocking, so the callback may arm the timer again.
    callback_ = nullptr;
    lock.unlock();
    fire();
    fire = nullptr;  // what the callback holds is released outside the lock
    lock.lock();
  }
}

}  // namespace mireval::cloud_client
