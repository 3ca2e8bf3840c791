// The server skeleton under a tiny server of its own: one route that echoes the target, a WebSocket
// that echoes messages. Clients are plain Beast clients on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "net/http_session.hpp"
#include "net/listener.hpp"
#include "net/websocket_session.hpp"

namespace mireval::net {
namespace {

namespace asio = boost::asio;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Sends every text message back with a prefix, except for the flood command, which fills the
// outgoing queue on purpose.
class EchoSocket : public WebSocketSession {
 public:
  using WebSocketSession::WebSocketSession;

 private:
  void onMessage(std::string text) override {
    // "flood N" asks for N copies at once: more than a slow reader may let wait.
    if (text.starts_with("flood ")) {
      // All copies are queued within one call. "flood 20" makes 5 MiB in 20 messages against the
      // fixture's limit of 4, and the size keeps them from vanishing into the socket buffers. The
      // text after the prefix must start with a number, or stoi throws.
      for (int i = 0, n = std::stoi(text.substr(6)); i < n; ++i) sendText(std::string(256 * 1024, 'x'));
      return;
    }
    sendText("echo " + text);
  }
};

// Serves one HTTP connection: a request is answered with its target and body size, or the
// connection is handed over to an EchoSocket if it asks for an upgrade.
class EchoSession : public HttpSession {
 public:
  using HttpSession::HttpSession;

 private:
  void onRequest(StringRequest req) override {
    if (websocket::is_upgrade(req)) {
      // releaseStream gives the connection away, so this session must not send anything
      // afterwards. The request goes along because it has already been read from the stream and
      // holds the client's half of the handshake.
      return std::make_shared<EchoSocket>(releaseStream(), limits())->accept(std::move(req));
    }
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.body() = std::string{req.target()} + " " + std::to_string(req.body().size());
    // Follows the client's wish, so a request that asks to close ends the connection after its
    // answer.
    res.keep_alive(req.keep_alive());
    // Sets the Content-Length from the body, so it has to come after the body is filled in.
    res.prepare_payload();
    send(std::move(res));
  }

  void onUnreadable(http::status status) override {
    // There is no usable request to take the version from, so 11, meaning HTTP/1.1, is fixed here.
    http::response<http::string_body> res{status, 11};
    // After a failed read it is unknown where the next request would begin, so the connection
    // cannot be used again.
    res.keep_alive(false);
    res.prepare_payload();
    send(std::move(res));
  }
};

class SkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Limits small enough to be reached quickly: 16 bytes of body, 300 ms of silence, 4 waiting
    // messages. They are set before the listener starts, because every session is built from them.
    limits_.bodyLimit = 16;
    limits_.idleTimeout = std::chrono::milliseconds(300);
    limits_.queueLimit = 4;
    // A fatal failure here makes the framework skip the test body, so no test connects to a port
    // that is not open.
    ASSERT_TRUE(listener_.listen());
    listener_.start([this](tcp::socket socket) { std::make_shared<EchoSession>(std::move(socket), limits_)->run(); });
  }

  // Connects with blocking calls, so the fixture's io_context never needs to run. The port is
  // asked of the listener, which must be listening by then.
  tcp::socket connect() {
    tcp::socket socket{io_};
    socket.connect({asio::ip::make_address("127.0.0.1"), listener_.port()});
    return socket;
  }

  // A body turns the request into a POST, and prepare_payload sets its length, so the body has to
  // be in place first.
  static http::request<http::string_body> request(std::string target, std::string body = {}) {
    http::request<http::string_body> req{body.empty() ? http::verb::get : http::verb::post, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.body() = std::move(body);
    req.prepare_payload();
    return req;
  }

  // Use the same buffer for all reads on a connection. Beast may read past the end of one answer,
  // and the start of the next is then kept in the buffer.
  static http::response<http::string_body> read(tcp::socket& socket, beast::flat_buffer& buffer) {
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
  }

  // Whether the server ends the connection within `within`: end of stream or reset, never an answer.
  static bool closedWithin(tcp::socket& socket, Clock::duration within) {
    auto deadline = Clock::now() + within;
    char byte;
    beast::error_code ec;
    // Lets the loop keep its deadline even if the server sends nothing and stays open. The socket
    // remains in this mode, so call this last on a connection.
    socket.non_blocking(true);
    while (Clock::now() < deadline) {
      socket.read_some(asio::buffer(&byte, 1), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      // A byte that arrives leaves ec clear and gives false: data is not an end.
      return ec == asio::error::eof || ec == asio::error::connection_reset;
    }
    return false;
  }

  // Declared before the listener, whose callback reads it for each new connection, so it is
  // destroyed later.
  Limits limits_;
  Listener listener_{ListenOptions{.threads = 1}};
  asio::io_context io_;
};

TEST_F(SkeletonTest, KeepAliveServesRequestsInOrderOnOneConnection) {
  auto socket = connect();
  beast::flat_buffer buffer;
  http::write(socket, request("/one"));
  EXPECT_EQ(read(socket, buffer).body(), "/one 0");
  // Pipelined: both sent before either is answered; the answers come in the order asked.
  auto two = request("/two", "ab");
  auto three = request("/three");
  // Only the last request asks to close; the connection has to survive the first two.
  three.keep_alive(false);
  http::write(socket, two);
  http::write(socket, three);
  EXPECT_EQ(read(socket, buffer).body(), "/two 2");
  auto last = read(socket, buffer);
  EXPECT_EQ(last.body(), "/three 0");
  EXPECT_FALSE(last.keep_alive());
  EXPECT_TRUE(closedWithin(socket, std::chrono::seconds(2)));
}

TEST_F(SkeletonTest, BodiesPastTheLimitAreRefusedWith413AndTheConnectionEnds) {
  struct Case {
    const char* what;
    std::string raw;
    unsigned status;
  };
  // The chunk size 10 is hexadecimal, so the first chunk holds 16 bytes and just fits, and the
  // single byte of the second passes the limit. The declared length of 17 is refused without any
  // body being sent. An oversized header counts as unreadable and gives 400, not 413.
  const Case cases[] = {
      {"a body at the limit", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 16\r\n\r\n" + std::string(16, 'x'), 200},
      {"a declared length past the limit", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 17\r\n\r\n", 413},
      {"chunks that pass the limit",
       "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + std::string(16, 'x') +
           "\r\n1\r\nx\r\n0\r\n\r\n",
       413},
      {"a malformed request line", "GET\r\n\r\n", 400},
      {"a header block past its limit", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    auto socket = connect();
    asio::write(socket, asio::buffer(c.raw));
    beast::flat_buffer buffer;
    auto res = read(socket, buffer);
    EXPECT_EQ(res.result_int(), c.status) << c.what;
    // The accepted request leaves its connection open, so only the refused ones are checked for
    // the close.
    if (c.status != 200) {
      EXPECT_TRUE(closedWithin(socket, std::chrono::seconds(2))) << c.what;
    }
  }
}

TEST_F(SkeletonTest, ExpectContinueIsAnsweredBeforeTheBodyIsSent) {
  auto socket = connect();
  asio::write(
      socket,
      asio::buffer(std::string{"POST /c HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"}));
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> head;
  // Reads the header alone, as the interim answer has no body. The client has sent no body yet, so
  // a server that silently waited for it would fail here.
  http::read_header(socket, buffer, head);
  EXPECT_EQ(head.get().result(), http::status::continue_);
  asio::write(socket, asio::buffer(std::string{"abc"}));
  EXPECT_EQ(read(socket, buffer).body(), "/c 3");
}

TEST_F(SkeletonTest, AnIdleConnectionIsClosedAfterItsTime) {
  // One connection sends nothing at all and the other stops in the middle of a header; the time
  // limit has to catch both.
  auto quiet = connect();
  auto halfway = connect();
  asio::write(halfway, asio::buffer(std::string{"GET /slow HTTP/1.1\r\nHost:"}));
  auto started = Clock::now();
  EXPECT_TRUE(closedWithin(quiet, std::chrono::seconds(3)));
  EXPECT_TRUE(closedWithin(halfway, std::chrono::seconds(3)));
  // A little under the 300 ms limit, because the server may have begun timing before the clock was
  // read here.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(250));
}

TEST_F(SkeletonTest, AnUpgradedConnectionEchoesMessagesInOrder) {
  websocket::stream<tcp::socket> ws{connect()};
  ws.handshake("127.0.0.1", "/ws");
  // All three are sent before the first read, so the replies show whether the order is kept.
  for (const char* text : {"a", "b", "c"}) ws.write(asio::buffer(std::string{text}));
  beast::flat_buffer buffer;
  for (const char* text : {"a", "b", "c"}) {
    ws.read(buffer);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), std::string{"echo "} + text);
    // read appends to the buffer, so without this the next comparison would also see the previous
    // message.
    buffer.consume(buffer.size());
  }
}

// A peer that lets more than the queue limit wait is closed with a closing handshake; what it still
// receives before the close is whole messages, never more than the limit.
TEST_F(SkeletonTest, APeerThatLetsMessagesPileUpIsClosed) {
  websocket::stream<tcp::socket> ws{connect()};
  ws.handshake("127.0.0.1", "/ws");
  ws.read_message_max(1024 * 1024);
  ws.write(asio::buffer(std::string{"flood 20"}));
  // The client reads nothing for a while, so the messages pile up on the server. The pause is
  // shorter than the idle limit of 300 ms, which must not be what ends the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  beast::flat_buffer buffer;
  beast::error_code ec;
  int whole = 0;
  for (;;) {
    ws.read(buffer, ec);
    if (ec) break;
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), std::string(256 * 1024, 'x'));
    buffer.consume(buffer.size());
    ++whole;
  }
  // Beast gives this error after a proper closing handshake; a connection that was just dropped
  // would give another one.
  EXPECT_EQ(ec, websocket::error::closed) << ec.message();
  // How many messages got out before the close depends on timing, so only the upper bound is
  // certain.
  EXPECT_LE(whole, static_cast<int>(limits_.queueLimit));
}

}  // namespace
}  // namespace mireval::net
