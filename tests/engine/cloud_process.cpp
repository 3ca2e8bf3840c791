/*
 * Runs the cloud program as a child process on a loopback port, polls it over HTTP until it
 * answers, and stops it when the object goes. The port is chosen before anything else because both
 * the command line and the URLs are built from it. When the child cannot be started the
 * constructor logs and returns with ready() still false, so a fixture has to check ready() before
 * it relies on call().
 */
#include "cloud_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/http_client.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "support/eventually.hpp"

namespace mireval::test {
namespace {

// Port 0, left by the empty initialiser, makes the kernel pick an unused port, which getsockname
// reads back. The socket is closed before returning so that the child can bind the same number.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace

CloudProcess::CloudProcess(const std::string& dataDir, const std::string& account, const std::string& password)
    : port_{freeLoopbackPort()} {
  std::vector<std::string> argv = {MIREVAL_CLOUD_BINARY,
                                   "--port",
                                   std::to_string(port_),
                                   "--data",
                                   dataDir,
                                   "--account",
                                   account,
                                   "--password",
                                   password,
                                   "--script-delay-ms",
                                   "50",
                                   "--parse-delay-ms",
                                   "100",
                                   "--dev-api"};
  auto started = process::Child::start({.argv = argv, .capture = process::Capture::Discard});
  if (!started) {
    log::println("cloud did not start:", started.error().message());
    return;
  }
  program_.emplace(std::move(*started));
  // Requests made before the child listens fail and are tried again; the two-second timeout keeps
  // one stuck request from using up the wait.
  ready_ = eventually([&] {
    return http::perform({.url = apiUrl() + "/aigc/user/check", .timeout = std::chrono::seconds(2)}).has_value();
  });
}

CloudProcess::~CloudProcess() {
  // Empty when the start failed, and then there is nothing to stop.
  if (program_) program_->stop(std::chrono::seconds(5));
}

Result<json::Json> CloudProcess::call(const std::string& path, const json::Json& body, const std::string& token) const {
  auto answer = http::perform({.method = "POST",
                               .url = apiUrl() + path,
                               .headers = {{"Content-Type", "application/json"}, {"Authorization", token}},
                               .body = body.dump(),
                               .timeout = std::chrono::seconds(30)});
  // Covers a failed request only. The envelope's own status field is not looked at, so callers
  // check it themselves.
  if (!answer) return fail(answer.error());
  return json::parse(answer->body);
}

}  // namespace mireval::test
