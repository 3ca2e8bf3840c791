// The push channel's registry in this cloud instance: which connections are open, whose they are, and
// the messages {"type", "data"} sent to them. Every connection has an id unique across instances
// ("INSTANCE/N") and belongs to one login session (a node: a desktop program or a headless one). A
// message for a connection of another instance, and the share of an account's messages that another
// instance's connections must see, leave through the outbound hook (the PushRelay over the shared store).
// Thread-safe; sending never blocks on a slow connection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "push/push_sink.hpp"
#include "push/push_types.hpp"

namespace mireval::cloud {

struct PushPeer {
  std::string connection;  // "INSTANCE/N"
  int64_t account{0};
  std::string session;  // the digest of the login token the connection presented
};

// A message that must reach connections of other instances: to one connection, or to every connection
// of an account outside this instance.
struct OutboundPush {
  std::string connection;  // empty: every connection of `account`
  int64_t account{0};
  std::string text;
};

class PushHub {
 public:
  explicit PushHub(std::string instance = "local") : instance_{std::move(instance)} {}

  const std::string& instance() const { return instance_; }

  // The upgrade was admitted for this account and session: a ticket that opened() exchanges for them.
  // (The server carries one number from the admission to the opened connection.)
  int64_t admit(int64_t account, std::string session);
  // Registers the connection admitted under `ticket`; nothing when the ticket is unknown. `record` sees
  // the connection first (outside the hub's lock): whoever counts connections afterwards finds it recorded.
  std::optional<PushPeer> opened(int64_t ticket, const std::shared_ptr<PushSink>& sink,
                                 const std::function<void(const PushPeer&)>& record = {});
  // Forgets the connection; returns who it was, nothing when it was not registered.
  std::optional<PushPeer> closed(const PushSink* sink);
  // A message from a client: {"type":"ping"} is answered with {"type":"pong","data":null} and returns
  // the connection it came from (its heartbeat); anything else is ignored (clients send nothing else).
  std::optional<PushPeer> received(const std::shared_ptr<PushSink>& sink, std::string_view text);

  // Sends the message to every open connection of the account, here and in other instances; returns
  // how many there were.
  size_t send(int64_t account, PushType type, const json::OrderedJson& data);
  // Sends the message to one connection, here or in another instance.
  void sendTo(const std::string& connection, PushType type, const json::OrderedJson& data);
  // Open connections of the account in this instance.
  size_t connections(int64_t account) const;

  // Delivery of messages relayed from other instances to this one's connections.
  void deliverToAccount(int64_t account, const std::string& text);
  void deliverTo(const std::string& connection, const std::string& text);

  // How messages leave for other instances: returns how many connections elsewhere it was meant for.
  // Set once before serving; unset, nothing leaves.
  void setOutbound(std::function<size_t(const OutboundPush&)> outbound) { outbound_ = std::move(outbound); }

 private:
  struct Open {
    PushPeer peer;
    std::weak_ptr<PushSink> sink;
  };
  std::vector<std::shared_ptr<PushSink>> sinksOf(int64_t account) const;
  std::optional<PushPeer> peerOf(const PushSink* sink) const;

  const std::string instance_;
  std::function<size_t(const OutboundPush&)> outbound_;
  mutable std::mutex mutex_;
  std::map<const PushSink*, Open> open_;
  std::map<int64_t, std::pair<int64_t, std::string>> admitted_;  // ticket → account, session
  int64_t nextTicket_{1};
  int64_t nextConnection_{1};
};

std::string pushMessage(PushType type, const json::OrderedJson& data);

}  // namespace mireval::cloud
