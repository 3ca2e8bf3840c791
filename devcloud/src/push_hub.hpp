// The push channel's registry: which connections belong to which account, and the messages
// {"type", "data"} sent to them. Thread-safe; sending never blocks on a slow connection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "push_sink.hpp"

namespace mireval::devcloud {

class PushHub {
 public:
  void opened(int64_t account, const std::shared_ptr<PushSink>& sink);
  void closed(const PushSink* sink);
  // A message from a client: {"type":"ping"} is answered with {"type":"pong","data":null}; anything else
  // is ignored (clients send nothing but heartbeats).
  void received(const std::shared_ptr<PushSink>& sink, std::string_view text);

  // Sends the message to every open connection of the account; returns how many there were.
  size_t send(int64_t account, std::string_view type, const json::OrderedJson& data);
  size_t connections(int64_t account) const;

 private:
  std::vector<std::shared_ptr<PushSink>> sinksOf(int64_t account) const;

  mutable std::mutex mutex_;
  std::multimap<int64_t, std::weak_ptr<PushSink>> sinks_;
};

}  // namespace mireval::devcloud
