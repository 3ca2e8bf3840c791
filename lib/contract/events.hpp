// Every event that crosses between the page, the backend and the cloud, declared once with who sends it
// and its payload record. The page's typed map (frontend/src/contract/events.ts) names the same events
// with the same payloads; tests/contract holds the two together. A relay may forward a name it does not
// know, but every name in use is written down here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "contract/table.hpp"

namespace mireval::contract {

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

// Backend: emitted by the desktop program to its page. Cloud: pushed on the push channel and re-emitted
// by the client's relay to backend subscribers and the page alike.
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
static_assert(detail::followsEnum(kEvents), "kEvents lists the events in the order of enum Event");

constexpr const EventDecl& declOf(Event e) {
  return kEvents[static_cast<std::size_t>(e)];
}
constexpr std::string_view eventName(Event e) {
  return declOf(e).name;
}
constexpr Sender senderOf(Event e) {
  return declOf(e).sender;
}

// The declared event of a wire name; none for a name outside the vocabulary.
std::optional<Event> eventNamed(std::string_view name);

}  // namespace mireval::contract
