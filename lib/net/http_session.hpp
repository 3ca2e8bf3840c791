// One HTTP/1.1 connection of a server (internal: Beast types, included only by a server's own
// connection file). The session reads a request within the limits, hands it to the server's
// onRequest(), writes the answer and reads the next one while the client keeps the connection alive.
// Requests on one connection are answered one at a time, in order: a client that pipelines finds its
// further requests waiting in the connection, so at most one request and one answer are held per
// connection.
//
// A server derives its session from this class and adds only its routes and checks. The session keeps
// itself alive through its pending operations (hold it in a shared_ptr; run() starts it) and ends when
// the client closes, a limit is crossed, the connection idles past its time or it is handed over to a
// WebSocket session. Every member runs on the connection's strand; a server whose handler runs
// elsewhere posts its answer back through executor().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "net/limits.hpp"

namespace mireval::net {

namespace beast = boost::beast;
namespace http = boost::beast::http;

using StringRequest = http::request<http::string_body>;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, const Limits& limits);
  virtual ~HttpSession() = default;
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Starts reading the first request.
  void run();

 protected:
  // The body limit of one request once its head is known; a declared length past it is refused before
  // a byte of the body is read. Defaults to the limits' bodyLimit.
  virtual std::uint64_t bodyLimitFor(const http::request_header<>& head) const;
  // Answers one whole request: exactly once through send() or sendThrough(), or by taking the
  // connection with releaseStream(). No time limit runs until the answer starts.
  virtual void onRequest(StringRequest request) = 0;
  // A request that cannot be read whole: its body is past its limit (413) or it is malformed, or its
  // head is past its limit (400). The default answers nothing and the connection ends; a server that
  // answers calls send() with a response that does not keep the connection alive.
  virtual void onUnreadable(http::status status);

  // Writes the answer step by step, each step within the idle time, then reads the next request or,
  // when the answer does not keep the connection alive, ends it.
  template <class Body, class Fields>
  void send(http::response<Body, Fields> response) {
    auto out = std::make_shared<Outgoing<Body, Fields>>(std::move(response));
    writeStep(std::move(out));
  }

  // Writes the answer through a transfer of the server's own on the bare socket (sendfile):
  // `transfer(socket, done)` must call done(sent) on the connection's strand. A transfer that failed
  // ends the connection: the client would wait for bytes that never come.
  template <class Transfer>
  void sendThrough(bool keepAlive, Transfer&& transfer) {
    stream_.expires_never();  // the transfer keeps its own time limit
    std::forward<Transfer>(transfer)(stream_.socket(), [self = shared_from_this(), keepAlive](bool sent) {
      if (sent) self->answered(keepAlive);
    });
  }

  // Takes the connection over (a WebSocket upgrade); the session ends when the caller returns.
  beast::tcp_stream releaseStream() { return std::move(stream_); }

  // The client's address, "" when the connection has already gone.
  std::string peerAddress() const;
  const Limits& limits() const { return limits_; }
  beast::tcp_stream::executor_type executor() { return stream_.get_executor(); }

 private:
  template <class Body, class Fields>
  struct Outgoing {
    http::response<Body, Fields> message;
    http::serializer<false, Body, Fields> serializer;
    explicit Outgoing(http::response<Body, Fields>&& m) : message{std::move(m)}, serializer{message} {}
  };

  template <class Out>
  void writeStep(std::shared_ptr<Out> out) {
    stream_.expires_after(limits_.idleTimeout);
    http::async_write_some(stream_, out->serializer,
                           [self = shared_from_this(), out](beast::error_code ec, std::size_t) mutable {
                             if (ec) return;
                             if (!out->serializer.is_done()) return self->writeStep(std::move(out));
                             self->answered(out->message.keep_alive());
                           });
  }

  void readRequest();
  void onHeader(beast::error_code ec);
  void readBody();
  void onRead(beast::error_code ec);
  void answered(bool keepAlive);
  void closeSend();
  using Scratch = std::array<char, 16384>;
  void drainUntilClosed(std::shared_ptr<Scratch> scratch);

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Limits limits_;
};

}  // namespace mireval::net
