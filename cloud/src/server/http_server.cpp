// The cloud's one Beast file, on the shared server skeleton (lib/net): only its routes' hand-off to the
// executor, its body limits per path and its push sessions are its own.
#include "server/http_server.hpp"

#include <algorithm>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/log.hpp"
#include "base/text.hpp"
#include "net/http_session.hpp"
#include "net/listener.hpp"
#include "net/websocket_session.hpp"

namespace mireval::cloud {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The head is read under the largest body limit any path has; the path's own follows (bodyLimitFor).
// A connection that is being closed keeps reading what its client still sends for two seconds.
net::Limits cloudLimits(const ServerOptions& options) {
  net::Limits limits;
  limits.bodyLimit =
      static_cast<std::uint64_t>(std::max({options.bodyLimit, options.sampleBodyLimit, options.jsonBodyLimit}));
  limits.headerLimit = 64 * 1024;
  limits.idleTimeout = std::chrono::seconds(120);
  limits.linger = std::chrono::seconds(2);
  limits.messageLimit = 1024 * 1024;
  limits.queueLimit = 1000;
  return limits;
}

// What the connections of one server have in common. Sessions hold it by shared_ptr, so it lasts
// as long as the last of them; the executor is a plain reference and must outlive them all.
struct Shared {
  ServerHooks hooks;
  Executor& executor;
  ServerOptions limits;
  // Computed from `limits`, so it must stay declared after it: members are initialised in
  // declaration order.
  net::Limits connection{cloudLimits(limits)};

  // Compares the path as sent, without its query and not decoded. With "/up" listed, "/up?x=1"
  // matches, but "/up/" or a percent-encoded spelling falls to the JSON limit. A path on both
  // lists gets the upload limit.
  int64_t bodyLimitFor(std::string_view target) const {
    auto path = target.substr(0, target.find('?'));
    auto listed = [path](const std::vector<std::string>& paths) {
      return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    if (listed(limits.uploadPaths)) return limits.bodyLimit;
    if (listed(limits.samplePaths)) return limits.sampleBodyLimit;
    return limits.jsonBodyLimit;
  }
};

// Copies everything out of the request, body included, so that upgrade() can still hand the
// original to the WebSocket handshake. Repeated headers stay separate entries in the order they
// came.
HttpRequest toPlain(const net::StringRequest& req, std::string peer) {
  HttpRequest plain;
  plain.method = std::string(req.method_string());
  splitTarget(req.target(), plain.path, plain.query);
  for (const auto& field : req) {
    plain.headers.emplace_back(text::asciiLower(field.name_string()), std::string(field.value()));
  }
  plain.body = req.body();
  plain.peer = std::move(peer);
  return plain;
}

// One push connection, turning the WebSocket session's events into the server's hooks. The number
// that admitPush returned is kept as account_ and given back unchanged to pushOpened. Opening and
// messages pass a shared_ptr to the session; its end is reported from the destructor.
class PushSession : public PushSink, public net::WebSocketSession {
 public:
  PushSession(beast::tcp_stream stream, std::shared_ptr<Shared> shared, int64_t account)
      : WebSocketSession{std::move(stream), shared->connection}, shared_{std::move(shared)}, account_{account} {}

  // No shared_ptr to this object can be made any more, so the hook gets the bare address, to be
  // used as a lookup key. It runs on whichever thread drops the last reference. A session that
  // never opened reports nothing.
  ~PushSession() override {
    if (opened_ && shared_->hooks.pushClosed) shared_->hooks.pushClosed(this);
  }

  void send(std::string text) override { sendText(std::move(text)); }
  void close() override { closeGracefully(); }

 private:
  std::shared_ptr<PushSession> self() { return std::static_pointer_cast<PushSession>(shared_from_this()); }

  void onOpen() override {
    // Set before the hook runs, so a connection announced to pushOpened is also announced to
    // pushClosed.
    opened_ = true;
    if (shared_->hooks.pushOpened) shared_->hooks.pushOpened(account_, self());
  }

  void onMessage(std::string text) override {
    if (shared_->hooks.pushReceived) shared_->hooks.pushReceived(self(), text);
  }

  void onOverflow() override {
    log::info("push connection of account {} does not read; closing it", account_);
    startClose();
  }

  std::shared_ptr<Shared> shared_;
  int64_t account_;
  bool opened_{false};
};

// One client connection. An ordinary request becomes a plain value, is handled on the executor and
// returns to the connection to be written. An upgrade request skips the executor and, once
// admitted, moves the stream into a PushSession.
class CloudSession : public net::HttpSession {
 public:
  CloudSession(tcp::socket&& socket, std::shared_ptr<Shared> shared)
      : HttpSession{std::move(socket), shared->connection}, shared_{std::move(shared)} {}

 private:
  std::uint64_t bodyLimitFor(const http::request_header<>& head) const override {
    // The target is rebuilt from pointer and length because Beast's string view type need not be
    // std::string_view.
    return static_cast<std::uint64_t>(shared_->bodyLimitFor({head.target().data(), head.target().size()}));
  }

  void onUnreadable(http::status status) override {
    if (status == http::status::payload_too_large) {
      // Keep-alive is off because the rest of the body was not read and would be taken for the
      // next request. 11 is how Beast writes HTTP/1.1; no request version is at hand here.
      return write(HttpResponse::text(413, "request body too large"), false, 11);
    }
    HttpSession::onUnreadable(status);
  }

  std::shared_ptr<CloudSession> self() { return std::static_pointer_cast<CloudSession>(shared_from_this()); }

  // Handlers may block: they run on the executor, and the answer comes back to the connection's strand.
  void onRequest(net::StringRequest req) override {
    if (websocket::is_upgrade(req)) return upgrade(std::move(req));
    bool keepAlive = req.keep_alive();
    unsigned version = req.version();
    // `self` keeps the session alive while the handler waits and runs. The request is converted
    // before posting, as `req` ends with this function.
    shared_->executor.post([self = self(), plain = toPlain(req, peerAddress()), keepAlive, version] {
      HttpResponse response;
      try {
        response = self->shared_->hooks.handle(plain);
      } catch (const std::exception& e) {
        log::info("处理请求 {} 出错: {}", plain.path, e.what());
        // The client gets a fixed text; the exception's own message goes only to the log.
        response = HttpResponse::text(500, "internal error");
      }
      // The lambda is mutable so that the response, with its body, can be moved on rather than
      // copied.
      asio::post(self->executor(), [self, response = std::move(response), keepAlive, version]() mutable {
        self->write(std::move(response), keepAlive, version);
      });
    });
  }

  // The path is checked before admission, so a request for another path never reaches admitPush.
  // That hook runs right here, not on the executor, and the time it takes is spent on the
  // connection's own thread. Without the hook every upgrade gets 401.
  void upgrade(net::StringRequest req) {
    HttpRequest plain = toPlain(req, peerAddress());
    if (plain.path != shared_->hooks.pushPath) return write(HttpResponse::text(404, "not found"), false, req.version());
    std::optional<int64_t> account = shared_->hooks.admitPush ? shared_->hooks.admitPush(plain) : std::nullopt;
    if (!account) return write(HttpResponse::text(401, "token refused"), false, req.version());
    // Has to be the last step: the stream now belongs to the push session, and this one can no
    // longer answer through write().
    std::make_shared<PushSession>(releaseStream(), shared_, *account)->accept(std::move(req));
  }

  void write(HttpResponse response, bool keepAlive, unsigned version) {
    http::response<http::string_body> res{static_cast<http::status>(response.status), version};
    res.set(http::field::server, "mireval-cloud");
    res.set(http::field::content_type, response.contentType);
    // set() replaces, so a response header may override the two above, and a repeated name keeps
    // its last value.
    for (const auto& [name, value] : response.headers) res.set(name, value);
    res.body() = std::move(response.body);
    res.keep_alive(keepAlive);
    // Derives Content-Length from the body, so it must follow the body's assignment.
    res.prepare_payload();
    send(std::move(res));
  }

  std::shared_ptr<Shared> shared_;
};

}  // namespace

struct HttpServer::Impl {
  // A thread count of 0 or less becomes 1; a negative one cast straight to size_t would turn into
  // a huge number.
  explicit Impl(const ServerOptions& options)
      : listener{net::ListenOptions{.host = options.host,
                                    .port = options.port,
                                    .reuseAddress = true,
                                    .threads = static_cast<std::size_t>(std::max(1, options.threads))}} {}

  std::shared_ptr<Shared> shared;
  net::Listener listener;
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_{std::move(impl)} {}

HttpServer::~HttpServer() {
  stop();
}

// Binds first and accepts afterwards, so a bad address or a taken port comes back as an error
// before any session exists.
Result<std::unique_ptr<HttpServer>> HttpServer::start(const ServerOptions& options, ServerHooks hooks,
                                                      Executor& executor) {
  auto impl = std::make_unique<Impl>(options);
  impl->shared = std::make_shared<Shared>(Shared{std::move(hooks), executor, options});
  if (auto listening = impl->listener.listen(); !listening) {
    const auto& reason = listening.error().message();
    if (listening.error().code() == "address") {
      return fail(errors::format("invalid listen address {}: {}", options.host, reason));
    }
    return fail(errors::format("cannot listen on {}:{}: {}", options.host, options.port, reason));
  }
  // Captures the shared state and not `impl`, which is moved into the server just below. Each
  // session is created in a shared_ptr because its handlers call shared_from_this().
  impl->listener.start([shared = impl->shared](tcp::socket socket) {
    std::make_shared<CloudSession>(std::move(socket), shared)->run();
  });
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

uint16_t HttpServer::port() const {
  return impl_->listener.port();
}

// The destructor calls this again after an explicit stop(), so the listener's stop() has to bear
// repeated calls.
void HttpServer::stop() {
  if (impl_) impl_->listener.stop();
}

}  // namespace mireval::cloud
