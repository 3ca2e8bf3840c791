// The in-process shell: records every event the backend delivers to the page and answers dialogs with
// scripted choices. Used by the test suites and as the page-less shell of headless runs.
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

class TestShell : public ShellContext {
 public:
  void emitToPage(std::string_view name, const json::Json& args) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  Result<std::vector<std::string>> openMultipleFilesDialog(const OpenDialogOptions& options) override;
  void quit() override;

  // Every later page delivery is also passed here (headless runs log them).
  void onEmit(std::function<void(const RecordedEvent&)> observer);
  // The next dialogs answer with these paths (an empty list: the user cancelled).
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
