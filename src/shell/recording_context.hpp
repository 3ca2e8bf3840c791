// The shell context of a run without a page: records every event the backend delivers to the page
// (headless runs log each one as it comes; tests read and wait on them) and quits by recording the wish.
// Dialogs have no one to ask: they answer as cancelled, unless a test has scripted the choices
// (scriptDialog, which only tests call).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell_context.hpp"

namespace mireval::shell {

struct RecordedEvent {
  std::string name;
  json::Json args;  // the argument list as the page would receive it
};

class RecordingContext final : public ShellContext {
 public:
  void emitToPage(std::string_view name, const json::Json& args) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  Result<std::vector<std::string>> openMultipleFilesDialog(const OpenDialogOptions& options) override;
  void quit() override;

  // Every later page delivery is also passed here (headless runs log them).
  void onEmit(std::function<void(const RecordedEvent&)> observer);
  // For tests: the next dialogs answer with these paths (an empty list: the user cancelled).
  void scriptDialog(std::vector<std::string> paths);

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events(std::string_view name) const;
  // Waits until an event of that name has been delivered `count` times in all; false on time-out.
  bool waitFor(std::string_view name, std::size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool quitRequested() const;
  std::vector<OpenDialogOptions> dialogRequests() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::function<void(const RecordedEvent&)> observer_;
  std::deque<std::vector<std::string>> scripted_;
  std::vector<OpenDialogOptions> dialogRequests_;
  bool quit_{false};
};

}  // namespace mireval::shell
