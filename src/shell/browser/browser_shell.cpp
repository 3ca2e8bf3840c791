#include "shell/browser/browser_shell.hpp"

#include <cstdio>
#include <optional>

#include <boost/asio.hpp>

#include "base/log.hpp"
#include "net/listener.hpp"
#include "shell/browser/browser_sessions.hpp"

namespace mireval::shell {

// Bridge calls run on executor tasks that may finish after run() returned, so the bridge lives as long as
// the shell, which must outlive the executor's tasks. The network loop runs on run()'s own thread (the
// listener has none), so stop() may come from anywhere, a connection's handler too.
struct BrowserShell::Impl {
  explicit Impl(uint16_t port) : listener{net::ListenOptions{.host = "127.0.0.1", .port = port, .threads = 0}} {}
  net::Listener listener;
  std::optional<Bridge> bridge;
};

BrowserShell::BrowserShell(BrowserOptions options)
    : options_{std::move(options)}, impl_{std::make_unique<Impl>(options_.port)} {}

BrowserShell::~BrowserShell() = default;

void BrowserShell::stop() {
  impl_->listener.stop();
}

Status BrowserShell::run(Environment& env) {
  if (auto listening = impl_->listener.listen(); !listening) {
    return fail(
        errors::format("browser mode cannot listen on 127.0.0.1:{}: {}", options_.port, listening.error().message()));
  }

  auto hub = std::make_shared<PageHub>([this] { stop(); });
  impl_->bridge.emplace(env.bindings, env.bus, env.executor, [this](const json::Json& message) {
    // The tab reloads, opens URLs and resizes itself; only quitting needs the backend.
    if (message["op"] == "quit") stop();
  });
  auto server = std::make_shared<BrowserServer>();
  server->page = options_.page;
  server->port = impl_->listener.port();
  server->key = env.pageKey;
  server->bridge = &*impl_->bridge;
  server->hub = hub;
  server->pageReady = [&executor = env.executor, ready = env.hooks.onReady] {
    if (ready) executor.post(ready);
  };

  env.hooks.onStartup(hub);
  impl_->listener.start([server](boost::asio::ip::tcp::socket socket) { startHttpSession(std::move(socket), server); });
  // Printed for the person (or harness) who started us: opening this address is how the page gets
  // the run key.
  std::printf("browser mode: http://127.0.0.1:%u/?key=%s\n", static_cast<unsigned>(server->port), server->key.c_str());
  std::fflush(stdout);
  if (options_.onListening) options_.onListening(server->port);
  impl_->listener.run();
  log::line("browser mode: stopped");
  return {};
}

}  // namespace mireval::shell
