#include "net/http_session.hpp"

#include <array>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace mireval::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

bool isMalformed(beast::error_code ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category();
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, const Limits& limits) : stream_{std::move(socket)}, limits_{limits} {}

void HttpSession::run() {
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
}

std::uint64_t HttpSession::bodyLimitFor(const http::request_header<>&) const {
  return limits_.bodyLimit;
}

void HttpSession::onUnreadable(http::status) {
  closeSend();
}

std::string HttpSession::peerAddress() const {
  beast::error_code ec;
  auto endpoint = stream_.socket().remote_endpoint(ec);
  return ec ? std::string{} : endpoint.address().to_string();
}

void HttpSession::readRequest() {
  parser_.emplace();
  // The head is read under the largest limit any request may have; the request's own follows.
  parser_->body_limit(limits_.bodyLimit);
  parser_->header_limit(limits_.headerLimit);
  stream_.expires_after(limits_.idleTimeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

// Uploading clients (libcurl among them) wait for "100 Continue" before sending a large body.
void HttpSession::onHeader(beast::error_code ec) {
  if (ec) return onRead(ec);
  auto limit = bodyLimitFor(parser_->get().base());
  // Refused before a byte of the body is read: a declared length past the limit at once, a chunked
  // body as soon as its chunks pass it.
  if (parser_->content_length().value_or(0) > limit) return onRead(http::error::body_limit);
  parser_->body_limit(limit);
  const auto& head = parser_->get();
  if (beast::iequals(head[http::field::expect], "100-continue") && !parser_->is_done()) {
    auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
    http::async_write(stream_, *proceed, [self = shared_from_this(), proceed](beast::error_code ec, std::size_t) {
      if (!ec) self->readBody();
    });
    return;
  }
  readBody();
}

void HttpSession::readBody() {
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void HttpSession::onRead(beast::error_code ec) {
  if (ec == http::error::end_of_stream) return closeSend();
  if (ec == http::error::body_limit) return onUnreadable(http::status::payload_too_large);
  if (isMalformed(ec)) return onUnreadable(http::status::bad_request);
  if (ec) return;           // time-out, reset: nothing to answer
  stream_.expires_never();  // a handler may take a while; the answer sets a new limit
  onRequest(parser_->release());
}

void HttpSession::answered(bool keepAlive) {
  if (keepAlive) return readRequest();
  closeSend();
  if (limits_.linger == std::chrono::steady_clock::duration::zero()) return;
  stream_.expires_after(limits_.linger);
  drainUntilClosed(std::make_shared<Scratch>());
}

void HttpSession::closeSend() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// A refused client may still be sending the body it was refused for. Closing with its bytes unread
// would reset the connection, and the reset can reach the client before it has read the answer; so
// what still comes is read and dropped until the client closes or the linger time runs out.
void HttpSession::drainUntilClosed(std::shared_ptr<Scratch> scratch) {
  auto space = asio::buffer(*scratch);
  stream_.async_read_some(space, [self = shared_from_this(), scratch](beast::error_code ec, std::size_t) mutable {
    if (!ec) self->drainUntilClosed(std::move(scratch));
  });
}

}  // namespace mireval::net
