// Real servers on 127.0.0.1 for the cloud client's tests: an HTTP server whose answers each test scripts,
// and a WebSocket server standing in for the push channel. Each runs its own I/O thread; every method is
// thread-safe. Beast stays inside test_servers.cpp.
#pragma once

#include "support/eventually.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mireval::cloud_client::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SeenRequest {
  std::string method;
  std::string target;
  HeaderList headers;  // in arrival order
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
  int status{200};
  std::string body;
  HeaderList headers;
};

class HttpTestServer {
 public:
  using Script = std::function<ScriptedAnswer(const SeenRequest&)>;

  // Answers every request with 200 and {"status":2,"msg":"ok"} until a script is set.
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::string baseUrl() const;  // http://127.0.0.1:<port>
  void script(Script script);
  // Every later request gets this answer.
  void answerWith(ScriptedAnswer answer);
  std::vector<SeenRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class WsTestServer {
 public:
  // Listens on 127.0.0.1:`port` (0: an ephemeral port).
  explicit WsTestServer(uint16_t port = 0);
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  uint16_t port() const;
  std::string url() const;  // ws://127.0.0.1:<port>/ws

  std::size_t accepted() const;
  std::size_t open() const;
  // The request target of every accepted connection, in order.
  std::vector<std::string> targets() const;
  // The messages connection number `index` (0-based, in order of acceptance) has sent.
  std::vector<std::string> received(std::size_t index) const;

  // Sends a text frame on every open connection.
  void send(std::string text);
  // Resets every open connection at the TCP level (no closing handshake).
  void dropAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 that nothing listens on right now.
uint16_t unusedPort();

// The gzip form of the bytes.
std::string gzip(std::string_view bytes);

// Polls `condition` until it holds or `limit` passes.
using mireval::test::eventually;

}  // namespace mireval::cloud_client::test
