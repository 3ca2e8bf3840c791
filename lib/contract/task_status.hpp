// The statuses of a narration task with their wire names. The cloud sets INIT, GENING and GENOK while it
// writes the script; the desktop program reports the rest as the task runs. Code on both sides holds a
// TaskStatus and turns it into text only where it leaves for the wire or the store.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "contract/table.hpp"

namespace mireval::contract {

enum class TaskStatus { Init, Gening, Genok, Clip, VoiceOk, Editing, Compound, ExportDraft, Success, Fail };

struct TaskStatusDecl {
  TaskStatus id;
  std::string_view name;
};

inline constexpr std::array kTaskStatuses{
    TaskStatusDecl{TaskStatus::Init, "INIT"},         TaskStatusDecl{TaskStatus::Gening, "GENING"},
    TaskStatusDecl{TaskStatus::Genok, "GENOK"},       TaskStatusDecl{TaskStatus::Clip, "CLIP"},
    TaskStatusDecl{TaskStatus::VoiceOk, "VOICEOK"},   TaskStatusDecl{TaskStatus::Editing, "EDITING"},
    TaskStatusDecl{TaskStatus::Compound, "COMPOUND"}, TaskStatusDecl{TaskStatus::ExportDraft, "EXPORT_DRAFT"},
    TaskStatusDecl{TaskStatus::Success, "SUCCESS"},   TaskStatusDecl{TaskStatus::Fail, "FAIL"},
};
static_assert(detail::followsEnum(kTaskStatuses), "kTaskStatuses lists the statuses in the order of enum TaskStatus");

constexpr std::string_view wireName(TaskStatus s) {
  return kTaskStatuses[static_cast<std::size_t>(s)].name;
}
std::string wireText(TaskStatus s);

// A finished task: nothing runs on it any more until it is clipped again.
constexpr bool isFinal(TaskStatus s) {
  return s == TaskStatus::Success || s == TaskStatus::Fail;
}

// The status of a wire name; none for a text outside the list.
std::optional<TaskStatus> taskStatusNamed(std::string_view name);
// Whether a wire name is a finished task's status; false for a text outside the list.
bool isFinalName(std::string_view name);

}  // namespace mireval::contract
