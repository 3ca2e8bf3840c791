/*
 * Runs one connection as a read chain and a write chain that meet in the size of the outgoing
 * queue. Texts are posted to the stream's executor, queued by enqueue() and written one after
 * another by writeNext(). Once the queued bytes reach readPauseBytes, resumeReading() starts no
 * further read, and a completed write calls it again to lift the pause. After closing_ is set
 * nothing more is queued; each pending handler holds a shared_ptr to the session.
 */
#include "net/websocket_session.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace mireval::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

}  // namespace

WebSocketSession::WebSocketSession(beast::tcp_stream stream, const Limits& limits)
    : ws_{std::move(stream)}, limits_{limits} {}

void WebSocketSession::accept(beast::http::request<beast::http::string_body> upgrade) {
  // The WebSocket stream brings its own timeouts, and the TCP stream's timer would otherwise keep
  // running beside them.
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(limits_.messageLimit);
  ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return self->onAcceptFailed(ec);
    self->onOpen();
    self->resumeReading();
  });
}

void WebSocketSession::sendText(std::string text) {
  asio::post(ws_.get_executor(),
             [self = shared_from_this(), text = std::move(text)]() mutable { self->enqueue(std::move(text)); });
}

void WebSocketSession::closeGracefully() {
  asio::post(ws_.get_executor(), [self = shared_from_this()] { self->startClose(); });
}

void WebSocketSession::resumeReading() {
  if (reading_ || readingPaused() || queuedBytes_ >= limits_.readPauseBytes) return;
  reading_ = true;
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->reading_ = false;
    if (ec) return;  // closed or failed: the last reference goes with this handler
    std::string text = beast::buffers_to_string(self->buffer_.data());
    // Emptied before the next read, which would append its message to this one.
    self->buffer_.consume(self->buffer_.size());
    self->onMessage(std::move(text));
    self->resumeReading();
  });
}

void WebSocketSession::enqueue(std::string text) {
  if (closing_) return;
  // Tested before the new text is counted, so one message may pass the byte limit: with 90 of 100
  // bytes queued, 50 more are still taken.
  if (queue_.size() >= limits_.queueLimit || queuedBytes_ >= limits_.queueByteLimit) return onOverflow();
  queuedBytes_ += text.size();
  queue_.push_back(std::move(text));
  // A size of 1 means that no write is running, because the message being written stays at the
  // front.
  if (queue_.size() == 1) writeNext();
}

void WebSocketSession::writeNext() {
  ws_.text(true);
  ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->closeNow();
    self->queuedBytes_ -= self->queue_.front().size();
    self->queue_.pop_front();
    if (self->closing_) return;
    if (!self->queue_.empty()) self->writeNext();
    self->resumeReading();
  });
}

// The message being written stays until its write completes: the write still reads its bytes.
void WebSocketSession::dropQueued() {
  if (queue_.size() > 1) queue_.erase(queue_.begin() + 1, queue_.end());
  queuedBytes_ = queue_.empty() ? 0 : queue_.front().size();
}

void WebSocketSession::startClose() {
  if (closing_) return;
  closing_ = true;
  dropQueued();
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

void WebSocketSession::closeNow() {
  closing_ = true;
  dropQueued();
  beast::get_lowest_layer(ws_).close();
}

}  // namespace mireval::net
