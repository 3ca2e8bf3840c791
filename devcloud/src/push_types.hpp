// The message types this cloud pushes to a client's connections, with what each carries. The client's
// own list of events (src/events/wire_events.hpp) names the same set; tests/events holds them together.
#pragma once

#include <array>
#include <string_view>

namespace mireval::devcloud {

inline constexpr std::string_view kClipTask = "clipTask";                   // {"id", "speek"}: clip this task
inline constexpr std::string_view kCancelTask = "cancelTask";               // {"id"}: stop this task
inline constexpr std::string_view kChangeNarrateTask = "changeNarrateTask";  // the task record after a change
inline constexpr std::string_view kChangeMaterial = "changeMaterial";        // the material record after a change
inline constexpr std::string_view kChangeUserInfo = "changeUserInfo";        // the account record after a change
inline constexpr std::string_view kAlertEvent = "alertEvent";                // a notice text, shown as a dialog

inline constexpr std::array kPushTypes{kClipTask, kCancelTask, kChangeNarrateTask,
                                       kChangeMaterial, kChangeUserInfo, kAlertEvent};

}  // namespace mireval::devcloud
