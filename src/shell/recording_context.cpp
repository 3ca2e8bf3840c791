/*
 * Stands in for a page by keeping events, dialog requests and the quit wish in memory, where other
 * threads can read or wait for them. One mutex guards all of that state, and readers get copies,
 * so a result does not change while the backend goes on emitting. Emitting stores the event first,
 * then wakes waiters and calls the observer.
 */
#include "shell/recording_context.hpp"

#include <algorithm>

namespace mireval::shell {

// The observer is copied under the lock and called after it is released, so it may call back into
// this object, for example events(), without deadlocking on the non-recursive mutex. A call
// already under way can still reach an observer that onEmit has just replaced.
void RecordingContext::emitToPage(std::string_view name, const json::Json& args) {
  RecordedEvent ev{std::string{name}, args};
  std::function<void(const RecordedEvent&)> observer;
  {
    std::lock_guard lock{mutex_};
    events_.push_back(ev);
    observer = observer_;
  }
  changed_.notify_all();
  if (observer) observer(ev);
}

// Takes no lock itself, since the call below locks the same mutex. It uses up one whole scripted
// answer and returns its first path; the other paths are dropped.
Result<std::string> RecordingContext::openFileDialog(const OpenDialogOptions& options) {
  auto paths = openMultipleFilesDialog(options);
  if (!paths) return fail(paths.error());
  return paths->empty() ? std::string{} : paths->front();
}

Result<std::vector<std::string>> RecordingContext::openMultipleFilesDialog(const OpenDialogOptions& options) {
  std::lock_guard lock{mutex_};
  // The request is recorded before the answer is looked up, so dialogs answered as cancelled show
  // up in dialogRequests() too.
  dialogRequests_.push_back(options);
  if (scripted_.empty()) return std::vector<std::string>{};
  auto next = std::move(scripted_.front());
  scripted_.pop_front();
  return next;
}

void RecordingContext::quit() {
  {
    std::lock_guard lock{mutex_};
    quit_ = true;
  }
  changed_.notify_all();
}

void RecordingContext::onEmit(std::function<void(const RecordedEvent&)> observer) {
  std::lock_guard lock{mutex_};
  observer_ = std::move(observer);
}

void RecordingContext::scriptDialog(std::vector<std::string> paths) {
  std::lock_guard lock{mutex_};
  scripted_.push_back(std::move(paths));
}

std::vector<RecordedEvent> RecordingContext::events() const {
  std::lock_guard lock{mutex_};
  return events_;
}

std::vector<RecordedEvent> RecordingContext::events(std::string_view name) const {
  std::lock_guard lock{mutex_};
  std::vector<RecordedEvent> out;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(out), [&](const auto& e) { return e.name == name; });
  return out;
}

// Counts from the first recorded event, so events delivered before the call count as well and a
// late waiter does not hang. The wait releases the mutex while it sleeps, which lets emitToPage
// add the next event.
bool RecordingContext::waitFor(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock{mutex_};
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(
               std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.name == name; })) >= count;
  });
}

bool RecordingContext::quitRequested() const {
  std::lock_guard lock{mutex_};
  return quit_;
}

std::vector<OpenDialogOptions> RecordingContext::dialogRequests() const {
  std::lock_guard lock{mutex_};
  return dialogRequests_;
}

}  // namespace mireval::shell
