// The desktop mode where only a system browser can show the page (Windows, until a WebView2 shell
// exists): the browser-mode server on a free loopback port, with its origin checks and run key, and the
// system's Edge (or Chrome) showing it as an app window. Closing that window ends run(); the page's
// "quit" closes the window. Window operations map to what an app window does by itself (it reloads,
// opens URLs and is sized and dragged by its own frame); the others are no-ops.
#pragma once

#include <span>
#include <string>

#include "shell/page_files.hpp"
#include "shell/shell.hpp"

namespace mireval::shell {

struct AppWindowOptions {
  std::span<const PageFile> page;
  // The browser program; empty: the first of Edge and Chrome found where they install.
  std::string browser;
  // The browser's own profile folder for this program (created when missing).
  std::string profileDir;
};

class AppWindowShell : public Shell {
 public:
  explicit AppWindowShell(AppWindowOptions options);

  // Fails when no browser is found or it cannot be started; otherwise returns when its window closes
  // or the page quits.
  Status run(Environment& env) override;

 private:
  AppWindowOptions options_;
};

}  // namespace mireval::shell
