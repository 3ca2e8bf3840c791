// The accept loop of one server (internal: Asio types, included only by a server's own connection
// file). It owns the io_context, the listening socket and the threads that run them.
//
// Lifetime and threads: listen() and start() are called once, in that order, by the owner. Accepted
// sockets are handed to the callback on a network thread, each on a strand of its own. stop() is
// thread-safe and idempotent; it stops accepting, ends the network loop and joins the listener's own
// threads, so it must not be called from one of them (with zero threads it may: run() then returns).
// Open connections are dropped when the listener is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "base/os.hpp"
#include "base/result.hpp"

namespace mireval::net {

struct ListenOptions {
  std::string host{"127.0.0.1"};
  std::uint16_t port{0};  // 0 takes any free port
  bool reuseAddress{os::listenersReuseAddress()};
  // Threads that run the network loop; 0: the owner runs it on its own thread with run().
  std::size_t threads{1};
  // Run first on each of the listener's threads.
  std::function<void()> onThreadStart;
  // An accept failure that is neither a passing shortage nor a single connection's (those are retried
  // after a short pause). Empty: logged, and accepting is retried after the same pause.
  std::function<void(const Error&)> onAcceptFailure;
};

class Listener {
 public:
  using Accepted = std::function<void(boost::asio::ip::tcp::socket)>;

  explicit Listener(ListenOptions options);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens. Fails with the system's reason as the text, and the code "address" when the
  // host is no address, "listen" otherwise; the caller words the message.
  Status listen();
  // Starts accepting and the listener's threads.
  void start(Accepted accepted);
  // Runs the network loop on the calling thread until stop(), then closes the listening socket. For a
  // listener of zero threads.
  void run();
  void stop();

  // The port listened on; 0 before a successful listen().
  std::uint16_t port() const { return port_; }

 private:
  void acceptNext();
  void retrySoon();

  ListenOptions options_;
  boost::asio::io_context io_;
  // The acceptor's handlers and its closing run on one strand: a connection accepted while the server
  // stops must not start the next accept on an acceptor that another thread is closing.
  boost::asio::ip::tcp::acceptor acceptor_{boost::asio::make_strand(io_)};
  boost::asio::steady_timer retry_{acceptor_.get_executor()};
  Accepted accepted_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopped_{false};
  std::uint16_t port_{0};
};

}  // namespace mireval::net
