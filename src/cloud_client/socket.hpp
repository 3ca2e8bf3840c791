// The push channel: one WebSocket connection to the cloud service, authenticated by the user token in the
// URL's query, kept alive by a heartbeat, reconnected after every loss without end, and relaying every
// message but "pong" as an event named by its type (backend subscribers get the raw JSON text of `data`).
//
// Threads: the Socket owns its read loop (one per connection), its heartbeat timer and its reconnect
// timer; destroying it (or Stop()) stops and joins all of them. StartConnect, Disconnect and IsConnected
// may be called from any thread. Locks: a write lock serialises writes on the connection; a state lock
// guards the connection, the connected flag and the timers. The write lock may be held while taking the
// state lock, never the other way round. The token never reaches a log line.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "events/event_bus.hpp"

namespace mireval::cloud_client {

class Socket {
 public:
  struct Timing {
    std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(20)};
    std::chrono::milliseconds reconnectDelay{std::chrono::seconds(5)};
    // Limit of the connect (resolve, TCP, TLS and WebSocket handshakes) and of the closing handshake.
    std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(15)};
  };

  // `url` is the push-channel URL (PushChannelUrl()); `bus` must outlive the Socket. Nothing connects yet.
  // `timing` other than the default is for tests.
  Socket(std::string url, events::EventBus& bus, Timing timing);
  Socket(std::string url, events::EventBus& bus) : Socket(std::move(url), bus, Timing{}) {}
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Stores the token and connects with it, closing any current connection first (without a reconnect).
  // Blocks for the connection attempt. An unusable URL is logged and nothing else happens; a failed
  // dial is logged and retried after the reconnect delay, again and again.
  void StartConnect(const std::string& token);
  // Closes the current connection, if any; unless `noReconnect`, schedules a reconnect.
  void Disconnect(bool noReconnect);
  // True between a successful connect and the next disconnect.
  bool IsConnected() const;
  // Ends every connection, timer and read loop and joins their threads; later calls do nothing.
  // Idempotent; also run by the destructor.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mireval::cloud_client
