// The only cloud source that includes Beast: keep it that way, every such file costs a slow compile.
#include "server/http_server.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/log.hpp"
#include "base/text.hpp"

namespace mireval::cloud {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr auto kIdleTimeout = std::chrono::seconds(120);
constexpr size_t kPushQueueLimit = 1000;
constexpr uint32_t kHeaderLimit = 64 * 1024;
// How long a connection that is being closed keeps reading what its client still sends.
constexpr auto kLinger = std::chrono::seconds(2);

struct Shared {
  ServerHooks hooks;
  Executor& executor;
  ServerOptions limits;

  // The largest body any path takes: the limit while the head is still being read.
  int64_t largestBody() const { return std::max({limits.bodyLimit, limits.sampleBodyLimit, limits.jsonBodyLimit}); }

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

HttpRequest toPlain(const http::request<http::string_body>& req, std::string peer) {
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

class PushSession : public PushSink, public std::enable_shared_from_this<PushSession> {
 public:
  PushSession(tcp::socket&& socket, std::shared_ptr<Shared> shared, int64_t account)
      : ws_{std::move(socket)}, shared_{std::move(shared)}, account_{account} {}

  ~PushSession() override {
    if (opened_ && shared_->hooks.pushClosed) shared_->hooks.pushClosed(this);
  }

  void run(http::request<http::string_body> req) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(1024 * 1024);
    ws_.async_accept(req, beast::bind_front_handler(&PushSession::onAccept, shared_from_this()));
  }

  void send(std::string text) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      if (self->closing_) return;
      if (self->queue_.size() >= kPushQueueLimit) {
        log::info("push connection of account {} does not read; closing it", self->account_);
        self->startClose();
        return;
      }
      self->queue_.push_back(std::move(text));
      if (self->queue_.size() == 1) self->writeNext();
    });
  }

  void close() override {
    net::post(ws_.get_executor(), [self = shared_from_this()] { self->startClose(); });
  }

 private:
  void onAccept(beast::error_code ec) {
    if (ec) return;
    opened_ = true;
    if (shared_->hooks.pushOpened) shared_->hooks.pushOpened(account_, shared_from_this());
    readNext();
  }

  void readNext() {
    ws_.async_read(buffer_, beast::bind_front_handler(&PushSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, size_t) {
    if (ec) return;  // closed or failed: the last reference goes with this handler
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (shared_->hooks.pushReceived) shared_->hooks.pushReceived(shared_from_this(), text);
    readNext();
  }

  void writeNext() {
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()),
                    beast::bind_front_handler(&PushSession::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code ec, size_t) {
    if (ec) {
      queue_.clear();
      return;
    }
    queue_.pop_front();
    if (!queue_.empty()) writeNext();
  }

  void startClose() {
    if (closing_) return;
    closing_ = true;
    queue_.clear();
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::shared_ptr<Shared> shared_;
  int64_t account_;
  bool opened_{false};
  bool closing_{false};
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, std::shared_ptr<Shared> shared)
      : stream_{std::move(socket)}, shared_{std::move(shared)} {}

  void run() { net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::readNext, shared_from_this())); }

 private:
  void readNext() {
    parser_.emplace();
    parser_->body_limit(static_cast<uint64_t>(shared_->largestBody()));
    parser_->header_limit(kHeaderLimit);
    stream_.expires_after(kIdleTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
  }

  // Uploading clients (libcurl among them) wait for "100 Continue" before sending a large body.
  void onHeader(beast::error_code ec, size_t) {
    if (ec) return onRead(ec, 0);
    const auto& head = parser_->get();
    // Refused before a byte of the body is read: a declared length past the path's limit at once, a
    // chunked body as soon as its chunks pass it.
    auto limit = static_cast<uint64_t>(shared_->bodyLimitFor({head.target().data(), head.target().size()}));
    if (parser_->content_length().value_or(0) > limit) return onRead(http::error::body_limit, 0);
    parser_->body_limit(limit);
    if (beast::iequals(head[http::field::expect], "100-continue") && !parser_->is_done()) {
      auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
      http::async_write(stream_, *proceed, [self = shared_from_this(), proceed](beast::error_code ec, size_t) {
        if (ec) return;
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  std::string peer() {
    beast::error_code ec;
    auto endpoint = stream_.socket().remote_endpoint(ec);
    return ec ? std::string{} : endpoint.address().to_string();
  }

  void onRead(beast::error_code ec, size_t) {
    if (ec == http::error::body_limit) {
      write(HttpResponse::text(413, "request body too large"), false, 11);
      return;
    }
    if (ec) {
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      return;
    }
    auto req = parser_->release();
    if (websocket::is_upgrade(req)) {
      upgrade(std::move(req));
      return;
    }
    stream_.expires_never();  // a handler may take a while; the write sets a new limit
    bool keepAlive = req.keep_alive();
    unsigned version = req.version();
    shared_->executor.post([self = shared_from_this(), plain = toPlain(req, peer()), keepAlive, version] {
      HttpResponse response;
      try {
        response = self->shared_->hooks.handle(plain);
      } catch (const std::exception& e) {
        log::info("处理请求 {} 出错: {}", plain.path, e.what());
        response = HttpResponse::text(500, "internal error");
      }
      net::post(self->stream_.get_executor(), [self, response = std::move(response), keepAlive, version]() mutable {
        self->write(std::move(response), keepAlive, version);
      });
    });
  }

  void upgrade(http::request<http::string_body> req) {
    HttpRequest plain = toPlain(req, peer());
    if (plain.path != shared_->hooks.pushPath) {
      write(HttpResponse::text(404, "not found"), false, req.version());
      return;
    }
    std::optional<int64_t> account = shared_->hooks.admitPush ? shared_->hooks.admitPush(plain) : std::nullopt;
    if (!account) {
      write(HttpResponse::text(401, "token refused"), false, req.version());
      return;
    }
    std::make_shared<PushSession>(stream_.release_socket(), shared_, *account)->run(std::move(req));
  }

  void write(HttpResponse response, bool keepAlive, unsigned version) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(response.status), version);
    res->set(http::field::server, "mireval-cloud");
    res->set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers) res->set(name, value);
    res->body() = std::move(response.body);
    res->keep_alive(keepAlive);
    res->prepare_payload();
    stream_.expires_after(kIdleTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return;
      if (!res->keep_alive()) {
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        self->stream_.expires_after(kLinger);
        self->drainUntilClosed();
        return;
      }
      self->readNext();
    });
  }

  using Scratch = std::array<char, 16384>;

  // A refused client may still be sending the body it was refused for. Closing with its bytes unread
  // would reset the connection, and the reset can reach the client before it has read the answer; so
  // what still comes is read and dropped until the client closes or the time set before runs out.
  void drainUntilClosed(std::shared_ptr<Scratch> scratch = std::make_shared<Scratch>()) {
    auto space = net::buffer(*scratch);
    stream_.async_read_some(space, [self = shared_from_this(), scratch = std::move(scratch)](
                                       beast::error_code ec, size_t) mutable {
      if (!ec) self->drainUntilClosed(std::move(scratch));
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace

struct HttpServer::Impl {
  net::io_context ioc;
  // The acceptor's handlers and its closing run on one strand: a connection accepted while the server
  // stops must not start the next accept on an acceptor that another thread is closing.
  tcp::acceptor acceptor{net::make_strand(ioc)};
  std::vector<std::thread> threads;
  std::shared_ptr<Shared> shared;
  bool stopped{false};
  uint16_t port{0};

  void acceptNext() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (!ec) std::make_shared<HttpSession>(std::move(socket), shared)->run();
      acceptNext();
    });
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_{std::move(impl)} {}

HttpServer::~HttpServer() { stop(); }

Result<std::unique_ptr<HttpServer>> HttpServer::start(const ServerOptions& options, ServerHooks hooks,
                                                      Executor& executor) {
  auto impl = std::make_unique<Impl>();
  impl->shared = std::make_shared<Shared>(Shared{std::move(hooks), executor, options});
  beast::error_code ec;
  auto address = net::ip::make_address(options.host, ec);
  if (ec) return fail(errors::format("invalid listen address {}: {}", options.host, ec.message()));
  tcp::endpoint endpoint{address, options.port};
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail(errors::format("cannot listen on {}:{}: {}", options.host, options.port, ec.message()));
  impl->port = impl->acceptor.local_endpoint(ec).port();
  impl->acceptNext();
  for (int i = 0; i < std::max(1, options.threads); ++i) {
    impl->threads.emplace_back([ioc = &impl->ioc] { ioc->run(); });
  }
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

uint16_t HttpServer::port() const { return impl_->port; }

void HttpServer::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  net::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
  });
  impl_->ioc.stop();
  for (auto& thread : impl_->threads) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace mireval::cloud
