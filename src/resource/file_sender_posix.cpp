/*
 * Pushes a reply head and a stretch of a file into a TCP socket without blocking the thread. pump
 * repeats one step at a time, first the head and then the file through sendfile or the copy
 * buffer, until everything is handed over, a step fails or the socket is full. When it is full,
 * waitForRoom hands control to Asio, whose handler calls pump again. The handlers' shared pointers
 * keep the sender alive in between, and the transfer ends in finish.
 */
#include "resource/file_sender.hpp"

#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <boost/asio.hpp>

namespace mireval::resource {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::size_t kMaxPerCall = 0x7ffff000;  // what one sendfile(2) call moves at most
constexpr std::size_t kCopyChunk = 64 * 1024;

// The kernel will not splice this file to this socket; reading and writing still works.
bool sendfileRefused(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

class FileSender : public std::enable_shared_from_this<FileSender> {
 public:
  FileSender(tcp::socket& socket, std::string head, FileStretch stretch, std::chrono::steady_clock::duration idle,
             std::function<void(bool)> done)
      : socket_{socket},
        timer_{socket.get_executor()},
        head_{std::move(head)},
        stretch_{std::move(stretch)},
        idle_{idle},
        done_{std::move(done)} {}

  void start() {
    boost::system::error_code ec;
    // The raw send and sendfile calls bypass Asio, so the descriptor itself must be non-blocking;
    // otherwise a full socket would stall the thread instead of reporting EAGAIN.
    socket_.native_non_blocking(true, ec);
    if (ec) return finish(false);
    pump();
  }

 private:
  // Progress means "go round again". It also covers an interrupted call and the switch to copying,
  // where no bytes moved.
  enum class Step { Progress, Wait, Failed };

  // Moves as much as the socket takes now; waits for room when it is full.
  void pump() {
    for (;;) {
      // pending_ has to be tested too: on the copy path length reaches zero when the last chunk is
      // read, before it is sent.
      if (head_.empty() && stretch_.length == 0 && pending_.empty()) return finish(true);
      Step step = !head_.empty() ? sendHead() : copying_ ? sendCopy() : sendFile();
      if (step == Step::Failed) return finish(false);
      if (step == Step::Wait) return waitForRoom();
    }
  }

  // Reads errno, so nothing that could change it may run between a failed call and this one.
  Step outcome(ssize_t sent) {
    if (sent >= 0) return Step::Progress;
    if (errno == EINTR) return Step::Progress;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Step::Wait;
    return Step::Failed;
  }

  Step sendHead() {
    // MSG_MORE lets the head leave in the same segment as the first body bytes.
    auto sent = ::send(socket_.native_handle(), head_.data(), head_.size(), MSG_NOSIGNAL | MSG_MORE);
    if (sent > 0) head_.erase(0, static_cast<std::size_t>(sent));
    return outcome(sent);
  }

  Step sendFile() {
    // sendfile updates this local offset and leaves the descriptor's own position alone; advance
    // records the progress.
    off_t offset = static_cast<off_t>(stretch_.offset);
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(stretch_.length, kMaxPerCall));
    auto sent = ::sendfile(socket_.native_handle(), stretch_.file->descriptor(), &offset, want);
    if (sent == 0) return Step::Failed;  // the file ended before the promised length
    if (sent < 0 && sendfileRefused(errno)) {
      // A refused call moved nothing, so copying carries on from the current offset, and stays on
      // for the rest of the transfer.
      copying_ = true;
      return Step::Progress;
    }
    if (sent > 0) advance(static_cast<uint64_t>(sent));
    return outcome(sent);
  }

  Step sendCopy() {
    // A new chunk is read only once the previous one is fully sent. With 100000 bytes left, the
    // chunks are 65536 and 34464 bytes if the reads are full.
    if (pending_.empty()) {
      pending_.resize(static_cast<std::size_t>(std::min<uint64_t>(stretch_.length, kCopyChunk)));
      auto got = stretch_.file->read(stretch_.offset, pending_.data(), pending_.size());
      if (!got || *got == 0) return Step::Failed;
      pending_.resize(*got);
      advance(*got);
    }
    auto sent = ::send(socket_.native_handle(), pending_.data(), pending_.size(), MSG_NOSIGNAL);
    if (sent > 0) pending_.erase(0, static_cast<std::size_t>(sent));
    return outcome(sent);
  }

  void advance(uint64_t bytes) {
    stretch_.offset += bytes;
    stretch_.length -= bytes;
  }

  // Timer and socket wait run side by side. An expired timer only cancels the socket operation,
  // whose handler then reports the failure, so done is called from one place. Each wait restarts
  // the limit, so it bounds a stall and not the whole transfer.
  void waitForRoom() {
    timer_.expires_after(idle_);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      // The flag covers an expiry already queued when the transfer ended, which would otherwise
      // cancel the owner's next operation on the socket.
      if (!ec && !self->finished_) self->socket_.cancel();
    });
    socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](boost::system::error_code ec) {
      self->timer_.cancel();
      if (ec) return self->finish(false);
      self->pump();
    });
  }

  void finish(bool ok) {
    finished_ = true;
    timer_.cancel();
    // The callback is moved out and called last, because the owner may release the socket in it.
    // For a short transfer this can happen before sendHeadAndFile returns.
    auto done = std::move(done_);
    done(ok);
  }

  tcp::socket& socket_;
  net::steady_timer timer_;
  std::string head_;
  FileStretch stretch_;
  std::chrono::steady_clock::duration idle_;
  std::function<void(bool)> done_;
  std::string pending_;  // bytes read but not yet taken by the socket (copy path)
  bool copying_{false};
  bool finished_{false};
};

}  // namespace

void blockBrokenPipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Changes the mask of the calling thread only, adding to what is already blocked.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

void sendHeadAndFile(tcp::socket& socket, std::string head, FileStretch stretch,
                     std::chrono::steady_clock::duration idleLimit, std::function<void(bool)> done) {
  // This temporary pointer is the only owner until a wait starts; if none is needed, the sender is
  // destroyed right here.
  std::make_shared<FileSender>(socket, std::move(head), std::move(stretch), idleLimit, std::move(done))->start();
}

}  // namespace mireval::resource
