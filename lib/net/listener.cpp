/*
 * Accepts TCP connections and hands their sockets to a callback. listen() binds the address and
 * must succeed before start() begins accepting; io_ is then driven by the threads start() creates,
 * by a caller inside run(), or by both. One accept is pending at a time, re-armed by acceptNext()
 * or, after a failure, by the retry timer. stop() ends the loop and joins the threads.
 */
#include "net/listener.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio.hpp>

#include "base/log.hpp"

namespace mireval::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Failures of accept() that concern one connection or a passing shortage, after which listening goes on.
bool isPassing(const boost::system::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::interrupted || ec == asio::error::try_again;
}

}  // namespace

// With options_.threads at 0, start() creates no thread and run() has to drive io_; the
// concurrency hint is still at least 1.
Listener::Listener(ListenOptions options)
    : options_{std::move(options)}, io_{static_cast<int>(std::max<std::size_t>(1, options_.threads))} {}

Listener::~Listener() {
  stop();
}

Status Listener::listen() {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(options_.host, ec);
  if (ec) return fail(Error{ec.message(), "address"});
  tcp::endpoint endpoint{address, options_.port};
  acceptor_.open(endpoint.protocol(), ec);
  // Address reuse has to be set before bind() to affect it. From here each step runs only while
  // `ec` is clear, so the first failure is the one reported.
  if (!ec && options_.reuseAddress) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  // Read back from the socket because port 0 lets the system choose one.
  if (!ec) port_ = acceptor_.local_endpoint(ec).port();
  if (ec) {
    // Closing gets its own code so that `ec` still holds the reason for the message.
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    return fail(Error{ec.message(), "listen"});
  }
  return {};
}

void Listener::start(Accepted accepted) {
  // Stored before accepting begins, since acceptNext() calls it from the io threads.
  accepted_ = std::move(accepted);
  asio::dispatch(acceptor_.get_executor(), [this] { acceptNext(); });
  for (std::size_t i = 0; i < options_.threads; ++i) {
    threads_.emplace_back([this] {
      if (options_.onThreadStart) options_.onThreadStart();
      io_.run();
    });
  }
}

void Listener::run() {
  io_.run();
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

void Listener::acceptNext() {
  // A strand per connection keeps its handlers from overlapping while different connections run on
  // several threads.
  acceptor_.async_accept(asio::make_strand(io_), [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      // The next accept waits for the callback to return, so a slow callback delays new
      // connections.
      accepted_(std::move(socket));
      return acceptNext();
    }
    if (isPassing(ec)) return retrySoon();
    auto failure = errors::format("accept: {}", ec.message());
    // With a hook set, a failure that is not passing ends accepting here; without one it is logged
    // and retried.
    if (options_.onAcceptFailure) return options_.onAcceptFailure(failure);
    log::info("{}", failure.message());
    retrySoon();
  });
}

void Listener::retrySoon() {
  // The pause keeps a lasting shortage, such as no free descriptors, from turning into a busy loop
  // of failing accepts.
  retry_.expires_after(std::chrono::milliseconds(100));
  retry_.async_wait([this](boost::system::error_code ec) {
    if (!ec && acceptor_.is_open()) acceptNext();
  });
}

void Listener::stop() {
  // Only the first call does the work, so the destructor may follow an explicit stop().
  if (stopped_.exchange(true)) return;
  asio::post(acceptor_.get_executor(), [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
  });
  io_.stop();
  // A thread cannot join itself, so stop() has to be called from outside the listener's own
  // threads.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace mireval::net
