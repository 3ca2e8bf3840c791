// Waiting for something another thread or process does, without a fixed sleep. The limit is generous
// on purpose: several builds share two cores, and a condition that holds returns at once anyway.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace mireval::test {

inline constexpr std::chrono::milliseconds kEventuallyLimit{std::chrono::seconds(20)};

// True as soon as `condition` holds, false when it still does not after `limit`.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kEventuallyLimit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace mireval::test
