// The message types this cloud pushes to a client's connections, with what each carries. The push hub
// sends only these (a PushType, never a bare text), and the client's own list of events
// (src/events/wire_events.hpp) names the same set; tests/events holds them together.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mireval::cloud {

enum class PushType {
  ClipTask,           // {"id", "speek"}: clip this task
  CancelTask,         // {"id"}: stop this task
  ChangeNarrateTask,  // the task record after a change
  ChangeMaterial,     // the material record after a change
  ChangeUserInfo,     // the account record after a change
  AlertEvent,         // a notice text, shown as a dialog
};

// The wire names, in the order of enum PushType.
inline constexpr std::array<std::string_view, 6> kPushTypes{"clipTask",       "cancelTask",     "changeNarrateTask",
                                                            "changeMaterial", "changeUserInfo", "alertEvent"};

constexpr std::string_view pushTypeName(PushType type) { return kPushTypes[static_cast<std::size_t>(type)]; }

// The declared type of a wire name; none for a name outside the list.
constexpr std::optional<PushType> pushTypeNamed(std::string_view name) {
  for (std::size_t i = 0; i < kPushTypes.size(); ++i) {
    if (kPushTypes[i] == name) return static_cast<PushType>(i);
  }
  return std::nullopt;
}

}  // namespace mireval::cloud
