#include "resource/resource_server.hpp"

#include <cstdlib>

#include <boost/asio.hpp>

#include "base/executor.hpp"
#include "base/log.hpp"
#include "net/listener.hpp"
#include "resource/file_sender.hpp"
#include "resource/http_session.hpp"

namespace mireval::resource {
namespace {

using tcp = boost::asio::ip::tcp;

void endProcess(const Error& e) {
  log::info("资源服务启动失败: {}", e.message());
  std::_Exit(1);
}

}  // namespace

// Members end in reverse order: the listener first (its threads, then the connections), the router
// the connections share, and last the callbacks' executor, which waits for the running ones.
struct ResourceServer::Impl {
  explicit Impl(ResourceServerOptions o)
      : options{std::move(o)},
        listener{net::ListenOptions{
            .host = "127.0.0.1",
            .port = options.port,
            .threads = std::max<std::size_t>(1, options.ioThreads),
            .onThreadStart = blockBrokenPipeSignal,
            .onAcceptFailure = options.onServeFailure ? options.onServeFailure : endProcess,
        }} {}

  ResourceServerOptions options;
  Executor callbacks{16};
  std::shared_ptr<const Router> router;
  net::Listener listener;
};

ResourceServer::ResourceServer(ResourceServerOptions options) : impl_{std::make_unique<Impl>(std::move(options))} {}

ResourceServer::~ResourceServer() = default;

Status ResourceServer::start() {
  Impl& impl = *impl_;
  // The probe and the serving listener are one socket: once the port is ours, nobody can take it
  // between probing and serving.
  if (auto listening = impl.listener.listen(); !listening) {
    auto failure = errors::format("listen tcp 127.0.0.1:{}: {}", impl.options.port, listening.error().message());
    log::info("资源服务启动失败: {}", failure.message());
    if (impl.options.notify) impl.options.notify("资源服务启动失败", "请确认软件是否被重复打开");
    return fail(std::move(failure));
  }
  impl.router = std::make_shared<const Router>(
      impl.listener.port(), impl.options.publicDir, impl.options.key, impl.options.onNarrate,
      [&impl](std::function<void()> task) { impl.callbacks.post(std::move(task)); });
  impl.listener.start([router = impl.router](tcp::socket socket) {
    // Answers are written as a head and a body: without this the body's first segment waits for the
    // peer's delayed acknowledgement of the head.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    startHttpSession(std::move(socket), router);
  });
  return {};
}

uint16_t ResourceServer::port() const {
  return impl_->listener.port();
}

}  // namespace mireval::resource
