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
      self->outbox_.push_back(std::move(m));
      if (self->outbox_.size() == 1) self->writeNext();
    });
  }

 private:
  void onAccepted(beast::error_code ec) {
    if (ec) return log::info("browser mode: bridge handshake failed: {}", ec.message());
    server_->hub->join(weak_from_this());
    if (server_->pageReady) server_->pageReady();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;  // the page went away or reloaded
      self->handleMessage();
      self->read();
    });
  }

  void handleMessage() {
    auto text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    std::weak_ptr<BridgeSession> weak = shared_from_this();
    server_->bridge->handle(text, [weak](std::string reply) {
      if (auto self = weak.lock()) self->send(std::move(reply));
    });
  }

  void writeNext() {
    ws_.text(true);
    ws_.async_write(net::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->outbox_.clear();
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->writeNext();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<const BrowserServer> server_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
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
  res.set(http::field::cache_control, "no-cache");
  res.keep_alive(req.keep_alive());
  if (req.method() == http::verb::get) res.body() = std::string{file->data};
  res.prepare_payload();
  if (req.method() == http::verb::head) res.content_length(file->data.size());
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
      if (view(req.target()) != "/bridge" || !isOwnOrigin(origin, server_->port)) {
        log::info("browser mode: refused a bridge connection from origin \"{}\"", origin);
        return respond(textResponse(req, http::status::forbidden, "forbidden origin\n"));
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
