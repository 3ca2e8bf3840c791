#include "shell/browser/browser_sessions.hpp"

#include <chrono>
#include <optional>
#include <string_view>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/log.hpp"
#include "net/http_session.hpp"
#include "net/websocket_session.hpp"
#include "resource/run_key.hpp"
#include "shell/loopback_origin.hpp"

namespace mireval::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

using Request = net::StringRequest;

std::string_view view(beast::string_view s) {
  return {s.data(), s.size()};
}
beast::string_view view(std::string_view s) {
  return {s.data(), s.size()};
}

std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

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

// The bridge's limits. A bridge call carries at most a settings record or a list of paths; events to the
// page can be larger. A page that stops reading must not grow the program: past the pause, no further
// call is read until the page has taken its answers (TCP then holds the page's sends back), and a page
// that lets even its events pile up to the byte limit is disconnected; it reconnects when it comes back.
net::Limits browserLimits() {
  net::Limits limits;
  limits.bodyLimit = 64 * 1024;
  limits.idleTimeout = std::chrono::seconds(60);
  limits.messageLimit = 16 * 1024 * 1024;
  limits.readPauseBytes = 8 * 1024 * 1024;
  limits.queueByteLimit = 64 * 1024 * 1024;
  return limits;
}

const net::Limits kLimits = browserLimits();
// Calls handed to the bridge and not yet answered, past which no further call is read.
constexpr std::size_t kCallsInFlightLimit = 32;

class BridgeSession : public PageConnection, public net::WebSocketSession {
 public:
  BridgeSession(beast::tcp_stream stream, std::shared_ptr<const BrowserServer> server)
      : WebSocketSession{std::move(stream), kLimits}, server_{std::move(server)} {}

  void send(std::string message) override { sendText(std::move(message)); }

 private:
  // Held by the answer callback of every message handed to the bridge; when the callback is gone (the
  // call answered, or the message needed no answer) the message no longer counts as in flight.
  struct InFlight {
    std::weak_ptr<BridgeSession> session;
    ~InFlight() {
      if (auto self = session.lock()) {
        asio::post(self->executor(), [self] {
          --self->callsInFlight_;
          self->resumeReading();
        });
      }
    }
  };

  std::shared_ptr<BridgeSession> self() { return std::static_pointer_cast<BridgeSession>(shared_from_this()); }

  void onAcceptFailed(beast::error_code ec) override {
    log::info("browser mode: bridge handshake failed: {}", ec.message());
  }

  void onOpen() override {
    server_->hub->join(std::weak_ptr<PageConnection>{self()});
    if (server_->pageReady) server_->pageReady();
  }

  bool readingPaused() const override { return callsInFlight_ >= kCallsInFlightLimit; }

  void onMessage(std::string text) override {
    ++callsInFlight_;
    std::weak_ptr<BridgeSession> weak = self();
    auto ticket = std::make_shared<InFlight>(weak);
    server_->bridge->handle(text, [weak, ticket](std::string reply) {
      if (auto session = weak.lock()) session->send(std::move(reply));
    });
  }

  void onOverflow() override {
    log::info("browser mode: the page has not read {} bytes; its bridge is closed", queuedBytes());
    closeNow();
  }

  std::shared_ptr<const BrowserServer> server_;
  std::size_t callsInFlight_{0};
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

class BrowserSession : public net::HttpSession {
 public:
  BrowserSession(asio::ip::tcp::socket socket, std::shared_ptr<const BrowserServer> server)
      : HttpSession{std::move(socket), kLimits}, server_{std::move(server)} {}

 private:
  void onRequest(Request req) override {
    if (!isOwnHost(view(req[http::field::host]), server_->port)) {
      return send(textResponse(req, http::status::forbidden, "forbidden host\n"));
    }
    std::string_view origin = view(req[http::field::origin]);
    if (websocket::is_upgrade(req)) {
      if (pathOf(view(req.target())) != "/bridge" || !isOwnOrigin(origin, server_->port)) {
        log::info("browser mode: refused a bridge connection from origin \"{}\"", origin);
        return send(textResponse(req, http::status::forbidden, "forbidden origin\n"));
      }
      if (!presentsRunKey(req, server_->key)) {
        log::line("browser mode: refused a bridge connection without this run's key");
        return send(textResponse(req, http::status::forbidden, "missing run key\n"));
      }
      auto session = std::make_shared<BridgeSession>(releaseStream(), server_);
      return session->accept(std::move(req));
    }
    if (!origin.empty() && !isOwnOrigin(origin, server_->port)) {
      return send(textResponse(req, http::status::forbidden, "forbidden origin\n"));
    }
    send(pageResponse(req, *server_));
  }

  std::shared_ptr<const BrowserServer> server_;
};

}  // namespace

void startHttpSession(asio::ip::tcp::socket socket, std::shared_ptr<const BrowserServer> server) {
  std::make_shared<BrowserSession>(std::move(socket), std::move(server))->run();
}

}  // namespace mireval::shell
