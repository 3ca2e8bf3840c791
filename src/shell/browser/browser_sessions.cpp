#include "shell/browser/browser_sessions.hpp"

#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/log.hpp"
#include "resource/run_key.hpp"
#include "shell/loopback_origin.hpp"

namespace mireval::shell {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

using Request = http::request<http::string_body>;

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }
beast::string_view view(std::string_view s) { return {s.data(), s.size()}; }

constexpr auto kIdleLimit = std::chrono::seconds(60);
constexpr std::uint64_t kRequestBodyLimit = 64 * 1024;
// A bridge call carries at most a settings record or a list of paths; events to the page can be larger.
constexpr std::size_t kBridgeMessageLimit = 16 * 1024 * 1024;
// A page that stops reading must not grow the program: past these, no further call is read until the
// page has taken its answers (TCP then holds the page's sends back) ...
constexpr std::size_t kCallsInFlightLimit = 32;
constexpr std::size_t kOutboxPauseBytes = 8 * 1024 * 1024;
// ... and a page that lets even its events pile up this high is disconnected; it reconnects when it
// comes back.
constexpr std::size_t kOutboxDropBytes = 64 * 1024 * 1024;

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view queryOf(std::string_view target) {
  auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

std::optional<std::string> headerOf(const Request& req, std::string_view name) {
  auto it = req.find(view(name));
  if (it == req.end()) return std::nullopt;
  return std::string{view(it->value())};
}

bool presentsRunKey(const Request& req, const std::string& key) {
  return resource::presentsKey(key, queryOf(view(req.target())), headerOf(req, resource::kRunKeyHeader),
                               headerOf(req, "Cookie"));
}

class BridgeSession : public PageConnection, public std::enable_shared_from_this<BridgeSession> {
 public:
  BridgeSession(beast::tcp_stream stream, std::shared_ptr<const BrowserServer> server)
      : ws_{std::move(stream)}, server_{std::move(server)} {}

  void accept(Request request) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kBridgeMessageLimit);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccepted(ec); });
  }

  void send(std::string message) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), m = std::move(message)]() mutable {
      self->enqueue(std::move(m));
    });
  }

 private:
  // Held by the answer callback of every message handed to the bridge; when the callback is gone (the
  // call answered, or the message needed no answer) the message no longer counts as in flight.
  struct InFlight {
    std::weak_ptr<BridgeSession> session;
    ~InFlight() {
      if (auto self = session.lock()) {
        net::post(self->ws_.get_executor(), [self] {
          --self->callsInFlight_;
          self->resumeReading();
        });
      }
    }
  };

  void onAccepted(beast::error_code ec) {
    if (ec) return log::info("browser mode: bridge handshake failed: {}", ec.message());
    server_->hub->join(weak_from_this());
    if (server_->pageReady) server_->pageReady();
    read();
  }

  bool mustWait() const { return callsInFlight_ >= kCallsInFlightLimit || outboxBytes_ >= kOutboxPauseBytes; }

  void read() {
    if (reading_ || closed_ || mustWait()) return;
    reading_ = true;
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->reading_ = false;
      if (ec) return;  // the page went away or reloaded
      self->handleMessage();
      self->read();
    });
  }

  void resumeReading() { read(); }

  void handleMessage() {
    auto text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    ++callsInFlight_;
    auto ticket = std::make_shared<InFlight>(weak_from_this());
    std::weak_ptr<BridgeSession> weak = shared_from_this();
    server_->bridge->handle(text, [weak, ticket](std::string reply) {
      if (auto self = weak.lock()) self->send(std::move(reply));
    });
  }

  void enqueue(std::string message) {
    if (closed_) return;
    if (outboxBytes_ >= kOutboxDropBytes) {
      log::info("browser mode: the page has not read {} bytes; its bridge is closed", outboxBytes_);
      return close();
    }
    outboxBytes_ += message.size();
    outbox_.push_back(std::move(message));
    if (outbox_.size() == 1) writeNext();
  }

  void writeNext() {
    ws_.text(true);
    ws_.async_write(net::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->outboxBytes_ -= self->outbox_.front().size();
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->writeNext();
      self->resumeReading();
    });
  }

  void close() {
    closed_ = true;
    outbox_.clear();
    outboxBytes_ = 0;
    beast::get_lowest_layer(ws_).close();
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<const BrowserServer> server_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  std::size_t outboxBytes_{0};
  std::size_t callsInFlight_{0};
  bool reading_{false};
  bool closed_{false};
};

http::response<http::string_body> textResponse(const Request& req, http::status status, std::string text) {
  http::response<http::string_body> res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(text);
  res.prepare_payload();
  return res;
}

http::response<http::string_body> pageResponse(const Request& req, const BrowserServer& server) {
  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    return textResponse(req, http::status::method_not_allowed, "method not allowed\n");
  }
  const PageFile* file = findPageFile(server.page, view(req.target()));
  if (file == nullptr) return textResponse(req, http::status::not_found, "not found\n");
  http::response<http::string_body> res{http::status::ok, req.version()};
  res.set(http::field::content_type, view(file->contentType));
  res.set(http::field::cache_control, view(cacheControlFor(file->path)));
  // The gzip copy made at build time goes to every client that takes it; the others get the file.
  std::string_view body = file->data;
  if (!file->gzip.empty()) {
    res.set(http::field::vary, "Accept-Encoding");
    if (acceptsGzip(view(req[http::field::accept_encoding]))) {
      res.set(http::field::content_encoding, "gzip");
      body = file->gzip;
    }
  }
  // The page opened at the printed address keeps the key as a cookie: its bridge and its media
  // requests to the resource server (same host, another port) then present it without asking.
  if (resource::presentsKey(server.key, queryOf(view(req.target())), std::nullopt, std::nullopt)) {
    res.set(http::field::set_cookie, resource::keyCookie(server.key));
  }
  res.keep_alive(req.keep_alive());
  if (req.method() == http::verb::get) res.body() = std::string{body};
  res.prepare_payload();
  if (req.method() == http::verb::head) res.content_length(body.size());
  return res;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(net::ip::tcp::socket socket, std::shared_ptr<const BrowserServer> server)
      : stream_{std::move(socket)}, server_{std::move(server)} {}

  void read() {
    parser_.emplace();
    parser_->body_limit(kRequestBodyLimit);
    stream_.expires_after(kIdleLimit);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->route(self->parser_->release());
    });
  }

 private:
  void route(Request req) {
    if (!isOwnHost(view(req[http::field::host]), server_->port)) {
      return respond(textResponse(req, http::status::forbidden, "forbidden host\n"));
    }
    std::string_view origin = view(req[http::field::origin]);
    if (websocket::is_upgrade(req)) {
      if (pathOf(view(req.target())) != "/bridge" || !isOwnOrigin(origin, server_->port)) {
        log::info("browser mode: refused a bridge connection from origin \"{}\"", origin);
        return respond(textResponse(req, http::status::forbidden, "forbidden origin\n"));
      }
      if (!presentsRunKey(req, server_->key)) {
        log::line("browser mode: refused a bridge connection without this run's key");
        return respond(textResponse(req, http::status::forbidden, "missing run key\n"));
      }
      auto session = std::make_shared<BridgeSession>(std::move(stream_), server_);
      return session->accept(std::move(req));
    }
    if (!origin.empty() && !isOwnOrigin(origin, server_->port)) {
      return respond(textResponse(req, http::status::forbidden, "forbidden origin\n"));
    }
    respond(pageResponse(req, *server_));
  }

  void respond(http::response<http::string_body> res) {
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
      if (ec || !shared->keep_alive()) {
        self->stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
        return;
      }
      self->read();
    });
  }

  beast::tcp_stream stream_;
  std::shared_ptr<const BrowserServer> server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

void startHttpSession(net::ip::tcp::socket socket, std::shared_ptr<const BrowserServer> server) {
  std::make_shared<HttpSession>(std::move(socket), std::move(server))->read();
}

}  // namespace mireval::shell
