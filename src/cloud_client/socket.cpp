#include "cloud_client/socket.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "cloud_client/one_shot_timer.hpp"
#include "cloud_client/push_message.hpp"
#include "cloud_client/ws_connection.hpp"
#include "cloud_client/ws_url.hpp"

namespace mireval::cloud_client {
namespace {

constexpr std::string_view kHeartbeat = R"({"type": "ping"})";
constexpr std::string_view kPong = "pong";

using Connection = std::shared_ptr<WsConnection>;

}  // namespace

struct Socket::State {
  State(std::string u, events::EventBus& b, Timing t) : url{std::move(u)}, bus{b}, timing{t} {}

  void startConnect(const std::string& newToken);
  void connectLocked(const std::string& withToken);
  // Closes the current connection; with `expected` set, only when that is still the current one.
  void disconnect(bool noReconnect, const Connection& expected = nullptr);
  void scheduleReconnect();
  void reconnectTick();
  void armHeartbeat(const Connection& conn);
  void heartbeatTick(const std::weak_ptr<WsConnection>& expected);
  void startReader(Connection conn);
  void joinReaders();
  void readLoop(Connection conn);
  void relay(const std::string& text);
  bool isCurrent(const Connection& conn) const;
  void stop();

  const std::string url;
  events::EventBus& bus;
  const Timing timing;

  std::mutex connectMutex;        // one connection attempt at a time
  std::mutex writeMutex;          // writes on the connection
  mutable std::mutex stateMutex;  // the fields below
  std::string token;
  Connection connection;
  std::atomic<bool> connected{false};
  bool stopped{false};
  OneShotTimer heartbeat;
  OneShotTimer reconnect;

  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex readersMutex;
  std::vector<Reader> readers;
};

void Socket::State::startConnect(const std::string& newToken) {
  std::lock_guard serial{connectMutex};
  connectLocked(newToken);
}

void Socket::State::connectLocked(const std::string& withToken) {
  {
    std::lock_guard lock{stateMutex};
    if (stopped) return;
    token = withToken;
  }
  auto endpoint = pushChannelEndpoint(url, withToken);
  if (!endpoint) {
    log::info("无法解析URL: {}", endpoint.error());
    return;
  }
  disconnect(true);
  // Every older connection is closed now: let its read loop finish before a new one starts, so no
  // message of the old login is relayed after the new one is up.
  joinReaders();
  log::line("开始连接");
  auto opened = WsConnection::open(*endpoint, timing.handshakeTimeout);
  if (!opened) {
    log::info("无法连接到WebSocket服务器: {}", opened.error());
    scheduleReconnect();
    return;
  }
  Connection conn = std::move(*opened);
  {
    std::lock_guard lock{stateMutex};
    if (stopped) {
      (void)conn->close();
      return;
    }
    connection = conn;
    connected = true;
    reconnect.disarm();
    armHeartbeat(conn);
  }
  log::line("连接成功");
  startReader(std::move(conn));
}

void Socket::State::disconnect(bool noReconnect, const Connection& expected) {
  Connection old;
  {
    std::lock_guard lock{stateMutex};
    if (!connection || (expected && connection != expected)) return;
    heartbeat.disarm();
    old = std::move(connection);
    connection = nullptr;
    connected = false;
  }
  // Closing may wait for the peer's closing handshake; the connection is detached already, so nobody
  // else can interleave with it.
  if (auto closed = old->close(); !closed) log::info("关闭连接时出错: {}", closed.error());
  if (!noReconnect) scheduleReconnect();
  log::line("WebSocket 断开连接");
}

void Socket::State::scheduleReconnect() {
  std::lock_guard lock{stateMutex};
  if (stopped) return;
  reconnect.arm(timing.reconnectDelay, [this] { reconnectTick(); });
}

void Socket::State::reconnectTick() {
  std::lock_guard serial{connectMutex};
  if (connected) return;
  std::string stored;
  {
    std::lock_guard lock{stateMutex};
    stored = token;
  }
  log::line("断线重连");
  connectLocked(stored);
}

// Called with the state lock held.
void Socket::State::armHeartbeat(const Connection& conn) {
  std::weak_ptr<WsConnection> expected = conn;
  heartbeat.arm(timing.heartbeatInterval, [this, expected] { heartbeatTick(expected); });
}

void Socket::State::heartbeatTick(const std::weak_ptr<WsConnection>& expected) {
  std::lock_guard write{writeMutex};
  auto conn = expected.lock();
  if (!conn || !isCurrent(conn)) return;
  if (auto sent = conn->writeText(kHeartbeat); !sent) {
    if (!isCurrent(conn)) return;  // replaced or closed by us while sending
    log::info("发送心跳时出错: {}", sent.error());
    disconnect(false, conn);
    return;
  }
  std::lock_guard lock{stateMutex};
  if (connection == conn && !stopped) armHeartbeat(conn);
}

bool Socket::State::isCurrent(const Connection& conn) const {
  std::lock_guard lock{stateMutex};
  return connection == conn;
}

void Socket::State::startReader(Connection conn) {
  std::lock_guard lock{readersMutex};
  std::erase_if(readers, [](Reader& r) {
    if (!*r.done) return false;
    r.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread{[this, conn = std::move(conn), done]() mutable {
    readLoop(std::move(conn));
    *done = true;
  }};
  readers.push_back(Reader{std::move(thread), std::move(done)});
}

void Socket::State::joinReaders() {
  std::lock_guard lock{readersMutex};
  for (auto& r : readers) r.thread.join();
  readers.clear();
}

void Socket::State::readLoop(Connection conn) {
  for (;;) {
    if (!isCurrent(conn)) {
      log::line("连接已关闭，退出读取");
      return;
    }
    auto message = conn->read();
    if (!message) {
      // A connection we closed or replaced ends its loop quietly; a lost one is reconnected.
      if (!isCurrent(conn)) return;
      log::info("读取消息时出错: {}", message.error());
      disconnect(false, conn);
      return;
    }
    try {
      relay(*message);
    } catch (const std::exception& e) {
      // Reading no further would leave a connection that swallows every message: start afresh instead.
      log::info("readMessages 发生 panic: {}", e.what());
      disconnect(false, conn);
      return;
    }
  }
}

void Socket::State::relay(const std::string& text) {
  auto message = decodePushMessage(text);
  if (!message) {
    log::println("无法解析消息", message.error(), text);
    return;
  }
  if (message->type == kPong) return;
  log::println("WebSocket 消息", message->type, message->data);
  bus.emit(message->type, {events::RawJson{message->data}});
}

void Socket::State::stop() {
  {
    std::lock_guard lock{stateMutex};
    if (stopped) return;
    stopped = true;
  }
  reconnect.shutdown();
  heartbeat.shutdown();
  {
    std::lock_guard serial{connectMutex};  // an attempt under way sees `stopped` and gives up
  }
  disconnect(true);
  joinReaders();
}

Socket::Socket(std::string url, events::EventBus& bus, Timing timing)
    : state_{std::make_unique<State>(std::move(url), bus, timing)} {}

Socket::~Socket() {
  Stop();
}

void Socket::StartConnect(const std::string& token) {
  state_->startConnect(token);
}
void Socket::Disconnect(bool noReconnect) {
  state_->disconnect(noReconnect);
}
bool Socket::IsConnected() const {
  return state_->connected;
}
void Socket::Stop() {
  state_->stop();
}

}  // namespace mireval::cloud_client
