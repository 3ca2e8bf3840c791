// Browser mode against a real Beast client on loopback: who is served, and the bridge round trip.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/process.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "shell/browser/browser_shell.hpp"

namespace mireval::shell {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// What the gzip program makes of `text` (through a file: the child has no standard input) and back.
std::string gzipTool(const std::vector<std::string>& options, const std::string& text) {
  mireval::test::TempDir dir;
  const auto file = (dir / "in").string();
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before gzip opens the file.
  std::ofstream{file, std::ios::binary} << text;
  std::vector<std::string> argv{"gzip"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file);
  auto outcome = process::run({.argv = argv, .capture = process::Capture::Separate});
  // A failed run gives a readable text instead of an empty string, so a comparison with the
  // expected content fails and shows why.
  return outcome && outcome->succeeded() ? outcome->output : std::string{"gzip failed"};
}

// Repetitive text, so that the gzip copy is certain to be smaller. It must be defined before
// kScriptGzip and kPage, since globals in one source file are initialised from top to bottom and
// both read it.
const std::string kScript = [] {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "console.log(" + std::to_string(i) + ");\n";
  return text;
}();
// -c sends the result to standard output, where run() captures it, and -n leaves the file name and
// time out of the gzip header.
const std::string kScriptGzip = gzipTool({"-9", "-n", "-c"}, kScript);

// The index has no fourth value, so it has no gzip copy; the script has one. The tests use this
// difference to check both ways of serving.
const PageFile kPage[] = {{"/index.html", "text/html; charset=utf-8", "<!doctype html><title>page</title>"},
                          {"/assets/Clip-Bx3kd9Az.js", "text/javascript; charset=utf-8", kScript, kScriptGzip}};
const std::string kKey(64, 'c');

// How a bridge client presents the run key.
struct KeyBy {
  // By default the right key goes in the header. An empty header or cookie is not sent at all, so
  // a case can present the key by one route alone.
  std::string header{kKey};
  std::string cookie;
};

class BrowserShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bound before the runner thread starts, so the shell sees Echo from its first connection.
    bindings.bind("Test", "Echo", [](std::string text) { return text; });
    // Port 0 lets the system pick a free port, and onListening reports it through this promise.
    // SetUp waits for it because no test can connect before the port is known.
    std::promise<uint16_t> listening;
    auto listeningFuture = listening.get_future();
    shell = std::make_unique<BrowserShell>(
        BrowserOptions{.port = 0, .page = kPage, .onListening = [&](uint16_t p) { listening.set_value(p); }});
    env = std::make_unique<Environment>(Environment{.window = {},
                                                    .hooks = {.onStartup =
                                                                  [this](std::shared_ptr<ShellContext> c) {
                                                                    context = c;
                                                                    ++startups;
                                                                  },
                                                              .onReady = [this] { ++readies; }},
                                                    .bindings = bindings,
                                                    .bus = bus,
                                                    .executor = executor,
                                                    .pageKey = kKey});
    // run() holds its thread until the shell stops, so it gets one of its own. That thread writes
    // ran, which may be read only after the join.
    runner = std::thread{[this] { ran = shell->run(*env); }};
    ASSERT_EQ(listeningFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    port = listeningFuture.get();
  }

  // The order matters: stop() lets run() return, the join makes ran readable, and waitIdle() lets
  // queued work finish while the fixture's members still exist. The joinable check is for the test
  // that has already joined the runner, as a second join would throw.
  void TearDown() override {
    shell->stop();
    if (runner.joinable()) runner.join();
    executor.waitIdle();
    EXPECT_TRUE(ran.has_value());
  }

  std::string own() const { return "127.0.0.1:" + std::to_string(port); }

  // Opens /bridge with the given Host and Origin; the handshake's error, if any.
  beast::error_code handshake(websocket::stream<tcp::socket>& ws, const std::string& host, const std::string& origin,
                              const std::string& target = "/bridge", const KeyBy& key = {}) {
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
    // The stream keeps this decorator after the function returns, so it captures copies. An empty
    // origin sends no Origin header, which is itself a case under test.
    ws.set_option(websocket::stream_base::decorator([origin, key](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
      if (!key.header.empty()) req.set("X-Mireval-Key", key.header);
      if (!key.cookie.empty()) req.set(http::field::cookie, key.cookie);
    }));
    // With an error code a refused upgrade is a value rather than an exception; a code that tests
    // false means the connection is open.
    beast::error_code ec;
    ws.handshake(host, target, ec);
    return ec;
  }

  // Uses a Host and Origin that the shell accepts, so that the outcome depends only on the target
  // and the key.
  beast::error_code ownHandshake(websocket::stream<tcp::socket>& ws, const std::string& target, const KeyBy& key) {
    return handshake(ws, own(), "http://" + own(), target, key);
  }

  http::response<http::string_body> get(const std::string& host, const std::string& target,
                                        const std::string& acceptEncoding = {}) {
    // Each call opens a new connection. Beast does not undo a content encoding, so the body of a
    // compressed response is the gzip bytes as sent. An empty acceptEncoding leaves the header
    // out.
    tcp::socket socket{io};
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, host);
    if (!acceptEncoding.empty()) req.set(http::field::accept_encoding, acceptEncoding);
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
  }

  // Blocks until one whole message has arrived, so call it only when a message is due.
  std::string readText(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  Executor executor;
  events::EventBus bus{executor};
  Bindings bindings;
  std::unique_ptr<BrowserShell> shell;
  std::unique_ptr<Environment> env;
  std::shared_ptr<ShellContext> context;
  // Raised by the shell's hooks and read by the test thread, hence atomic.
  std::atomic<int> startups{0}, readies{0};
  Status ran;
  std::thread runner;
  uint16_t port{0};
  // The client sockets use only blocking calls, so this context never has to be run.
  net::io_context io;
};

TEST_F(BrowserShellTest, ServesThePageOnlyToItsOwnHost) {
  auto page = get(own(), "/");
  EXPECT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(page.body(), kPage[0].data);
  EXPECT_EQ(get(own(), "/nope.js").result(), http::status::not_found);
  EXPECT_EQ(get("attacker.example:" + std::to_string(port), "/").result(), http::status::forbidden);
}

TEST_F(BrowserShellTest, AClientThatTakesGzipGetsTheSameFileCompressed) {
  // An explicit gzip;q=0 wins over the wildcard after it, while a bare * admits gzip. The empty
  // entry tests a request without the header.
  const struct {
    const char* acceptEncoding;
    bool gzip;
  } cases[] = {{"gzip, deflate, br", true}, {"", false}, {"identity", false}, {"gzip;q=0, *", false}, {"*", true}};
  for (const auto& c : cases) {
    auto res = get(own(), "/assets/Clip-Bx3kd9Az.js", c.acceptEncoding);
    ASSERT_EQ(res.result(), http::status::ok) << c.acceptEncoding;
    // Expected on the plain responses too, since a cache has to know that the answer depends on
    // this header whichever form it stored.
    EXPECT_EQ(res[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(res[http::field::cache_control], "public, max-age=31536000, immutable") << "a hashed name never changes";
    EXPECT_EQ(res[http::field::content_encoding], c.gzip ? "gzip" : "") << c.acceptEncoding;
    // Unpacks the body with the gzip program, so the check is on the content and does not depend
    // on the exact compressed bytes.
    EXPECT_EQ(c.gzip ? gzipTool({"-d", "-c"}, res.body()) : res.body(), kScript) << c.acceptEncoding;
    if (c.gzip) {
      EXPECT_LT(res.body().size(), kScript.size());
    }
  }
  // The index keeps its name when its content changes, so browsers must check back before they
  // reuse it. It is asked for with gzip to show that a missing copy falls back to the plain file.
  auto entry = get(own(), "/", "gzip");
  EXPECT_EQ(entry[http::field::cache_control], "no-cache");
  EXPECT_EQ(entry[http::field::content_encoding], "") << "a file without a gzip copy goes as it is";
}

TEST_F(BrowserShellTest, RefusesBridgeHandshakesWithAForeignHostOrOrigin) {
  std::string self = "http://" + own();
  // The default KeyBy sends the right key in every row, so each refusal comes from the origin, the
  // host or the path. The rows include the right address with another port, no origin at all, and
  // a valid key in the query of a wrong path.
  struct Case {
    std::string host, origin, target;
  } refused[] = {
      {own(), "http://attacker.example", "/bridge"},
      {own(), "http://127.0.0.1:1", "/bridge"},
      {own(), "", "/bridge"},
      {"attacker.example:" + std::to_string(port), self, "/bridge"},
      {own(), self, "/other"},
      {own(), self, "/other?key=" + kKey},
  };
  for (const auto& c : refused) {
    websocket::stream<tcp::socket> ws{io};
    EXPECT_TRUE(handshake(ws, c.host, c.origin, c.target)) << c.host << " " << c.origin << " " << c.target;
  }
  // A refused handshake must not run the page-loaded hook.
  EXPECT_EQ(readies.load(), 0);
}

// Another process or user of this machine can forge Host and Origin, but not the run key.
TEST_F(BrowserShellTest, TheBridgeAdmitsOnlyConnectionsThatPresentTheRunKey) {
  // The refused rows cover no key, a wrong key, one that is a character short, an empty query
  // value, the first half of the key and a wrong cookie. The admitted rows show that header, query
  // and cookie are each enough alone, and that the cookie is found behind another one. Rows for
  // query and cookie empty the header, since its default would admit them anyway.
  struct Case {
    std::string target;
    KeyBy key;
    bool admitted;
  } cases[] = {
      {"/bridge", {.header = ""}, false},
      {"/bridge", {.header = std::string(64, 'd')}, false},
      {"/bridge", {.header = kKey.substr(1)}, false},
      {"/bridge?key=", {.header = ""}, false},
      {"/bridge?key=" + kKey.substr(0, 32), {.header = ""}, false},
      {"/bridge", {.header = "", .cookie = "mireval_key=" + std::string(64, 'd')}, false},
      {"/bridge", {}, true},
      {"/bridge?key=" + kKey, {.header = ""}, true},
      {"/bridge", {.header = "", .cookie = "theme=dark; mireval_key=" + kKey}, true},
  };
  int admitted = 0;
  for (const auto& c : cases) {
    websocket::stream<tcp::socket> ws{io};
    bool open = !ownHandshake(ws, c.target, c.key);
    EXPECT_EQ(open, c.admitted) << c.target << " header=" << c.key.header << " cookie=" << c.key.cookie;
    admitted += open ? 1 : 0;
  }
  // The hook may run after the client has seen its handshake succeed, so the count is polled. It
  // should reach 3, one for each admitted row.
  EXPECT_TRUE(test::eventually([&] { return readies.load() == admitted; }));
}

TEST_F(BrowserShellTest, ThePageOpenedWithTheKeyKeepsItAsAStrictCookie) {
  // Only a correct key in the query sets the cookie. HttpOnly hides it from page scripts, and
  // SameSite=Strict keeps browsers from sending it with requests that come from other sites. The
  // bridge then takes it in place of the header or the query.
  auto withKey = get(own(), "/?key=" + kKey);
  EXPECT_EQ(withKey.result(), http::status::ok);
  EXPECT_EQ(withKey[http::field::set_cookie], "mireval_key=" + kKey + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(get(own(), "/").count(http::field::set_cookie), 0u);
  EXPECT_EQ(get(own(), "/?key=" + std::string(64, 'd')).count(http::field::set_cookie), 0u);
}

TEST_F(BrowserShellTest, BridgeAnswersCallsDeliversEventsAndRunsThePageLoadedHookPerConnection) {
  EXPECT_EQ(startups.load(), 1);
  websocket::stream<tcp::socket> ws{io};
  ASSERT_FALSE(handshake(ws, own(), "http://" + own()));
  ws.text(true);
  ws.write(net::buffer(std::string{R"({"type":"call","id":3,"service":"Test","method":"Echo","args":["你好"]})"}));
  EXPECT_EQ(json::Json::parse(readText(ws)), json::Json::parse(R"({"type":"result","id":3,"ok":true,"value":"你好"})"));

  // The answer to the call has already been read, so the next message on this connection must be
  // the event.
  context->emitToPage("msgEvent", json::Json::array({"hi"}));
  EXPECT_EQ(json::Json::parse(readText(ws)), json::Json::parse(R"({"type":"event","name":"msgEvent","data":["hi"]})"));

  // Connects by the name localhost, which also counts as the shell's own host. The second
  // connection raises readies to 2, while startups stays at 1 because it belongs to the run and
  // not to a connection.
  websocket::stream<tcp::socket> second{io};
  ASSERT_FALSE(handshake(second, "localhost:" + std::to_string(port), "http://localhost:" + std::to_string(port)));
  EXPECT_TRUE(test::eventually([&] { return readies.load() == 2; }));
  EXPECT_EQ(startups.load(), 1);
}

// The frames of the issue's attacks, each on a real connection: none ends the program, and the same
// connection answers its next call.
TEST_F(BrowserShellTest, HostileFramesLeaveTheConnectionServing) {
  websocket::stream<tcp::socket> ws{io};
  ASSERT_FALSE(ownHandshake(ws, "/bridge", {}));
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string frames[] = {
      R"({"type":5})",
      R"({"type":"call","id":1,"service":["Test"],"method":"Echo","args":[]})",
      R"({"type":"call","id":1,"service":"Test","method":"Echo","args":{"a":1}})",
      R"({"type":"emit","name":5})",
      R"({"type":"window","op":{"quit":true}})",
      R"({"type":"call","id":1,"service":"Test","method":"Echo","args":)" + deep + "}",
      "\xff\xfe not even text",
  };
  for (const auto& frame : frames) {
    // The last frame is sent as binary because WebSocket text must be valid UTF-8: as text it
    // would fail the protocol and close the connection before the bridge saw it.
    ws.binary(frame.starts_with("\xff"));
    ws.write(net::buffer(frame));
  }
  ws.text(true);
  ws.write(
      net::buffer(std::string{R"({"type":"call","id":9,"service":"Test","method":"Echo","args":["still here"]})"}));
  // The first message read must belong to id 9. Had an earlier frame been answered, that answer
  // would come first and the value would not match.
  EXPECT_EQ(json::Json::parse(readText(ws))["value"], "still here");
}

// A page that calls and never reads its answers: reading stops while answers wait, so the program does
// not grow with every call (without the limit all 300 calls ran and their 300 MB of answers queued).
TEST_F(BrowserShellTest, APageThatNeverReadsItsAnswersIsNoLongerRead) {
  std::atomic<int> served{0};
  const std::string answer(1024 * 1024, 'x');
  // Added while the shell is already running, but before this test opens the connection that calls
  // it.
  bindings.bind("Test", "Big", [&] {
    ++served;
    return answer;
  });
  websocket::stream<tcp::socket> ws{io};
  // The socket is opened by hand because the receive buffer should be set before connecting. A
  // small buffer means the client's system takes in little of the 1 MiB answers, so they back up
  // in the program soon.
  ws.next_layer().open(tcp::v4());
  ws.next_layer().set_option(net::socket_base::receive_buffer_size(64 * 1024));
  ASSERT_FALSE(ownHandshake(ws, "/bridge", {}));
  ws.text(true);
  constexpr int kCalls = 300;
  // The calls come to less than 20 KB together, so they fit in the socket buffers and these writes
  // finish even after the shell has stopped reading.
  for (int i = 0; i < kCalls; ++i) {
    ws.write(net::buffer(R"({"type":"call","id":)" + std::to_string(i) + R"(,"service":"Test","method":"Big"})"));
  }
  int last = -1;
  // Waits for the count to settle: three rounds in a row without change, or 50 rounds, about ten
  // seconds. Readings of 5, 12, 12, 12, 12 set still to 0, 0, 1, 2, 3 and end the loop. Starting
  // last at -1 keeps the first reading from counting as unchanged.
  for (int still = 0, rounds = 0; still < 3 && rounds < 50; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int now = served.load();
    still = now == last ? still + 1 : 0;
    last = now;
  }
  EXPECT_GT(last, 0);
  EXPECT_LT(last, 80);  // the calls in flight, the outbox's share and what the sockets hold

  // The stalled connection is still open here, so this shows that it holds up only itself.
  websocket::stream<tcp::socket> other{io};
  ASSERT_FALSE(ownHandshake(other, "/bridge", {}));
  other.write(net::buffer(std::string{R"({"type":"call","id":1,"service":"Test","method":"Echo","args":["ok"]})"}));
  EXPECT_EQ(json::Json::parse(readText(other))["value"], "ok");
}

TEST_F(BrowserShellTest, QuitFromThePageEndsTheRun) {
  websocket::stream<tcp::socket> ws{io};
  ASSERT_FALSE(handshake(ws, own(), "http://" + own()));
  // TearDown later calls stop() on a shell whose run has already returned, so stop() has to accept
  // that.
  ws.write(net::buffer(std::string{R"({"type":"window","op":"quit","args":[]})"}));
  runner.join();  // returns only because the page asked to quit
  EXPECT_TRUE(ran.has_value());
}

}  // namespace
}  // namespace mireval::shell
