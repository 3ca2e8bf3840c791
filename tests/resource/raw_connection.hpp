// A raw keep-alive HTTP connection to a loopback port, so a test sees exactly what goes over the wire
// (several requests on one connection, a body cut short, the peer closing). Blocking, with a time limit
// on every read; one thread at a time. Asio inside, so it works wherever the server does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace mireval::test {

class RawConnection {
 public:
  explicit RawConnection(uint16_t port, std::chrono::seconds readLimit = std::chrono::seconds(20));
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const;
  // Whether all of `text` was written.
  bool send(const std::string& text);
  // Reads up to the end of the head; answers the head (empty when the peer closed or the time limit
  // passed first) and keeps what followed it.
  std::string readHead();
  // Reads exactly n bytes, or fewer when the peer closes first (`closed` tells which) or the time limit
  // passes.
  std::string readBody(std::size_t n, bool& closed);

 private:
  enum class Read { Some, Closed, TimedOut };
  Read readSome();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string buffered_;
};

}  // namespace mireval::test
