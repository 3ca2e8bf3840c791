// Development endpoints for the demo and for tests (all need a login; they act on the caller's account):
//   POST /dev/narrate          a material and a task with an explicit storyboard, then "clipTask"
//   POST /dev/upload/failures  {"count": N, "status": HTTP} — the next N uploads fail
//   POST /dev/push             {"type", "data"} — any push message to the caller's connections
#pragma once

#include "router.hpp"
#include "services.hpp"
#include "uploads.hpp"

namespace mireval::devcloud {

void registerDevApi(Router& router, Services& services, UploadFaults& faults);

}  // namespace mireval::devcloud
