/*
 * Stores notifications in memory under a mutex; shown() returns a copy, so later additions don't
 * disturb its reader.
 */
#include "desktop/notifier.hpp"

namespace mireval::desktop {

Status RecordingNotifier::notify(const std::string& title, const std::string& message) {
  std::lock_guard lock{mutex_};
  shown_.push_back({title, message});
  return {};
}

std::vector<Notification> RecordingNotifier::shown() const {
  std::lock_guard lock{mutex_};
  return shown_;
}

}  // namespace mireval::desktop
