// Desktop notifications. The application id is always "Mireval". Implementations are thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace mireval::desktop {

inline constexpr const char* kApplicationId = "Mireval";

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one notification. Fails when no notification service answered; callers usually only log it.
  virtual Status notify(const std::string& title, const std::string& message) = 0;
};

struct Notification {
  std::string title;
  std::string message;
};

// Remembers every notification instead of showing it (tests, headless runs).
class RecordingNotifier : public Notifier {
 public:
  Status notify(const std::string& title, const std::string& message) override;
  std::vector<Notification> shown() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
};

}  // namespace mireval::desktop
