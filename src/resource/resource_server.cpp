#include "resource/resource_server.hpp"

#include <cstdlib>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/os.hpp"
#include "resource/file_sender.hpp"
#include "resource/http_session.hpp"

namespace mireval::resource {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Failures of accept() that concern one connection or a passing shortage, after which listening goes on.
bool isPassing(const boost::system::error_code& ec) {
  return ec == net::error::connection_aborted || ec == net::error::connection_reset ||
         ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
         ec == net::error::interrupted || ec == net::error::try_again;
}

void endProcess(const Error& e) {
  log::info("资源服务启动失败: {}", e.message());
  std::_Exit(1);
}

}  // namespace

struct ResourceServer::Impl {
  explicit Impl(ResourceServerOptions o) : options{std::move(o)} {}

  ~Impl() {
    ioc.stop();
    for (auto& t : threads) t.join();
  }

  Status listen() {
    boost::system::error_code ec;
    tcp::endpoint endpoint{net::ip::make_address_v4("127.0.0.1"), options.port};
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && os::listenersReuseAddress()) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      boost::system::error_code ignored;
      acceptor.close(ignored);
      return fail(errors::format("listen tcp 127.0.0.1:{}: {}", options.port, ec.message()));
    }
    port = acceptor.local_endpoint().port();
    return {};
  }

  void accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (!ec) {
        // Answers are written as a head and a body: without this the body's first segment waits for
        // the peer's delayed acknowledgement of the head.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        startHttpSession(std::move(socket), router);
        return accept();
      }
      if (isPassing(ec)) return retryAcceptSoon();
      auto failure = options.onServeFailure ? options.onServeFailure : endProcess;
      failure(errors::format("accept: {}", ec.message()));
    });
  }

  void retryAcceptSoon() {
    retryTimer.expires_after(std::chrono::milliseconds(100));
    retryTimer.async_wait([this](boost::system::error_code ec) {
      if (!ec) accept();
    });
  }

  ResourceServerOptions options;
  Executor callbacks{16};
  std::shared_ptr<const Router> router;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::steady_timer retryTimer{ioc};
  std::vector<std::thread> threads;
  uint16_t port{0};
};

ResourceServer::ResourceServer(ResourceServerOptions options) : impl_{std::make_unique<Impl>(std::move(options))} {}

ResourceServer::~ResourceServer() = default;

Status ResourceServer::start() {
  // The probe and the serving listener are one socket: once the port is ours, nobody can take it
  // between probing and serving.
  if (auto listening = impl_->listen(); !listening) {
    log::info("资源服务启动失败: {}", listening.error().message());
    if (impl_->options.notify) impl_->options.notify("资源服务启动失败", "请确认软件是否被重复打开");
    return listening;
  }
  Impl& impl = *impl_;
  impl.router = std::make_shared<const Router>(
      impl.port, impl.options.publicDir, impl.options.key, impl.options.onNarrate,
      [&impl](std::function<void()> task) { impl.callbacks.post(std::move(task)); });
  impl.accept();
  for (std::size_t i = 0; i < std::max<std::size_t>(1, impl.options.ioThreads); ++i) {
    impl.threads.emplace_back([&impl] {
      blockBrokenPipeSignal();
      impl.ioc.run();
    });
  }
  return {};
}

uint16_t ResourceServer::port() const { return impl_->port; }

}  // namespace mireval::resource
