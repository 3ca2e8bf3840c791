// Sends an answer whose body is one stretch of a file (internal; Asio types, included only by the
// server's own sources): the head is written first, then the file bytes go straight from the page cache
// to the socket with sendfile(2). Where the kernel refuses that for this file or socket, the rest is read
// and written through a buffer instead; the bytes on the wire are the same.
//
// Exactly `length` bytes of body follow the head. A file that shrinks under the transfer cannot keep
// that promise: the transfer then ends as failed and the caller closes the connection. A file that grows
// sends only the promised stretch. A peer that takes nothing for `idleLimit` ends the transfer as failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "resource/file_source.hpp"

namespace mireval::resource {

struct FileStretch {
  std::shared_ptr<FileSource> file;  // descriptor() must be valid
  uint64_t offset{0};
  uint64_t length{0};
};

// `done(true)` once head and body are all handed to the kernel, `done(false)` on any failure; called on
// the socket's executor. The socket must outlive the transfer: `done` is where the owner lets go of it.
void sendHeadAndFile(boost::asio::ip::tcp::socket& socket, std::string head, FileStretch stretch,
                     std::chrono::steady_clock::duration idleLimit, std::function<void(bool)> done);

// sendfile(2), unlike send(2), cannot be told to leave SIGPIPE out when the peer has gone, and the
// signal's default action ends the process. Each thread that runs transfers calls this once, first: the
// signal stays blocked (pending at most) on that thread and the call fails with EPIPE instead.
void blockBrokenPipeSignal();

}  // namespace mireval::resource
