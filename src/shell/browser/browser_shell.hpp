// Browser mode: an HTTP server on 127.0.0.1 that serves the embedded page and carries the bridge protocol
// over a WebSocket at /bridge, so the page runs in any browser tab (development, end-to-end tests).
//
// Only requests whose Host names this server on loopback are served, and /bridge only accepts a page of
// this server's own origin. The start-up hook runs once before the server accepts anyone; the page-loaded
// hook runs on an executor task for every bridge connection. Window operations map to what a tab can do:
// the page reloads and opens URLs itself, size and drag are no-ops, "quit" ends run(). Open-file dialogs
// answer from MIREVAL_TEST_DIALOG_FILE (shell/scripted_dialog.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "shell/page_files.hpp"
#include "shell/shell.hpp"

namespace mireval::shell {

inline constexpr uint16_t kDefaultBrowserPort = 31322;

struct BrowserOptions {
  uint16_t port{kDefaultBrowserPort};  // 0: any free port
  std::span<const PageFile> page;
  // Called on the serving thread once the server listens, with the port it got.
  std::function<void(uint16_t port)> onListening;
};

class BrowserShell : public Shell {
 public:
  explicit BrowserShell(BrowserOptions options);
  ~BrowserShell() override;

  // Fails when the port cannot be bound; otherwise serves on the calling thread until quit or stop().
  Status run(Environment& env) override;
  // Thread-safe; makes run() return. Harmless before or after a run.
  void stop();

 private:
  struct Impl;
  BrowserOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mireval::shell
