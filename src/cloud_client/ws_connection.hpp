// One client WebSocket connection (Boost.Beast over Asio, TLS for wss with the system's CA store and
// host-name verification). Internal to the cloud module; Beast stays inside ws_connection.cpp.
//
// Each connection runs its own I/O thread; the blocking calls below hand their work to it, so one reader
// and one writer may call at the same time from different threads, and close() may be called while a
// read is pending (the read then fails). Destroying the connection closes the socket and joins the thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cloud_client/ws_url.hpp"

namespace mireval::cloud_client {

class WsConnection {
 public:
  // Resolves, connects, and runs the TLS and WebSocket handshakes, all within `timeout`. Error texts name
  // the host and port, never the target (it holds the token).
  static Result<std::unique_ptr<WsConnection>> open(const WsEndpoint& endpoint, std::chrono::milliseconds timeout);
  ~WsConnection();
  WsConnection(const WsConnection&) = delete;
  WsConnection& operator=(const WsConnection&) = delete;

  // The next whole message (text or binary). One reader at a time.
  Result<std::string> read();
  // Sends one text frame. One writer at a time.
  Status writeText(std::string_view text);
  // Runs the closing handshake (bounded by the open timeout) and then drops the socket. Idempotent.
  Status close();

 private:
  struct Impl;
  explicit WsConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mireval::cloud_client
