// Windows twin of the file sender: the head, then the stretch read through a buffer and written with
// Asio. TransmitFile would skip the copy, but client editions of Windows run at most two at a time
// across the whole system and queue the rest, which would stall a page loading several videos; so
// Windows file sources offer no descriptor and the server's serializer normally sends their bodies.
// This sender keeps the same contract for any caller that has one.
#include "resource/file_sender.hpp"

#include <algorithm>

#include <boost/asio.hpp>

namespace mireval::resource {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::size_t kCopyChunk = 64 * 1024;

class FileSender : public std::enable_shared_from_this<FileSender> {
 public:
  FileSender(tcp::socket& socket, std::string head, FileStretch stretch, std::chrono::steady_clock::duration idle,
             std::function<void(bool)> done)
      : socket_{socket},
        timer_{socket.get_executor()},
        pending_{std::move(head)},
        stretch_{std::move(stretch)},
        idle_{idle},
        done_{std::move(done)} {}

  void pump() {
    if (pending_.empty() && stretch_.length == 0) return finish(true);
    if (pending_.empty() && !readChunk()) return finish(false);
    timer_.expires_after(idle_);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (!ec && !self->finished_) self->socket_.cancel();
    });
    net::async_write(socket_, net::buffer(pending_),
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                       self->timer_.cancel();
                       if (ec) return self->finish(false);
                       self->pending_.clear();
                       self->pump();
                     });
  }

 private:
  // A file that ends before the promised length fails the transfer.
  bool readChunk() {
    pending_.resize(static_cast<std::size_t>(std::min<uint64_t>(stretch_.length, kCopyChunk)));
    auto got = stretch_.file->read(stretch_.offset, pending_.data(), pending_.size());
    if (!got || *got == 0) return false;
    pending_.resize(*got);
    stretch_.offset += *got;
    stretch_.length -= *got;
    return true;
  }

  void finish(bool ok) {
    finished_ = true;
    timer_.cancel();
    auto done = std::move(done_);
    done(ok);
  }

  tcp::socket& socket_;
  net::steady_timer timer_;
  std::string pending_;
  FileStretch stretch_;
  std::chrono::steady_clock::duration idle_;
  std::function<void(bool)> done_;
  bool finished_{false};
};

}  // namespace

// Windows has no SIGPIPE: a send to a peer that has gone fails with an error code.
void blockBrokenPipeSignal() {}

void sendHeadAndFile(tcp::socket& socket, std::string head, FileStretch stretch,
                     std::chrono::steady_clock::duration idleLimit, std::function<void(bool)> done) {
  std::make_shared<FileSender>(socket, std::move(head), std::move(stretch), idleLimit, std::move(done))->pump();
}

}  // namespace mireval::resource
