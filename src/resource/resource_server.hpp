// The loopback resource server: hands local files to the page and takes narration-status callbacks
// from local processes (routes in resource/router.hpp). Listens on 127.0.0.1 only.
//
// Ownership and threads: the owner keeps the server alive for as long as it should serve (the product
// keeps it for the life of the process). start() is called once; it returns when the server listens
// (or failed to), and requests are then served on the server's own threads, each request on its own
// asynchronous task. Destruction stops serving, drops open connections and waits for running callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "resource/router.hpp"
#include "resource/run_key.hpp"

namespace mireval::resource {

inline constexpr uint16_t kResourcePort = 31321;

// Shows a desktop notification (title, message); the desktop module's notifier is handed in here.
using NotifyCallback = std::function<void(std::string_view title, std::string_view message)>;

struct ResourceServerOptions {
  uint16_t port{kResourcePort};               // 0 takes any free port (tests)
  std::filesystem::path publicDir{"public"};  // served under "/public/"; relative to the working directory
  std::string key{runKey()};                  // every request must present it (resource/run_key.hpp)
  NarrateCallback onNarrate;                  // run on a background task per accepted callback
  NotifyCallback notify;                      // the "port taken" notification
  // Called once when the server cannot go on serving after it started listening. Empty: a fatal log line
  // and the end of the process with exit status 1.
  std::function<void(const Error&)> onServeFailure;
  std::size_t ioThreads{2};
};

class ResourceServer {
 public:
  explicit ResourceServer(ResourceServerOptions options);
  ~ResourceServer();
  ResourceServer(const ResourceServer&) = delete;
  ResourceServer& operator=(const ResourceServer&) = delete;

  // Listens on 127.0.0.1 and starts serving. When the port cannot be taken (typically a second copy of
  // the program), shows the notification "资源服务启动失败" / "请确认软件是否被重复打开" and fails with
  // the reason; the program goes on without a resource server. Call once.
  Status start();

  // The port actually listened on (useful with port 0); 0 before a successful start().
  uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mireval::resource
