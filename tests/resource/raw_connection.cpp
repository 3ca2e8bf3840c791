/*
 * Drives one loopback socket with Asio on the calling thread. Both read methods take their bytes
 * from buffered_, which readSome refills with up to 64 KiB at a time, so whatever arrives beyond a
 * head or a body waits there for the next call. A failed connect throws nothing; it only leaves
 * connected() false.
 */
#include "raw_connection.hpp"

#include <boost/asio.hpp>

namespace mireval::test {

namespace net = boost::asio;
using tcp = net::ip::tcp;

struct RawConnection::Impl {
  net::io_context io;
  tcp::socket socket{io};
  std::chrono::seconds readLimit;
  bool connected{false};
};

RawConnection::RawConnection(uint16_t port, std::chrono::seconds readLimit) : impl_{std::make_unique<Impl>()} {
  impl_->readLimit = readLimit;
  boost::system::error_code ec;
  impl_->socket.connect({net::ip::address_v4::loopback(), port}, ec);
  impl_->connected = !ec;
}

RawConnection::~RawConnection() = default;

bool RawConnection::connected() const {
  return impl_->connected;
}

bool RawConnection::send(const std::string& text) {
  boost::system::error_code ec;
  return net::write(impl_->socket, net::buffer(text), ec) == text.size() && !ec;
}

std::string RawConnection::readHead() {
  while (buffered_.find("\r\n\r\n") == std::string::npos) {
    if (readSome() != Read::Some) return {};
  }
  auto end = buffered_.find("\r\n\r\n") + 4;
  std::string head = buffered_.substr(0, end);
  buffered_.erase(0, end);
  return head;
}

std::string RawConnection::readBody(std::size_t n, bool& closed) {
  closed = false;
  while (buffered_.size() < n) {
    auto got = readSome();
    if (got == Read::Closed) closed = true;
    if (got != Read::Some) break;
  }
  std::string body = buffered_.substr(0, std::min(n, buffered_.size()));
  buffered_.erase(0, body.size());
  return body;
}

// An asynchronous read run for at most the limit: Asio's blocking reads have no time limit of their own.
RawConnection::Read RawConnection::readSome() {
  char chunk[65536];
  std::size_t got = 0;
  // would_block stands for "the handler has not run yet", which is how a time-out is recognised
  // below.
  boost::system::error_code result = net::error::would_block;
  impl_->socket.async_read_some(net::buffer(chunk), [&](boost::system::error_code ec, std::size_t n) {
    result = ec;
    got = n;
  });
  // A context that ran out of work stays stopped; without the restart the next run_for would
  // return at once and look like a time-out.
  impl_->io.restart();
  impl_->io.run_for(impl_->readLimit);
  if (result == net::error::would_block) {
    // The pending read still refers to chunk, got and result on this stack frame, so the cancelled
    // handler must run before the method returns.
    impl_->socket.cancel();
    impl_->io.restart();
    impl_->io.run();
    return Read::TimedOut;
  }
  buffered_.append(chunk, got);
  if (got > 0) return Read::Some;
  return result ? Read::Closed : Read::TimedOut;
}

}  // namespace mireval::test
