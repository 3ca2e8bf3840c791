#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "cloud_client/socket.hpp"
#include "shell/recording_context.hpp"
#include "support/log_capture.hpp"
#include "test_servers.hpp"

namespace mireval::cloud_client::test {
namespace {

using namespace std::chrono_literals;

// Short enough for quick tests, and related on purpose: a wait of three reconnect delays (900 ms)
// spans six heartbeat intervals.
constexpr Socket::Timing kFast{.heartbeatInterval = 150ms, .reconnectDelay = 300ms, .handshakeTimeout = 2s};
// The space after the colon counts: with it the text is 16 bytes long, and the heartbeat test
// compares both text and size.
constexpr const char* kHeartbeat = R"({"type": "ping"})";

class SocketTest : public ::testing::Test {
 protected:
  // All members are built before this body runs, so shell already exists although it is declared
  // last.
  SocketTest() { bus.setPage(shell); }

  // Counts lines, not occurrences: a line holding the text twice counts once. Each call fetches
  // the lines anew, so it can be polled.
  std::size_t linesContaining(const std::string& text) const {
    auto lines = logs.lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; }));
  }

  // The order matters: logs is built first and destroyed last, so it covers the life of the other
  // members, and bus is built on executor and must follow it.
  mireval::test::LogCapture logs;
  Executor executor;
  events::EventBus bus{executor};
  std::shared_ptr<shell::RecordingContext> shell = std::make_shared<shell::RecordingContext>();
};

TEST_F(SocketTest, ConnectsWithAppThenTokenAndNeverLogsTheToken) {
  WsTestServer server;
  Socket socket{server.url(), bus, kFast};
  EXPECT_FALSE(socket.IsConnected());
  socket.StartConnect("tok+en/secret value");
  // No polling here: StartConnect is expected to return with the connection already made. The
  // server's own count may lag behind, hence the wait on the next line.
  EXPECT_TRUE(socket.IsConnected());
  ASSERT_TRUE(eventually([&] { return server.accepted() == 1; }));
  // The token is form-encoded: + becomes %2B, / becomes %2F and the space becomes +.
  EXPECT_EQ(server.targets().at(0), "/ws?app=1&token=tok%2Ben%2Fsecret+value");
  EXPECT_EQ(linesContaining("开始连接"), 1u);
  EXPECT_EQ(linesContaining("连接成功"), 1u);
  socket.Stop();
  EXPECT_FALSE(socket.IsConnected());
  // "secret" has no character that encoding changes, so this finds the token in both its raw and
  // its encoded form.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(SocketTest, SendsTheSixteenByteHeartbeatAtEachInterval) {
  WsTestServer server;
  Socket socket{server.url(), bus, kFast};
  socket.StartConnect("t");
  // received(0) is empty until the connection exists, so polling may begin at once; three beats
  // take about 450 ms.
  ASSERT_TRUE(eventually([&] { return server.received(0).size() >= 3; }));
  for (const auto& m : server.received(0)) {
    EXPECT_EQ(m, kHeartbeat);
    EXPECT_EQ(m.size(), 16u);
  }
}

TEST_F(SocketTest, RelaysMessagesButPongAndSkipsUndecodableOnes) {
  std::mutex mutex;
  std::vector<std::string> backend;
  bus.on("clipTask", [&](const events::Args& args) {
    std::lock_guard lock{mutex};
    backend.push_back(std::get<events::RawJson>(args.at(0)).text);
  });
  WsTestServer server;
  Socket socket{server.url(), bus, kFast};
  socket.StartConnect("t");
  // The server sends only to connections open at that moment, so a message sent before this point
  // could reach nobody.
  ASSERT_TRUE(eventually([&] { return server.open() == 1; }));
  server.send(R"({"type":"pong","data":null})");
  server.send("this is not JSON");
  server.send(R"({"type":"clipTask","data":{"id":5}})");
  server.send(R"({"type":"changeNarrateTask","data":{"id": 5, "status": "CLIP"}})");
  // This message was sent last on a single ordered connection, so once it is on the page the three
  // before it have been read. waitIdle then lets the bus handlers finish before backend is
  // checked.
  ASSERT_TRUE(shell->waitFor("changeNarrateTask", 1, 5s));
  executor.waitIdle();

  {
    std::lock_guard lock{mutex};
    EXPECT_EQ(backend, std::vector<std::string>{R"({"id":5})"});
  }
  auto page = shell->events("clipTask");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].args, json::Json::parse(R"([{"id":5}])"));
  EXPECT_TRUE(shell->events("pong").empty());
  // Two events in total, clipTask and changeNarrateTask: neither the pong nor the undecodable text
  // left one.
  EXPECT_EQ(shell->events().size(), 2u);
  EXPECT_EQ(linesContaining("无法解析消息"), 1u);
  EXPECT_EQ(linesContaining("this is not JSON"), 1u);
  EXPECT_EQ(linesContaining(R"(WebSocket 消息 changeNarrateTask {"id": 5, "status": "CLIP"})"), 1u);
  EXPECT_TRUE(socket.IsConnected());
}

TEST_F(SocketTest, StartConnectWhileConnectedReplacesTheConnectionWithoutReconnecting) {
  WsTestServer server;
  Socket socket{server.url(), bus, kFast};
  socket.StartConnect("first");
  socket.StartConnect("second");
  auto secondConnected = std::chrono::steady_clock::now();
  // Two accepted but one open means the server has also seen the first connection close.
  ASSERT_TRUE(eventually([&] { return server.accepted() == 2 && server.open() == 1; }));
  EXPECT_EQ(server.targets().at(1), "/ws?app=1&token=second");

  // Longer than a reconnect delay and several heartbeat intervals: no third connection, and the one
  // heartbeat timer beats on the new connection only, at its own pace.
  std::this_thread::sleep_for(kFast.reconnectDelay * 3);
  EXPECT_EQ(server.accepted(), 2u);
  EXPECT_EQ(linesContaining("断线重连"), 0u);
  auto firstBeats = server.received(0).size();
  auto secondBeats = server.received(1).size();
  EXPECT_LE(firstBeats, 1u);
  // Bounded by the time the second connection has really been up, waits included.
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - secondConnected);
  // Whole intervals elapsed plus one: after 900 ms that is 900 / 150 + 1 = 7 beats at most. A
  // leftover second timer would send about twice as many.
  EXPECT_LE(secondBeats, static_cast<std::size_t>(elapsed / kFast.heartbeatInterval) + 1);
  EXPECT_GE(secondBeats, 2u);
}

TEST_F(SocketTest, RetriesEveryDelayWhileTheServerIsDownAndConnectsOnceItIsUp) {
  auto port = unusedPort();
  Socket socket{"ws://127.0.0.1:" + std::to_string(port) + "/ws", bus, kFast};
  auto started = std::chrono::steady_clock::now();
  socket.StartConnect("t");
  EXPECT_FALSE(socket.IsConnected());
  ASSERT_TRUE(eventually([&] { return linesContaining("无法连接到WebSocket服务器") >= 3; }));
  // Three failures are two reconnect delays apart at the least.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kFast.reconnectDelay * 2);
  // Each retry logs a reconnect line first, so the third failure has at least two of them before
  // it.
  EXPECT_GE(linesContaining("断线重连"), 2u);

  // Takes the very port the socket has been trying, so the next retry succeeds without another
  // StartConnect.
  WsTestServer server{port};
  // The server counts a connection once its handshake answer is written, which the client may see first.
  ASSERT_TRUE(eventually([&] { return socket.IsConnected() && server.accepted() == 1; }));
  auto failures = linesContaining("无法连接到WebSocket服务器");
  std::this_thread::sleep_for(kFast.reconnectDelay * 2);
  EXPECT_EQ(linesContaining("无法连接到WebSocket服务器"), failures);
  EXPECT_EQ(server.accepted(), 1u);
}

TEST_F(SocketTest, ALostConnectionLeadsToExactlyOneReconnect) {
  WsTestServer server;
  Socket socket{server.url(), bus, kFast};
  socket.StartConnect("t");
  ASSERT_TRUE(eventually([&] { return server.open() == 1; }));
  server.dropAll();
  // The read loop and the next heartbeat may both notice the loss; only one reconnect may follow.
  ASSERT_TRUE(eventually([&] { return server.accepted() == 2 && socket.IsConnected(); }));
  std::this_thread::sleep_for(kFast.reconnectDelay * 3);
  EXPECT_EQ(server.accepted(), 2u);
  EXPECT_EQ(linesContaining("断线重连"), 1u);
  // Whichever side notices the loss first logs it and the other stays silent, so the two counts
  // add up to one.
  EXPECT_EQ(linesContaining("读取消息时出错") + linesContaining("发送心跳时出错"), 1u);
  EXPECT_TRUE(eventually([&] { return server.received(1).size() >= 2; }));
}

TEST_F(SocketTest, DisconnectReconnectsOnlyWhenAsked) {
  WsTestServer server;
  Socket socket{server.url(), bus, kFast};
  socket.Disconnect(false);  // nothing to close: nothing scheduled
  socket.StartConnect("t");
  // Passing true means stay disconnected: two delays later the server still has its single
  // connection. Passing false, as below, closes and then schedules a reconnect.
  socket.Disconnect(true);
  EXPECT_FALSE(socket.IsConnected());
  std::this_thread::sleep_for(kFast.reconnectDelay * 2);
  EXPECT_EQ(server.accepted(), 1u);
  EXPECT_FALSE(socket.IsConnected());

  socket.StartConnect("t");
  socket.Disconnect(false);
  // Third connection: one from each StartConnect and one from the reconnect, which reuses the last
  // token.
  ASSERT_TRUE(eventually([&] { return server.accepted() == 3 && socket.IsConnected(); }));
  EXPECT_EQ(server.targets().back(), "/ws?app=1&token=t");
}

TEST_F(SocketTest, AnUnusableUrlIsLoggedAndNeverRetried) {
  // One URL has a scheme other than WebSocket; the other is a plain ws address on a host that is
  // not the local machine.
  for (const char* url : {"http://127.0.0.1/ws", "ws://example.com/ws"}) {
    Socket socket{url, bus, kFast};
    socket.StartConnect("t");
    EXPECT_FALSE(socket.IsConnected());
  }
  std::this_thread::sleep_for(kFast.reconnectDelay * 2);
  EXPECT_EQ(linesContaining("无法解析URL"), 2u);
  EXPECT_EQ(linesContaining("开始连接"), 0u);
  EXPECT_EQ(linesContaining("断线重连"), 0u);
}

TEST_F(SocketTest, StoppingWhileWaitingToReconnectEndsEverything) {
  auto port = unusedPort();
  auto socket = std::make_unique<Socket>("ws://127.0.0.1:" + std::to_string(port) + "/ws", bus, kFast);
  socket->StartConnect("t");
  // Destroys the socket while its first retry is still pending.
  socket.reset();
  auto failures = linesContaining("无法连接到WebSocket服务器");
  // Listening on the same port now would expose a late retry as an accepted connection.
  WsTestServer server{port};
  std::this_thread::sleep_for(kFast.reconnectDelay * 2);
  EXPECT_EQ(server.accepted(), 0u);
  EXPECT_EQ(linesContaining("无法连接到WebSocket服务器"), failures);
}

}  // namespace
}  // namespace mireval::cloud_client::test
