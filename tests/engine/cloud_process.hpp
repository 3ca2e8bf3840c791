// The built cloud, run as a child process on a free loopback port for the lifetime of
// the fixture (killed and reaped when it goes).
#pragma once

#include <optional>
#include <string>

#include "base/context.hpp"
#include "base/json.hpp"
#include "base/process.hpp"
#include "base/result.hpp"

namespace mireval::test {

class CloudProcess {
 public:
  // Starts it with one account and waits until it answers; fails the calling test when it never does.
  CloudProcess(const std::string& dataDir, const std::string& account, const std::string& password);
  ~CloudProcess();
  CloudProcess(const CloudProcess&) = delete;
  CloudProcess& operator=(const CloudProcess&) = delete;

  std::string apiUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string wsUrl() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/ws"; }
  bool ready() const { return ready_; }

  // One JSON call with the given login token; the envelope's JSON.
  Result<json::Json> call(const std::string& path, const json::Json& body, const std::string& token) const;

 private:
  int port_{0};
  std::optional<process::Child> program_;
  bool ready_{false};
};

}  // namespace mireval::test
