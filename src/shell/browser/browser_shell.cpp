#include "shell/browser/browser_shell.hpp"

#include <cstdio>
#include <optional>

#include <boost/asio.hpp>

#include "base/log.hpp"
#include "base/os.hpp"
#include "shell/browser/browser_sessions.hpp"

namespace mireval::shell {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

void acceptNext(tcp::acceptor& acceptor, std::shared_ptr<const BrowserServer> server) {
  acceptor.async_accept([&acceptor, server](boost::system::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) startHttpSession(std::move(socket), server);
    acceptNext(acceptor, server);
  });
}

}  // namespace

// Bridge calls run on executor tasks that may finish after run() returned, so the bridge lives as long as
// the shell, which must outlive the executor's tasks.
struct BrowserShell::Impl {
  net::io_context io{1};
  std::optional<Bridge> bridge;
};

BrowserShell::BrowserShell(BrowserOptions options) : options_{std::move(options)}, impl_{std::make_unique<Impl>()} {}

BrowserShell::~BrowserShell() = default;

void BrowserShell::stop() { impl_->io.stop(); }

Status BrowserShell::run(Environment& env) {
  tcp::acceptor acceptor{impl_->io};
  boost::system::error_code ec;
  tcp::endpoint endpoint{net::ip::make_address_v4("127.0.0.1"), options_.port};
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && os::listenersReuseAddress()) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail(errors::format("browser mode cannot listen on 127.0.0.1:{}: {}", options_.port, ec.message()));

  auto hub = std::make_shared<PageHub>([this] { stop(); });
  impl_->bridge.emplace(env.bindings, env.bus, env.executor, [this](const json::Json& message) {
    // The tab reloads, opens URLs and resizes itself; only quitting needs the backend.
    if (message["op"] == "quit") stop();
  });
  auto server = std::make_shared<BrowserServer>();
  server->page = options_.page;
  server->port = acceptor.local_endpoint().port();
  server->key = env.pageKey;
  server->bridge = &*impl_->bridge;
  server->hub = hub;
  server->pageReady = [&executor = env.executor, ready = env.hooks.onReady] {
    if (ready) executor.post(ready);
  };

  env.hooks.onStartup(hub);
  acceptNext(acceptor, server);
  // Printed for the person (or harness) who started us: opening this address is how the page gets
  // the run key.
  std::printf("browser mode: http://127.0.0.1:%u/?key=%s\n", static_cast<unsigned>(server->port), server->key.c_str());
  std::fflush(stdout);
  if (options_.onListening) options_.onListening(server->port);
  impl_->io.run();
  log::line("browser mode: stopped");
  return {};
}

}  // namespace mireval::shell
