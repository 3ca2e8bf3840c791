#include "resource/http_session.hpp"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "resource/file_sender.hpp"
#include "resource/http_date.hpp"
#include "resource/pieces_body.hpp"

namespace mireval::resource {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

// An idle keep-alive connection, or a peer that stops reading (a paused video), is dropped after this;
// the player simply asks again with a Range when it resumes.
constexpr auto kIdleLimit = std::chrono::seconds(60);
constexpr std::uint64_t kBodyLimit = 1024 * 1024;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;  // long absolute paths, encoded, fit easily

using Response = http::response<PiecesBody>;

Request toRequest(const http::request<http::string_body>& msg) {
  Request r;
  r.method = std::string{msg.method_string()};
  r.target = std::string{msg.target()};
  for (const auto& field : msg) r.headers.emplace_back(std::string{field.name_string()}, std::string{field.value()});
  r.body = msg.body();
  return r;
}

std::shared_ptr<Response> toResponse(Reply reply, unsigned version, bool keepAlive) {
  auto res = std::make_shared<Response>(static_cast<http::status>(reply.status), version);
  res->set(http::field::date, formatHttpDate(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
  for (auto& [name, value] : reply.headers) res->insert(name, value);
  res->keep_alive(keepAlive);
  if (reply.status != 304) res->content_length(reply.contentLength());
  if (!reply.omitBody) {
    res->body().file = std::move(reply.file);
    res->body().pieces = std::move(reply.pieces);
  }
  return res;
}

// A body that is one stretch of a file with a descriptor goes out through sendfile; everything else
// (text, several ranges, HEAD) through the serializer.
std::optional<FileStretch> zeroCopyStretch(const Response& res) {
  const auto& body = res.body();
  if (!body.file || body.file->descriptor() < 0 || body.pieces.size() != 1) return std::nullopt;
  const BodyPiece& piece = body.pieces.front();
  if (!piece.fromFile || piece.length == 0) return std::nullopt;
  return FileStretch{.file = body.file, .offset = piece.offset, .length = piece.length};
}

// The status line and the fields, as the serializer would write them.
std::string headText(const Response& res) {
  std::string head = fmt::format("HTTP/{}.{} {} {}\r\n", res.version() / 10, res.version() % 10, res.result_int(),
                                 std::string_view{res.reason()});
  for (const auto& field : res) {
    head.append(field.name_string()).append(": ").append(field.value()).append("\r\n");
  }
  head += "\r\n";
  return head;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(net::ip::tcp::socket socket, std::shared_ptr<const Router> router)
      : stream_{std::move(socket)}, router_{std::move(router)} {}

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }

 private:
  struct Outgoing {
    std::shared_ptr<Response> message;
    http::serializer<false, PiecesBody> serializer;
    explicit Outgoing(std::shared_ptr<Response> m) : message{std::move(m)}, serializer{*message} {}
  };

  void readRequest() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(kHeaderLimit);
    stream_.expires_after(kIdleLimit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream) return closeSend();
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large);
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
      return refuse(http::status::bad_request);  // a malformed request, or a header block past its limit
    }
    if (ec) return;  // timeout, reset: nothing to answer
    const auto& msg = parser_->get();
    bool keepAlive = msg.keep_alive();
    Reply reply = router_->handle(toRequest(msg));
    auto res = toResponse(std::move(reply), msg.version(), keepAlive);
    if (auto stretch = zeroCopyStretch(*res)) return sendFile(*res, std::move(*stretch));
    send(std::make_shared<Outgoing>(std::move(res)));
  }

  void sendFile(const Response& res, FileStretch stretch) {
    stream_.expires_never();  // the transfer keeps its own time limit
    sendHeadAndFile(stream_.socket(), headText(res), std::move(stretch), kIdleLimit,
                    [self = shared_from_this(), keepAlive = res.keep_alive()](bool sent) {
                      // A transfer cut short leaves the peer counting bytes that never come: the
                      // connection goes with the session.
                      if (!sent) return;
                      if (!keepAlive) return self->closeSend();
                      self->readRequest();
                    });
  }

  void refuse(http::status status) {
    Reply reply = emptyReply(static_cast<int>(status));
    send(std::make_shared<Outgoing>(toResponse(std::move(reply), 11, false)));
  }

  // Written piece by piece so the time limit applies to each step, not to a whole 4 GB transfer.
  void send(std::shared_ptr<Outgoing> out) {
    stream_.expires_after(kIdleLimit);
    http::async_write_some(stream_, out->serializer,
                           [self = shared_from_this(), out](beast::error_code ec, std::size_t) {
                             self->onWrite(out, ec);
                           });
  }

  void onWrite(const std::shared_ptr<Outgoing>& out, beast::error_code ec) {
    if (ec) return;
    if (!out->serializer.is_done()) return send(out);
    if (!out->message->keep_alive()) return closeSend();
    readRequest();
  }

  void closeSend() {
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<const Router> router_;
};

}  // namespace

void startHttpSession(net::ip::tcp::socket socket, std::shared_ptr<const Router> router) {
  std::make_shared<HttpSession>(std::move(socket), std::move(router))->run();
}

}  // namespace mireval::resource
