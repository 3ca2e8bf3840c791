// The resource server's routes: GET/HEAD "/file?file=PATH", GET/HEAD "/public/…" and POST
// "/callback/narrate", behind the loopback checks (Host must name this server; every request presents
// the run key; callbacks must not come from a web page of another origin and must be sent as JSON). handle() is
// thread-safe and never throws: a failure inside a handler becomes an empty 500 and a log line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "resource/http_types.hpp"

namespace mireval::resource {

// The task engine's narration callback: task id, stage name, optional message, optional video path.
using NarrateCallback = std::function<void(int64_t id, std::string status, std::optional<std::string> msg,
                                           std::optional<std::string> path)>;
// Starts work on a background task and returns at once.
using BackgroundRunner = std::function<void(std::function<void()>)>;

class Router {
 public:
  // `port` is the port the server listens on (the Host check needs it); `publicDir` is served under
  // "/public/"; `key` is the run key every request must present (resource/run_key.hpp; empty: nobody
  // is admitted). `onNarrate` may be empty (callbacks are then accepted and dropped).
  Router(uint16_t port, std::filesystem::path publicDir, std::string key, NarrateCallback onNarrate,
         BackgroundRunner background);

  Reply handle(const Request& request) const;

 private:
  Reply route(const Request& request) const;
  bool hostIsOurs(const Request& request) const;
  bool originIsOurs(const std::string& origin) const;
  Reply getFile(const Request& request) const;
  Reply getPublic(const Request& request) const;
  Reply narrateCallback(const Request& request) const;

  uint16_t port_{0};
  std::filesystem::path publicDir_;
  std::string key_;
  NarrateCallback onNarrate_;
  BackgroundRunner background_;
};

}  // namespace mireval::resource
