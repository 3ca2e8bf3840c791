// The statuses of a narration task with their wire names. The cloud sets INIT, GENING and GENOK while it
// writes the script; this program pushes the rest as the task runs. The page's TaskStatus union
// (frontend/src/bridge/events.ts) lists the same names; tests/events holds them together.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mireval::events {

enum class TaskStatus { Init, Gening, Genok, Clip, VoiceOk, Editing, Compound, ExportDraft, Success, Fail };

inline constexpr std::array<std::string_view, 10> kTaskStatusNames{
    "INIT", "GENING", "GENOK", "CLIP", "VOICEOK", "EDITING", "COMPOUND", "EXPORT_DRAFT", "SUCCESS", "FAIL",
};

constexpr std::string_view wireName(TaskStatus s) { return kTaskStatusNames[static_cast<std::size_t>(s)]; }

inline std::string wireText(TaskStatus s) { return std::string{wireName(s)}; }

// The status of a wire name; none for a text outside the list (the cloud may one day add one).
constexpr std::optional<TaskStatus> taskStatusNamed(std::string_view name) {
  for (std::size_t i = 0; i < kTaskStatusNames.size(); ++i) {
    if (kTaskStatusNames[i] == name) return static_cast<TaskStatus>(i);
  }
  return std::nullopt;
}

}  // namespace mireval::events
