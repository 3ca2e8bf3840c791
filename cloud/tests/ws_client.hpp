// A WebSocket client for tests: connects to the cloud's push channel on 127.0.0.1 and collects
// the messages it receives on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace mireval::cloud::test {

class WsClient {
 public:
  // Connects to ws://127.0.0.1:PORT/TARGET; nothing when the connection or the handshake fails
  // (then `error` holds the reason, e.g. the refused HTTP status).
  static std::unique_ptr<WsClient> connect(uint16_t port, const std::string& target, std::string* error = nullptr);
  ~WsClient();

  void send(const std::string& text);
  // The next message received, waiting up to `timeout`.
  std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The data of the next message of that type, skipping others, waiting up to `timeout` in all.
  std::optional<json::Json> waitFor(const std::string& type,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

  struct Impl;

 private:
  explicit WsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mireval::cloud::test
