// The browser shell's context: every connected page receives the backend's events; dialogs answer from
// the test dialog file; quit ends the shell's run. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell_context.hpp"

namespace mireval::shell {

// One open bridge connection; send() may be called from any thread and never blocks.
class PageConnection {
 public:
  virtual ~PageConnection() = default;
  virtual void send(std::string message) = 0;
};

class PageHub : public ShellContext {
 public:
  explicit PageHub(std::function<void()> quit) : quit_{std::move(quit)} {}

  // The connection receives every later event until it is gone.
  void join(std::weak_ptr<PageConnection> connection);

  void emitToPage(std::string_view name, const json::Json& args) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  Result<std::vector<std::string>> openMultipleFilesDialog(const OpenDialogOptions& options) override;
  void quit() override;

 private:
  std::function<void()> quit_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<PageConnection>> connections_;
};

}  // namespace mireval::shell
