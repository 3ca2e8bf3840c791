// Captures log lines for the fixture's lifetime so tests can assert on what was logged.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace mireval::test {

class LogCapture {
 public:
  LogCapture() {
    log::setSink([this](std::string_view m) {
      std::lock_guard lock{mutex_};
      lines_.emplace_back(m);
    });
  }
  ~LogCapture() { log::setSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock{mutex_};
    return lines_;
  }
  bool contains(const std::string& text) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace mireval::test
