// The storyboard of a narration task, written on the cloud's background workers from what the analysis
// knows of the task's material, by the writer the task's model and channels name (writing/).
#pragma once

#include <cstdint>

#include "services.hpp"

namespace mireval::cloud {

// Marks the task GENING now, then in the background writes its storyboard (GENOK with the writer's
// message, or FAIL with why), announcing each change; with `clipAfter` it then sends "clipTask" with
// "speek" true. A task whose status left GENING meanwhile (stopped) keeps that status and is not sent.
// Thread-safe.
void startScriptWriter(Services& services, int64_t userid, int64_t taskid, bool clipAfter);

}  // namespace mireval::cloud
