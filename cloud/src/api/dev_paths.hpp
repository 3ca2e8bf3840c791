// Development endpoints for the demo and for tests (all need a login; they act on the caller's account):
//   POST /dev/narrate          a material and a task with an explicit storyboard, then "clipTask"
//   POST /dev/upload/failures  {"count": N, "status": HTTP} — the next N uploads fail
//   POST /dev/push             {"type", "data"} — a push message of a declared type to the caller's connections
//   POST /dev/smscode          {"phone", "type"} — the last SMS code sent: data {"code"}
//   POST /dev/captcha          {"captcha_key"} — where the captcha's hole is: data {"x", "y"}
//   POST /dev/notice           {"kind": "marquee"|"alert", "content"} — publishes a notice to everyone
//   POST /dev/version          {"version", "description"?, "update_files"?, "date"?} — a newer release
#pragma once

#include "server/router.hpp"
#include "services.hpp"
#include "api/uploads.hpp"
#include "api/verification.hpp"

namespace mireval::cloud {

void registerDevApi(Router& router, Services& services, UploadFaults& faults, SmsOutbox& outbox);

}  // namespace mireval::cloud
