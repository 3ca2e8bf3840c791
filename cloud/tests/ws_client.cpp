/*
 * Runs one WebSocket connection with a single background thread that does the socket work once
 * connect() has returned. Each received message goes into a queue under a mutex, and next() and
 * waitFor() take messages out from the test's thread. send() and the destructor post their work to
 * the same thread, so the stream is not used from two threads at once.
 */
#include "ws_client.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace mireval::cloud::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct WsClient::Impl {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  beast::flat_buffer buffer;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> messages;

  // Each completed read starts the next, so one read is pending at a time. An error, including the
  // socket being closed, ends the chain and leaves the io_context without work.
  void readNext() {
    ws.async_read(buffer, [this](beast::error_code ec, size_t) {
      if (ec) return;
      {
        std::lock_guard lock{mutex};
        messages.push_back(beast::buffers_to_string(buffer.data()));
      }
      // The buffer is emptied before the next read, which would otherwise append to the old
      // message.
      buffer.consume(buffer.size());
      arrived.notify_all();
      readNext();
    });
  }
};

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_{std::move(impl)} {}

std::unique_ptr<WsClient> WsClient::connect(uint16_t port, const std::string& target, std::string* error) {
  auto impl = std::make_unique<Impl>();
  try {
    impl->ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    websocket::response_type response;
    beast::error_code ec;
    impl->ws.handshake(response, "127.0.0.1", target, ec);
    if (ec) {
      if (error) *error = std::to_string(response.result_int());
      return nullptr;
    }
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  // The first read is queued before the thread starts, because run() returns at once when there is
  // nothing to do.
  impl->readNext();
  impl->thread = std::thread([ioc = &impl->ioc] { ioc->run(); });
  return std::unique_ptr<WsClient>(new WsClient(std::move(impl)));
}

WsClient::~WsClient() {
  // Closing the socket makes the pending read fail, which lets run() return and the join finish.
  // The join must come before impl_ goes, since the handlers use it.
  net::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ec;
    impl->ws.next_layer().close(ec);
  });
  if (impl_->thread.joinable()) impl_->thread.join();
}

void WsClient::send(const std::string& text) {
  std::promise<void> done;
  net::post(impl_->ioc, [&] {
    beast::error_code ec;
    impl_->ws.text(true);
    impl_->ws.write(net::buffer(text), ec);
    done.set_value();
  });
  // The posted handler refers to text and done on this stack, so the call waits until the write is
  // over, whether or not it succeeded.
  done.get_future().wait();
}

std::optional<std::string> WsClient::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock{impl_->mutex};
  if (!impl_->arrived.wait_for(lock, timeout, [&] { return !impl_->messages.empty(); })) return std::nullopt;
  std::string message = std::move(impl_->messages.front());
  impl_->messages.pop_front();
  return message;
}

// Skipped messages are taken off the queue and are gone for later calls. The deadline is shared:
// if a skipped message took 3 of 10 seconds, the next wait gets 7.
std::optional<json::Json> WsClient::waitFor(const std::string& type, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto message = next(left);
    if (!message) return std::nullopt;
    // Text that is not JSON gives a discarded value instead of an exception, and is then skipped
    // as a non-object.
    auto parsed = json::Json::parse(*message, nullptr, false);
    if (parsed.is_object() && parsed.value("type", "") == type) return parsed["data"];
  }
}

}  // namespace mireval::cloud::test
