// One WebSocket connection taken over from an HttpSession's upgrade (internal: Beast types, included
// only by a server's own connection file). The session completes the handshake, reads text messages
// one at a time and writes queued messages in order, within the limits' message and queue bounds.
//
// A server derives its session from this class and adds what a message means. The session keeps itself
// alive through its pending operations (hold it in a shared_ptr; accept() starts it). sendText() and
// closeGracefully() are thread-safe; everything else runs on the connection's strand, the hooks too.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "net/limits.hpp"

namespace mireval::net {

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(boost::beast::tcp_stream stream, const Limits& limits);
  virtual ~WebSocketSession() = default;
  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;

  // Completes the handshake the client asked for with `upgrade`, then reads.
  void accept(boost::beast::http::request<boost::beast::http::string_body> upgrade);
  // Queues one text message; dropped once the session closes.
  void sendText(std::string text);
  // Starts the closing handshake; messages still queued are dropped.
  void closeGracefully();

 protected:
  virtual void onOpen() {}
  virtual void onAcceptFailed(boost::beast::error_code) {}
  virtual void onMessage(std::string text) = 0;
  // Reading also waits while this holds; call resumeReading() once it no longer does.
  virtual bool readingPaused() const { return false; }
  // The peer lets more wait than the limits allow; the message that did not fit is dropped. Default:
  // the closing handshake.
  virtual void onOverflow() { startClose(); }

  void resumeReading();
  void startClose();
  // Drops the connection at once, without a closing handshake.
  void closeNow();
  std::size_t queuedBytes() const { return queuedBytes_; }
  boost::beast::tcp_stream::executor_type executor() { return ws_.get_executor(); }

 private:
  void enqueue(std::string text);
  void writeNext();
  void dropQueued();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  Limits limits_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_{0};
  bool reading_{false};
  bool closing_{false};
};

}  // namespace mireval::net
