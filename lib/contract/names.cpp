/*
 * Looks wire names up in the contract's tables by linear search and exact match. An unknown name
 * and a known but unsuitable one both come back as none or false, so callers cannot tell them
 * apart.
 */
#include <algorithm>

#include "contract/contract.hpp"

namespace mireval::contract {

std::optional<Event> eventNamed(std::string_view name) {
  auto it = std::ranges::find(kEvents, name, &EventDecl::name);
  if (it == kEvents.end()) return std::nullopt;
  return it->id;
}

std::optional<PushType> pushTypeNamed(std::string_view name) {
  auto event = eventNamed(name);
  if (!event || !isPushType(*event)) return std::nullopt;
  return event;
}

std::string wireText(TaskStatus s) {
  return std::string{wireName(s)};
}

std::optional<TaskStatus> taskStatusNamed(std::string_view name) {
  auto it = std::ranges::find(kTaskStatuses, name, &TaskStatusDecl::name);
  if (it == kTaskStatuses.end()) return std::nullopt;
  return it->id;
}

// "FAIL" gives true, while "CLIP" and an unknown "fail" both give false.
bool isFinalName(std::string_view name) {
  auto known = taskStatusNamed(name);
  return known && isFinal(*known);
}

}  // namespace mireval::contract
