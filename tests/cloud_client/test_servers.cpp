/*
 * Runs small HTTP and WebSocket servers on Beast over the loopback address, with helpers that pick
 * a free port and gzip bytes. Each server owns a Loop whose one thread runs the network handlers:
 * accept hands each new socket to a Session and then re-arms itself, and a Session stays alive
 * through the shared_ptr captured by its pending operation. Test threads read the recorded traffic
 * as copies made under the Impl's mutex, while work on session sockets is done on the I/O thread.
 * Constructors queue the first accept before starting the thread, and destructors close everything
 * there and join it before the members go away.
 */
#include "test_servers.hpp"
#include "base/text.hpp"

#include <zlib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace mireval::cloud_client::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One I/O thread and a listening socket on 127.0.0.1, shared by both servers.
struct Loop {
  // The socket is listening when this returns, so clients can connect even before start(). Port 0
  // lets the system choose, and a failed open, bind or listen throws.
  explicit Loop(uint16_t port) {
    tcp::endpoint at{asio::ip::make_address("127.0.0.1"), port};
    acceptor.open(at.protocol());
    // Allows a fixed port to be bound again while old connections on it are still in TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen();
  }
  void start() {
    thread = std::thread([this] { io.run(); });
  }
  // Closes the acceptor and sessions on the I/O thread, so no handler uses them at the same time.
  // io.stop() makes run() return without waiting for remaining handlers, and join() then ends the
  // thread. Call it once, after start().
  void stop(std::function<void()> closeSessions) {
    asio::post(io, [this, closeSessions] {
      beast::error_code ignored;
      acceptor.close(ignored);
      closeSessions();
      work.reset();
      io.stop();
    });
    thread.join();
  }
  // Asks the bound socket, so it gives the real port even when 0 was requested.
  uint16_t port() const { return acceptor.local_endpoint().port(); }

  // Declared before work and acceptor, which are built on it and must be destroyed first.
  asio::io_context io;
  // Keeps run() from returning while no operation is pending.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::thread thread;
};

}  // namespace

// Returns the first match in arrival order, ignoring case. A header present with an empty value
// gives an empty string, not nullopt.
std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (text::equalsIgnoreCase(k, name)) return v;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------- HTTP

struct HttpTestServer::Impl {
  Impl() : loop{0} {}

  void accept() {
    loop.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // Closing the acceptor in stop() completes this accept with an error, which ends the chain.
      if (ec) return;
      auto session = std::make_shared<Session>(std::move(socket), *this);
      {
        std::lock_guard lock{mutex};
        sessions.push_back(session);
      }
      session->read();
      accept();
    });
  }

  // Records the request before answering, so a client holding its answer will find the request in
  // requests(). The script is copied and called outside the lock, so it may itself call requests()
  // or script() without deadlock.
  ScriptedAnswer answer(SeenRequest seen) {
    Script current;
    {
      std::lock_guard lock{mutex};
      seenRequests.push_back(seen);
      current = script;
    }
    if (current) return current(seen);
    return ScriptedAnswer{200, R"({"status":2,"msg":"ok"})", {{"Content-Type", "application/json"}}};
  }

  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket s, Impl& o) : stream{std::move(s)}, owner{o} {}

    void read() {
      // Starts from an empty message for each request. The buffer is kept, since it may already
      // hold the first bytes of the next one.
      request = {};
      http::async_read(stream, buffer, request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (!ec) self->respond();
      });
    }

    void respond() {
      SeenRequest seen{std::string{request.method_string()}, std::string{request.target()}, {}, request.body()};
      for (const auto& field : request) seen.headers.emplace_back(field.name_string(), field.value());
      auto scripted = owner.answer(std::move(seen));
      // Assigning a new response also drops the headers of the previous exchange on this
      // connection.
      response = {static_cast<http::status>(scripted.status), request.version()};
      for (const auto& [k, v] : scripted.headers) response.set(k, v);
      response.body() = scripted.body;
      response.keep_alive(request.keep_alive());
      // Sets Content-Length from the body, so it must come after the body is assigned.
      response.prepare_payload();
      // The response is a member because it must stay alive until the asynchronous write
      // completes.
      http::async_write(stream, response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        if (self->response.keep_alive()) {
          self->read();
        } else {
          beast::error_code ignored;
          self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
      });
    }

    beast::tcp_stream stream;
    Impl& owner;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };

  Loop loop;
  mutable std::mutex mutex;
  Script script;
  std::vector<SeenRequest> seenRequests;
  // Weak, so a finished session is freed as soon as its last handler is gone.
  std::vector<std::weak_ptr<Session>> sessions;
};

HttpTestServer::HttpTestServer() : impl_{std::make_unique<Impl>()} {
  impl_->accept();
  impl_->loop.start();
}

HttpTestServer::~HttpTestServer() {
  impl_->loop.stop([this] {
    // No lock is needed: the list changes only in accept's handler, on the same I/O thread that
    // runs this callback.
    for (auto& weak : impl_->sessions) {
      if (auto s = weak.lock()) {
        beast::error_code ignored;
        s->stream.socket().close(ignored);
      }
    }
  });
}

std::string HttpTestServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->loop.port());
}

void HttpTestServer::script(Script script) {
  std::lock_guard lock{impl_->mutex};
  impl_->script = std::move(script);
}

void HttpTestServer::answerWith(ScriptedAnswer answer) {
  script([answer](const SeenRequest&) { return answer; });
}

std::vector<SeenRequest> HttpTestServer::requests() const {
  std::lock_guard lock{impl_->mutex};
  return impl_->seenRequests;
}

// ----------------------------------------------------------------------------------------- WebSocket

struct WsTestServer::Impl {
  explicit Impl(uint16_t port) : loop{port} {}

  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket s, Impl& o, std::size_t i) : ws{std::move(s)}, owner{o}, index{i} {}

    void start() {
      // Reads the upgrade request as plain HTTP first, so that its target can be recorded, then
      // passes it to async_accept to finish the handshake.
      http::async_read(ws.next_layer(), buffer, upgrade,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return;
                         self->ws.async_accept(self->upgrade, [self](beast::error_code ec2) {
                           if (ec2) return;
                           {
                             std::lock_guard lock{self->owner.mutex};
                             self->owner.targets.emplace_back(self->upgrade.target());
                             self->open = true;
                           }
                           self->read();
                         });
                       });
    }

    void read() {
      ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        std::lock_guard lock{self->owner.mutex};
        if (ec) {
          self->open = false;
          return;
        }
        self->owner.messages[self->index].push_back(beast::buffers_to_string(self->buffer.data()));
        // Without this the next message would be appended: after "ab", a "c" would be recorded as
        // "abc".
        self->buffer.clear();
        // The next read starts from a later handler, once this one has returned and released the
        // mutex.
        asio::post(self->ws.get_executor(), [self] { self->read(); });
      });
    }

    // Beast allows one write at a time on a stream, so texts queue up. With "a" then "b", the
    // first starts a write and "b" waits until its completion calls writeNext. Runs on the I/O
    // thread only, as outbox has no lock.
    void send(std::string text) {
      outbox.push_back(std::move(text));
      if (outbox.size() == 1) writeNext();
    }

    void writeNext() {
      ws.text(true);
      // The buffer refers to the text inside outbox, so that text is popped only on completion.
      // Adding to the back of a deque leaves the reference valid.
      ws.async_write(asio::buffer(outbox.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->outbox.pop_front();
        if (!ec && !self->outbox.empty()) self->writeNext();
      });
    }

    void reset() {
      beast::error_code ignored;
      auto& socket = beast::get_lowest_layer(ws).socket();
      // A linger time of zero makes close() send a TCP reset instead of an orderly end. The
      // pending read then fails and clears open.
      socket.set_option(asio::socket_base::linger(true, 0), ignored);
      socket.close(ignored);
    }

    websocket::stream<beast::tcp_stream> ws;
    Impl& owner;
    // Position in sessions and messages, fixed at TCP accept, before the handshake.
    std::size_t index;
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    std::deque<std::string> outbox;
    bool open{false};  // guarded by owner.mutex
  };

  void accept() {
    loop.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::shared_ptr<Session> session;
      {
        std::lock_guard lock{mutex};
        // The index and the matching messages entry are made under one lock, so messages[index]
        // exists before the session reads anything.
        session = std::make_shared<Session>(std::move(socket), *this, sessions.size());
        sessions.push_back(session);
        messages.emplace_back();
      }
      session->start();
      accept();
    });
  }

  // Returns owning copies, so callers can write to or reset sessions after the mutex is released.
  std::vector<std::shared_ptr<Session>> openSessions() {
    std::lock_guard lock{mutex};
    std::vector<std::shared_ptr<Session>> out;
    for (auto& s : sessions) {
      if (s->open) out.push_back(s);
    }
    return out;
  }

  Loop loop;
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<Session>> sessions;
  std::vector<std::string> targets;
  std::vector<std::vector<std::string>> messages;
};

WsTestServer::WsTestServer(uint16_t port) : impl_{std::make_unique<Impl>(port)} {
  impl_->accept();
  impl_->loop.start();
}

WsTestServer::~WsTestServer() {
  impl_->loop.stop([this] {
    for (auto& s : impl_->sessions) s->reset();
  });
}

uint16_t WsTestServer::port() const {
  return impl_->loop.port();
}
std::string WsTestServer::url() const {
  return "ws://127.0.0.1:" + std::to_string(port()) + "/ws";
}

// Counts finished handshakes, not TCP connections.
std::size_t WsTestServer::accepted() const {
  std::lock_guard lock{impl_->mutex};
  return impl_->targets.size();
}

std::size_t WsTestServer::open() const {
  std::lock_guard lock{impl_->mutex};
  return static_cast<std::size_t>(
      std::count_if(impl_->sessions.begin(), impl_->sessions.end(), [](const auto& s) { return s->open; }));
}

std::vector<std::string> WsTestServer::targets() const {
  std::lock_guard lock{impl_->mutex};
  return impl_->targets;
}

std::vector<std::string> WsTestServer::received(std::size_t index) const {
  std::lock_guard lock{impl_->mutex};
  // An unknown index gives an empty list, so tests can poll before the connection arrives.
  return index < impl_->messages.size() ? impl_->messages[index] : std::vector<std::string>{};
}

// Returns before anything is sent; the receivers are those open when the posted handler runs.
void WsTestServer::send(std::string text) {
  asio::post(impl_->loop.io, [this, text] {
    for (auto& s : impl_->openSessions()) s->send(text);
  });
}

// Waits until the resets are done, which also keeps the captured promise alive. open() may drop
// slightly later, when the failed reads are handled. Calling this on the I/O thread would block
// forever.
void WsTestServer::dropAll() {
  std::promise<void> done;
  asio::post(impl_->loop.io, [this, &done] {
    for (auto& s : impl_->openSessions()) s->reset();
    done.set_value();
  });
  done.get_future().wait();
}

// ------------------------------------------------------------------------------------------- helpers

uint16_t unusedPort() {
  asio::io_context io;
  tcp::acceptor probe{io, tcp::endpoint{asio::ip::make_address("127.0.0.1"), 0}};
  return probe.local_endpoint().port();
}

std::string gzip(std::string_view bytes) {
  z_stream zs{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own
  // wrapper.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Sized for the worst case, so that a single deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&zs, bytes.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // Frees the state before the result is checked, so the throwing path does not leak it. total_out
  // stays readable afterwards.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(zs.total_out);
  return out;
}

}  // namespace mireval::cloud_client::test
