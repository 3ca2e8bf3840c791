/*
 * Follows push connections from admission to close and fans messages out to them. An admission
 * parks account and session under a ticket, opening trades the ticket for an entry keyed by the
 * sink's address, and closing removes that entry. One mutex guards both maps and both counters.
 * Sinks are held weakly, collected under the lock and written to after its release, and the
 * outbound hook is called without the lock too.
 */
#include "push/push_hub.hpp"

#include <fmt/format.h>

namespace mireval::cloud {
namespace {

// Admissions whose handshake never completed are dropped past this many.
constexpr size_t kAdmittedLimit = 1024;

}  // namespace

std::string pushMessage(PushType type, const json::OrderedJson& data) {
  json::OrderedJson message;
  message["type"] = pushTypeName(type);
  message["data"] = data;
  return message.dump();
}

// Tickets only grow and the map is ordered by them, so begin() is the oldest admission. With 1024
// waiting, the next one pushes out the oldest, whose later opened() then returns nothing.
int64_t PushHub::admit(int64_t account, std::string session) {
  std::lock_guard lock{mutex_};
  while (admitted_.size() >= kAdmittedLimit) admitted_.erase(admitted_.begin());
  int64_t ticket = nextTicket_++;
  admitted_.emplace(ticket, std::make_pair(account, std::move(session)));
  return ticket;
}

std::optional<PushPeer> PushHub::opened(int64_t ticket, const std::shared_ptr<PushSink>& sink,
                                        const std::function<void(const PushPeer&)>& record) {
  PushPeer peer;
  {
    std::lock_guard lock{mutex_};
    auto admission = admitted_.find(ticket);
    if (admission == admitted_.end()) return std::nullopt;
    peer = PushPeer{.connection = fmt::format("{}/{}", instance_, nextConnection_++),
                    .account = admission->second.first,
                    .session = std::move(admission->second.second)};
    // Erased under the same lock that found it, so a ticket opens one connection at most.
    admitted_.erase(admission);
  }
  // Until the second locked section below, the sink is not in open_, so a push sent while `record`
  // runs does not reach it.
  if (record) record(peer);
  std::lock_guard lock{mutex_};
  open_[sink.get()] = Open{peer, sink};
  return peer;
}

std::optional<PushPeer> PushHub::closed(const PushSink* sink) {
  std::lock_guard lock{mutex_};
  auto it = open_.find(sink);
  if (it == open_.end()) return std::nullopt;
  PushPeer peer = std::move(it->second.peer);
  open_.erase(it);
  return peer;
}

std::optional<PushPeer> PushHub::peerOf(const PushSink* sink) const {
  std::lock_guard lock{mutex_};
  auto it = open_.find(sink);
  if (it == open_.end()) return std::nullopt;
  return it->second.peer;
}

std::optional<PushPeer> PushHub::received(const std::shared_ptr<PushSink>& sink, std::string_view text) {
  // Malformed JSON gives a discarded value instead of an exception; that is not an object, so it
  // is ignored like an object without "type".
  auto message = json::Json::parse(text, nullptr, false);
  if (!message.is_object() || message.value("type", json::Json()) != "ping") return std::nullopt;
  sink->send(R"({"type":"pong","data":null})");
  return peerOf(sink.get());
}

std::vector<std::shared_ptr<PushSink>> PushHub::sinksOf(int64_t account) const {
  std::lock_guard lock{mutex_};
  std::vector<std::shared_ptr<PushSink>> found;
  for (const auto& [key, open] : open_) {
    if (open.peer.account != account) continue;
    // A sink already being destroyed fails to lock and is left out, so the counts built on this
    // list cover live sinks only.
    if (auto sink = open.sink.lock()) found.push_back(std::move(sink));
  }
  return found;
}

void PushHub::deliverToAccount(int64_t account, const std::string& text) {
  for (const auto& sink : sinksOf(account)) sink->send(text);
}

void PushHub::deliverTo(const std::string& connection, const std::string& text) {
  // Declared outside the locked scope: if this becomes the last reference, the sink's destructor
  // runs on release, and one that leads to closed() would need the mutex.
  std::shared_ptr<PushSink> sink;
  {
    std::lock_guard lock{mutex_};
    for (const auto& [key, open] : open_) {
      if (open.peer.connection == connection) sink = open.sink.lock();
    }
  }
  if (sink) sink->send(text);
}

size_t PushHub::send(int64_t account, PushType type, const json::OrderedJson& data) {
  std::string text = pushMessage(type, data);
  auto here = sinksOf(account);
  for (const auto& sink : here) sink->send(text);
  size_t elsewhere = outbound_ ? outbound_(OutboundPush{.connection = {}, .account = account, .text = text}) : 0;
  return here.size() + elsewhere;
}

void PushHub::sendTo(const std::string& connection, PushType type, const json::OrderedJson& data) {
  std::string text = pushMessage(type, data);
  // The slash belongs to the prefix: for instance "a", "a/7" is local while "ab/7" is not.
  if (connection.starts_with(instance_ + "/"))
    deliverTo(connection, text);
  else if (outbound_)
    outbound_(OutboundPush{.connection = connection, .account = 0, .text = std::move(text)});
}

size_t PushHub::connections(int64_t account) const {
  return sinksOf(account).size();
}

}  // namespace mireval::cloud
