/*
 * Drives one Boost.Beast WebSocket, plain or over TLS, from blocking calls. open() builds an Impl
 * whose thread runs the io_context, then resolves, connects and shakes hands step by step; read,
 * writeText and close later use the stream this leaves behind. Each step goes through await, which
 * posts the asynchronous operation to the I/O thread and blocks the caller on a future. Past a
 * limit the resolver is cancelled or the socket dropped, so that the operation fails and the wait
 * can end.
 */
#include "cloud_client/ws_connection.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <variant>

namespace mireval::cloud_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

using PlainWs = websocket::stream<beast::tcp_stream>;
using SecureWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// In bytes, 16,777,216. A longer incoming message makes the read fail.
constexpr std::size_t kMessageLimit = 16 * 1024 * 1024;

}  // namespace

struct WsConnection::Impl {
  using Done = std::function<void(beast::error_code)>;

  explicit Impl(const WsEndpoint& e, std::chrono::milliseconds limit)
      : where{e.host + ":" + e.port}, timeout{limit}, work{io.get_executor()} {
    // Started in the body, when the other members are built, because io.run() uses io at once. The
    // work guard keeps run() from returning while nothing is pending.
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    // Handlers still queued after stop() do not run, so no caller may be waiting in await when the
    // Impl is destroyed.
    asio::post(io, [this] {
      dropSocket();
      io.stop();
    });
    thread.join();
  }

  // Starts `op` on the I/O thread and waits for its completion. When `limit` passes first, `onLimit`
  // runs on the I/O thread (it must make the operation finish) and the result is "timed out".
  beast::error_code await(const std::function<void(Done)>& op, std::optional<std::chrono::milliseconds> limit,
                          const std::function<void()>& onLimit) {
    // `op` must call its Done exactly once: a promise takes one value, and the wait ends only with
    // it. `op` may hold references to the caller's locals because await does not return before
    // that.
    std::promise<beast::error_code> promise;
    auto result = promise.get_future();
    asio::post(io, [&] { op([&promise](beast::error_code ec) { promise.set_value(ec); }); });
    if (limit && result.wait_for(*limit) == std::future_status::timeout) {
      asio::post(io, onLimit);
      // No limit this time: the operation may still use the caller's buffers until it completes.
      // The answer stays "timed out" even if it succeeded in the meantime.
      result.wait();
      return beast::error::timeout;
    }
    return result.get();
  }

  beast::tcp_stream& lowest() {
    return std::visit([](auto& ws) -> beast::tcp_stream& { return beast::get_lowest_layer(*ws); }, ws);
  }

  bool hasStream() const {
    return std::visit([](const auto& ws) { return ws != nullptr; }, ws);
  }

  void dropSocket() {
    // After a failed resolve no stream exists yet, and the destructor still comes through here.
    if (!hasStream()) return;
    beast::error_code ignored;
    // Closing makes pending operations complete with an error, which releases whoever waits in
    // await. Errors are ignored because the socket may be closed already.
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().socket().close(ignored);
  }

  Error failure(std::string_view step, const beast::error_code& ec) const {
    return errors::format("{} {}: {}", step, where, ec.message());
  }

  Status connect(const WsEndpoint& e);
  template <class Stream>
  Status handshake(Stream& stream, const WsEndpoint& e);

  std::string where;
  std::chrono::milliseconds timeout;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  ssl::context tls{ssl::context::tls_client};
  // Declared after io and tls so that it is destroyed before them, as the stream refers to both.
  // Until connect assigns a stream it holds a null PlainWs pointer.
  std::variant<std::unique_ptr<PlainWs>, std::unique_ptr<SecureWs>> ws;
  std::atomic<bool> closed{false};
  std::thread thread;
};

Status WsConnection::Impl::connect(const WsEndpoint& e) {
  tcp::resolver resolver{io};
  tcp::resolver::results_type endpoints;
  auto ec = await(
      [&](Done done) {
        resolver.async_resolve(e.host, e.port, [&, done](beast::error_code err, tcp::resolver::results_type r) {
          endpoints = std::move(r);
          done(err);
        });
      },
      timeout, [&] { resolver.cancel(); });
  if (ec) return fail(failure("resolve", ec));

  if (e.secure) {
    tls.set_default_verify_paths();
    tls.set_verify_mode(ssl::verify_peer);
    auto secure = std::make_unique<SecureWs>(io, tls);
    // Names the host in the TLS handshake, so that a server with several certificates can pick the
    // right one; the callback below then checks the certificate against the same host.
    if (!SSL_set_tlsext_host_name(secure->next_layer().native_handle(), e.host.c_str())) {
      return fail(errors::format("TLS {}: cannot set the server name", where));
    }
    secure->next_layer().set_verify_callback(ssl::host_name_verification(e.host));
    ws = std::move(secure);
  } else {
    ws = std::make_unique<PlainWs>(io);
  }

  // lowest() dereferences the stream, so `ws` must be set by now. The resolved endpoints are tried
  // in turn until one accepts.
  ec =
      await([&](Done done) { lowest().async_connect(endpoints, [done](beast::error_code err, auto&&) { done(err); }); },
            timeout, [this] { dropSocket(); });
  if (ec) return fail(failure("connect", ec));
  return std::visit([&](auto& stream) { return handshake(*stream, e); }, ws);
}

template <class Stream>
Status WsConnection::Impl::handshake(Stream& stream, const WsEndpoint& e) {
  if constexpr (std::is_same_v<Stream, SecureWs>) {
    auto ec = await([&](Done done) { stream.next_layer().async_handshake(ssl::stream_base::client, done); }, timeout,
                    [this] { dropSocket(); });
    if (ec) return fail(failure("TLS handshake", ec));
  }
  // Handshake limit, idle limit and keep-alive pings, in that order. With no idle limit, a quiet
  // channel is not cut off by Beast.
  websocket::stream_base::timeout limits{timeout, websocket::stream_base::none(), false};
  stream.set_option(limits);
  // Must be set before async_handshake, which builds the request that the decorator edits.
  stream.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "ZUVO V3.0"); }));
  stream.read_message_max(kMessageLimit);
  auto ec = await([&](Done done) { stream.async_handshake(e.hostHeader, e.target, done); }, timeout,
                  [this] { dropSocket(); });
  if (ec) return fail(failure("WebSocket handshake", ec));
  return {};
}

WsConnection::WsConnection(std::unique_ptr<Impl> impl) : impl_{std::move(impl)} {}
WsConnection::~WsConnection() = default;

Result<std::unique_ptr<WsConnection>> WsConnection::open(const WsEndpoint& endpoint,
                                                         std::chrono::milliseconds timeout) {
  auto impl = std::make_unique<Impl>(endpoint, timeout);
  if (auto connected = impl->connect(endpoint); !connected) return fail(connected.error());
  return std::unique_ptr<WsConnection>(new WsConnection(std::move(impl)));
}

Result<std::string> WsConnection::read() {
  // A fresh buffer for each call, so one message never runs into the next. The wait has no limit
  // because the next message may be long in coming; closing the connection ends it.
  beast::flat_buffer buffer;
  auto ec = impl_->await(
      [&](Impl::Done done) {
        std::visit([&](auto& ws) { ws->async_read(buffer, [done](beast::error_code err, std::size_t) { done(err); }); },
                   impl_->ws);
      },
      std::nullopt, {});
  if (ec) return fail(impl_->failure("read", ec));
  return beast::buffers_to_string(buffer.data());
}

Status WsConnection::writeText(std::string_view text) {
  auto ec = impl_->await(
      [&](Impl::Done done) {
        std::visit(
            [&](auto& ws) {
              ws->text(true);
              // Beast does not copy the text; the view need only stay valid until await returns. A
              // write that times out drops the socket and so fails a pending read too.
              ws->async_write(asio::buffer(text.data(), text.size()),
                              [done](beast::error_code err, std::size_t) { done(err); });
            },
            impl_->ws);
      },
      impl_->timeout, [this] { impl_->dropSocket(); });
  if (ec) return fail(impl_->failure("write", ec));
  return {};
}

Status WsConnection::close() {
  // Only the first call runs the closing handshake. A later one returns success at once, even
  // while the first is still waiting.
  if (impl_->closed.exchange(true)) return {};
  auto ec = impl_->await(
      [&](Impl::Done done) {
        std::visit([&](auto& ws) { ws->async_close(websocket::close_code::normal, done); }, impl_->ws);
      },
      impl_->timeout, [this] { impl_->dropSocket(); });
  asio::post(impl_->io, [this] { impl_->dropSocket(); });
  // An aborted operation means the socket went away during the close, which is the wanted end
  // anyway.
  if (ec && ec != asio::error::operation_aborted) return fail(impl_->failure("close", ec));
  return {};
}

}  // namespace mireval::cloud_client
