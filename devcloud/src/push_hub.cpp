/*
 * Keeps the open push connections by account and sends JSON messages to them. The map holds weak
 * pointers, so an entry does not keep its connection alive. Sending goes through sinksOf, which
 * takes the lock, copies out strong pointers and lets the lock go before a sink is called.
 */
#include "push_hub.hpp"

namespace mireval::devcloud {

void PushHub::opened(int64_t account, const std::shared_ptr<PushSink>& sink) {
  std::lock_guard lock{mutex_};
  sinks_.emplace(account, sink);
}

void PushHub::closed(const PushSink* sink) {
  std::lock_guard lock{mutex_};
  for (auto it = sinks_.begin(); it != sinks_.end();) {
    auto held = it->second.lock();
    // Entries whose connection has died are dropped along with the closed one.
    it = (!held || held.get() == sink) ? sinks_.erase(it) : std::next(it);
  }
}

void PushHub::received(const std::shared_ptr<PushSink>& sink, std::string_view text) {
  // Parsing without exceptions turns malformed text into a value that is not an object, so it is
  // ignored.
  auto message = json::Json::parse(text, nullptr, false);
  if (message.is_object() && message.value("type", json::Json()) == "ping") {
    sink->send(R"({"type":"pong","data":null})");
  }
}

std::vector<std::shared_ptr<PushSink>> PushHub::sinksOf(int64_t account) const {
  std::lock_guard lock{mutex_};
  std::vector<std::shared_ptr<PushSink>> open;
  auto [first, last] = sinks_.equal_range(account);
  for (auto it = first; it != last; ++it) {
    if (auto sink = it->second.lock()) open.push_back(std::move(sink));
  }
  return open;
}

size_t PushHub::send(int64_t account, std::string_view type, const json::OrderedJson& data) {
  json::OrderedJson message;
  message["type"] = type;
  message["data"] = data;
  std::string text = message.dump();
  auto open = sinksOf(account);
  for (const auto& sink : open) sink->send(text);
  return open.size();
}

size_t PushHub::connections(int64_t account) const { return sinksOf(account).size(); }

}  // namespace mireval::devcloud
