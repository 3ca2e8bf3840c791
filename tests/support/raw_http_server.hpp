// A deliberately small HTTP/1.1 server on 127.0.0.1 for client tests: each connection gets one request,
// the handler returns the raw answer bytes (it may sleep to simulate a slow peer), then the connection
// closes. Records every raw request it read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"

namespace mireval::test {

// One thread accepts and each connection is served on a thread of its own, so the handler can run
// on several threads at once and must guard what it shares. mutex_ covers requests_ and, while the
// acceptor runs, additions to connections_.
class RawHttpServer {
 public:
  using Handler = std::function<std::string(const std::string& request)>;

  explicit RawHttpServer(Handler handler) : handler_{std::move(handler)} {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    // The port was left at 0, so the system picked a free one; it is read back here for url().
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~RawHttpServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    // The acceptor goes first: once it has ended nothing adds to connections_, so the loop below
    // needs no lock. A handler that is still sleeping holds up the destructor.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> requests() const {
    std::lock_guard lock{mutex_};
    return requests_;
  }

  // extraHeaders must end each header with \r\n, because the blank line before the body follows
  // directly.
  static std::string answer(int status, const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      // The 100 ms limit lets the loop look at stopping_ again even when no client connects.
      if (::poll(&p, 1, 100) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::lock_guard lock{mutex_};
      connections_.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    std::string request = readRequest(c);
    {
      // Recorded before the handler runs, so a test can see a request whose answer is still
      // pending. The lock ends with this block, so a slow handler blocks neither requests() nor
      // other connections.
      std::lock_guard lock{mutex_};
      requests_.push_back(request);
    }
    std::string out = handler_(request);
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
      // hung up into an error instead of a SIGPIPE that would end the test binary.
      ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    ::close(c);
  }

  static std::string readRequest(int c) {
    std::string data;
    char buf[8192];
    size_t expected = std::string::npos;
    while (expected == std::string::npos || data.size() < expected) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (expected == std::string::npos) {
        auto end = data.find("\r\n\r\n");
        // The header block may arrive in pieces; its length is unknown until the blank line is in.
        if (end == std::string::npos) continue;
        size_t length = 0;
        auto at = text::asciiLower(data.substr(0, end)).find("content-length:");
        if (at != std::string::npos) length = std::stoul(data.substr(at + 15));
        // With the blank line at 60 and a Content-Length of 5, reading goes on to 60 + 4 + 5 = 69
        // bytes. Without that header the request ends at the blank line.
        expected = end + 4 + length;
      }
    }
    return data;
  }

  Handler handler_;
  int fd_{-1};
  int port_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
};

}  // namespace mireval::test
