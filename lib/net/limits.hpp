// The limits of one server's connections, in one place (after Beast's body_limit, expires_after and
// queue_limit). Plain values, free of any network library: a server states its own and hands them to
// its sessions, which only read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace mireval::net {

struct Limits {
  // HTTP. A request body is held in memory whole; a server may choose a smaller or larger limit per
  // request once its head is read (HttpSession::bodyLimitFor).
  std::uint64_t bodyLimit{1024 * 1024};
  std::uint32_t headerLimit{8 * 1024};  // the request line and every field together
  // Reading a request, and each step of writing an answer, must make progress within this; an idle
  // keep-alive connection is dropped after it.
  std::chrono::steady_clock::duration idleTimeout{std::chrono::seconds(60)};
  // After an answer that ends the connection, what the client still sends is read and dropped for this
  // long, so that the close does not reset the connection before the client read the answer. Zero:
  // the sending side is shut down and the connection ends.
  std::chrono::steady_clock::duration linger{};

  // WebSocket. The largest message read from the peer.
  std::size_t messageLimit{1024 * 1024};
  // A peer that lets this many messages, or this many bytes, wait to go out counts as not reading.
  std::size_t queueLimit{std::numeric_limits<std::size_t>::max()};
  std::size_t queueByteLimit{std::numeric_limits<std::size_t>::max()};
  // Past this many bytes waiting to go out, no further message is read until the peer has taken some
  // (TCP then holds the peer's sends back).
  std::size_t readPauseBytes{std::numeric_limits<std::size_t>::max()};
};

}  // namespace mireval::net
