// Every event that crosses between the page, the backend and the cloud, declared once with who sends it
// and its payload record. The page's typed map (frontend/src/bridge/events.ts) and the cloud's
// list of push types (cloud/src/push_types.hpp) name the same events; tests/events holds the three
// together. A relay may forward a name it does not know, but every name in use is written down here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mireval::events {

enum class Event {
  MsgEvent,
  ParseVideo,
  MergeVideo,
  SubtitleBandProgress,
  LoginEmit,
  ClipTask,
  CancelTask,
  ChangeNarrateTask,
  ChangeMaterial,
  ChangeUserInfo,
  AlertEvent,
};

// Backend: emitted by this program to its page. Cloud: pushed on the push channel and re-emitted by the
// relay to backend subscribers and the page alike.
enum class Sender { Backend, Cloud };

struct EventDecl {
  Event id;
  std::string_view name;
  Sender sender;
  // The payload record as the page's map names it: "string" for a text, "null" for no value.
  std::string_view payload;
};

inline constexpr std::array kEvents{
    EventDecl{Event::MsgEvent, "msgEvent", Sender::Backend, "string"},
    EventDecl{Event::ParseVideo, "parseVideo", Sender::Backend, "ParseVideoProgress"},
    EventDecl{Event::MergeVideo, "mergeVideo", Sender::Backend, "MergeVideoProgress"},
    EventDecl{Event::SubtitleBandProgress, "subtitleBandProgress", Sender::Backend, "SubtitleBandProgress"},
    EventDecl{Event::LoginEmit, "loginEmit", Sender::Backend, "null"},
    EventDecl{Event::ClipTask, "clipTask", Sender::Cloud, "ClipTaskOrder"},
    EventDecl{Event::CancelTask, "cancelTask", Sender::Cloud, "CancelTaskOrder"},
    EventDecl{Event::ChangeNarrateTask, "changeNarrateTask", Sender::Cloud, "NarrateTaskRecord"},
    EventDecl{Event::ChangeMaterial, "changeMaterial", Sender::Cloud, "Material"},
    EventDecl{Event::ChangeUserInfo, "changeUserInfo", Sender::Cloud, "AccountRecord"},
    EventDecl{Event::AlertEvent, "alertEvent", Sender::Cloud, "string"},
};

namespace detail {
consteval bool tableFollowsEnum() {
  for (std::size_t i = 0; i < kEvents.size(); ++i) {
    if (static_cast<std::size_t>(kEvents[i].id) != i) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::tableFollowsEnum(), "kEvents lists the events in the order of enum Event");

constexpr std::string_view eventName(Event e) { return kEvents[static_cast<std::size_t>(e)].name; }

// The declared event of a wire name; none for a name outside the vocabulary.
constexpr std::optional<Event> eventNamed(std::string_view name) {
  for (const auto& d : kEvents) {
    if (d.name == name) return d.id;
  }
  return std::nullopt;
}

}  // namespace mireval::events
