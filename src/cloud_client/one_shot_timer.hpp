// A re-armable one-shot timer with a thread of its own: at most one firing is pending, arming again
// replaces it. Internal to the cloud module. Thread-safe; arm() and disarm() may be called from inside
// the callback. The callback runs on the timer's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mireval::cloud_client {

class OneShotTimer {
 public:
  OneShotTimer();
  ~OneShotTimer() { shutdown(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  // Ignored after shutdown().
  void arm(std::chrono::milliseconds delay, std::function<void()> callback);
  // Drops the pending firing, if any; a callback already running goes on.
  void disarm();
  bool armed() const;
  // Drops the pending firing, waits for a running callback and ends the thread. Not from the callback.
  void shutdown();

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point deadline_{};
  std::function<void()> callback_;
  bool stopping_{false};
  std::thread thread_;
};

}  // namespace mireval::cloud_client
