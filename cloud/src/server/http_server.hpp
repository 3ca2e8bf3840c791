// The network side of the cloud: an HTTP/1.1 server with WebSocket upgrade on one loopback port.
// Request handling runs on the given executor (handlers may block, e.g. while synthesising speech);
// the network loop runs on threads of its own. No network-library type appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "server/http_message.hpp"
#include "push/push_sink.hpp"

namespace mireval::cloud {

struct ServerHooks {
  // Answers one plain request; runs on an executor thread. An escaping exception becomes HTTP 500.
  std::function<HttpResponse(const HttpRequest&)> handle;
  // The path at which WebSocket upgrades are accepted; other upgrade requests get 404.
  std::string pushPath{"/ws"};
  // Decides whether an upgrade request may connect: the account it belongs to, or nothing for 401.
  // Runs on a network thread and must be quick.
  std::function<std::optional<int64_t>(const HttpRequest&)> admitPush;
  // Called on a network thread once the handshake has completed, for every text message received, and
  // when the connection has ended.
  std::function<void(int64_t account, const std::shared_ptr<PushSink>&)> pushOpened;
  std::function<void(const std::shared_ptr<PushSink>&, std::string_view text)> pushReceived;
  std::function<void(const PushSink*)> pushClosed;
};

// A body is held in memory whole, so every path has a limit of its own size: the upload paths take
// files, a voice sample travels as Base64 inside its JSON request, every other request of the contract
// is a JSON body of a few kilobytes.
struct ServerOptions {
  std::string host{"127.0.0.1"};
  uint16_t port{0};
  int threads{2};
  int64_t bodyLimit{64 * 1024 * 1024};  // the upload paths
  std::vector<std::string> uploadPaths{"/api/file/upload"};
  int64_t sampleBodyLimit{32 * 1024 * 1024};
  std::vector<std::string> samplePaths{"/aigc/voice/clone"};
  int64_t jsonBodyLimit{1024 * 1024};  // every other path
};

class HttpServer {
 public:
  // Binds and starts serving at once. Fails when the address cannot be bound. The executor must
  // outlive the server, and must be drained (waitIdle) after stop() and before the server is destroyed.
  static Result<std::unique_ptr<HttpServer>> start(const ServerOptions& options, ServerHooks hooks, Executor& executor);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const;
  // Stops accepting and ends the network loop; idempotent. Open connections are dropped.
  void stop();

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mireval::cloud
