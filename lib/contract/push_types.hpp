// The message types the cloud pushes to a client's connections: the events whose sender is the cloud,
// read from the one events table rather than listed again.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "contract/events.hpp"

namespace mireval::contract {

// A push type is an event; only those with Sender::Cloud are ever pushed (pushTypeNamed refuses the rest).
using PushType = Event;

constexpr bool isPushType(Event e) {
  return senderOf(e) == Sender::Cloud;
}

inline constexpr std::size_t kPushTypeCount =
    static_cast<std::size_t>(std::ranges::count(kEvents, Sender::Cloud, &EventDecl::sender));

// The wire names of the push types, in the order of the events table.
inline constexpr std::array<std::string_view, kPushTypeCount> kPushTypes = [] {
  std::array<std::string_view, kPushTypeCount> names{};
  std::size_t at = 0;
  for (const auto& d : kEvents) {
    if (d.sender == Sender::Cloud) names[at++] = d.name;
  }
  return names;
}();

constexpr std::string_view pushTypeName(PushType type) {
  return eventName(type);
}

// The push type of a wire name; none for a name outside the vocabulary or one only the backend emits.
std::optional<PushType> pushTypeNamed(std::string_view name);

}  // namespace mireval::contract
