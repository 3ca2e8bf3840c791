/*
 * Shows the page in a system browser's app window, served by a BrowserShell on a loopback port.
 * run() settles the browser and the profile folder, then blocks in server.run(); once the server
 * listens, onListening starts the thread that runs the browser. Both threads share `closing` and
 * `failure`, and run() joins the window's thread before it reports a result.
 */
#include "shell/app_window/app_window_shell.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "base/context.hpp"
#include "base/environment.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "shell/app_window/app_window_command.hpp"
#include "shell/browser/browser_shell.hpp"

namespace mireval::shell {

namespace fs = std::filesystem;

namespace {

using utf8_path::pathOf;

bool isFile(const std::string& path) {
  std::error_code ec;
  // With the error_code overload a path that cannot be examined counts as no file instead of
  // throwing.
  return fs::is_regular_file(pathOf(path), ec);
}

}  // namespace

AppWindowShell::AppWindowShell(AppWindowOptions options) : options_{std::move(options)} {}

Status AppWindowShell::run(Environment& env) {
  std::string browser = options_.browser;
  if (browser.empty()) {
    auto found = app_window::findBrowser(app_window::browserCandidates(environment::get), isFile);
    if (!found) return fail(errors::make("找不到 Microsoft Edge 或 Google Chrome，无法打开窗口"));
    browser = *found;
  }
  std::error_code ec;
  fs::create_directories(pathOf(options_.profileDir), ec);
  if (ec) return fail(errors::format("mkdir {}: {}", options_.profileDir, ec.message()));

  // The window's browser runs in process::run on a thread of its own: its end (the user closed the
  // window) stops the server, and cancelling `closing` (the page quit) closes the window with its job.
  auto closing = Context::create();
  std::thread window;
  std::mutex failureMutex;
  std::optional<Error> failure;
  BrowserShell server{BrowserOptions{
      .port = 0,
      .page = options_.page,
      .onListening =
          [&](uint16_t port) {
            // Port 0 was asked for, so the real port is known only in this callback.
            auto url = fmt::format("http://127.0.0.1:{}/?key={}", port, env.pageKey);
            auto argv = app_window::appWindowCommand(browser, url, options_.profileDir, env.window);
            // `argv` is copied because it dies when this callback returns; what is captured by
            // reference belongs to run(), which outlives the thread by joining it.
            window = std::thread{[&, argv] {
              auto ended = process::run({.argv = argv, .capture = process::Capture::Discard, .context = closing});
              if (!ended) {
                std::lock_guard lock{failureMutex};
                failure = ended.error();
              }
              server.stop();
            }};
          },
  }};
  auto served = server.run(env);
  closing->cancel();
  // Cancelling has to come first, or this would wait until the user closed the window. The thread
  // is not joinable when the server never began listening.
  if (window.joinable()) window.join();
  if (!served) return served;
  if (failure) return fail(errors::wrap("打开窗口失败: %w", *failure));
  log::line("window closed");
  return {};
}

}  // namespace mireval::shell
