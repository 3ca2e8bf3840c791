#include "resource/http_session.hpp"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "net/http_session.hpp"
#include "resource/file_sender.hpp"
#include "resource/http_date.hpp"
#include "resource/pieces_body.hpp"

namespace mireval::resource {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

using Response = http::response<PiecesBody>;

Request toRequest(net::StringRequest&& msg) {
  Request r;
  r.method = std::string{msg.method_string()};
  r.target = std::string{msg.target()};
  for (const auto& field : msg) r.headers.emplace_back(std::string{field.name_string()}, std::string{field.value()});
  r.body = std::move(msg.body());
  return r;
}

Response toResponse(Reply reply, unsigned version, bool keepAlive) {
  Response res{static_cast<http::status>(reply.status), version};
  res.set(http::field::date,
          formatHttpDate(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
  for (auto& [name, value] : reply.headers) res.insert(name, value);
  res.keep_alive(keepAlive);
  if (reply.status != 304) res.content_length(reply.contentLength());
  if (!reply.omitBody) {
    res.body().file = std::move(reply.file);
    res.body().pieces = std::move(reply.pieces);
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

// The resource server's limits: an idle keep-alive connection, or a peer that stops reading (a paused
// video), is dropped after a minute; the player simply asks again with a Range when it resumes. Long
// absolute paths, encoded, fit the header limit easily.
net::Limits resourceLimits() {
  net::Limits limits;
  limits.bodyLimit = 1024 * 1024;
  limits.headerLimit = 64 * 1024;
  limits.idleTimeout = std::chrono::seconds(60);
  return limits;
}

const net::Limits kLimits = resourceLimits();

class ResourceSession : public net::HttpSession {
 public:
  ResourceSession(asio::ip::tcp::socket socket, std::shared_ptr<const Router> router)
      : HttpSession{std::move(socket), kLimits}, router_{std::move(router)} {}

 private:
  void onRequest(net::StringRequest msg) override {
    bool keepAlive = msg.keep_alive();
    unsigned version = msg.version();
    Reply reply = router_->handle(toRequest(std::move(msg)));
    Response res = toResponse(std::move(reply), version, keepAlive);
    if (auto stretch = zeroCopyStretch(res)) {
      return sendThrough(keepAlive, [head = headText(res), stretch = std::move(*stretch)](
                                        asio::ip::tcp::socket& socket, std::function<void(bool)> done) mutable {
        sendHeadAndFile(socket, std::move(head), std::move(stretch), kLimits.idleTimeout, std::move(done));
      });
    }
    send(std::move(res));
  }

  // A body past its limit, a malformed request or a header block past its limit.
  void onUnreadable(http::status status) override { send(toResponse(emptyReply(static_cast<int>(status)), 11, false)); }

  std::shared_ptr<const Router> router_;
};

}  // namespace

void startHttpSession(asio::ip::tcp::socket socket, std::shared_ptr<const Router> router) {
  std::make_shared<ResourceSession>(std::move(socket), std::move(router))->run();
}

}  // namespace mireval::resource
