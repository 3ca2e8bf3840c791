// Voices: the catalogue ("/aigc/voice/list", "get"), speech ("/aigc/voice/gen", answered with MP3
// bytes, or HTTP 401/404/400/500 without them), clones ("/aigc/voice/clone", "clonelist",
// "clonedelete", which succeed with status 200) and spoken demos of catalogue voices at GET
// /voice/demo/ID (no login: the page's audio element fetches it).
#pragma once

#include "router.hpp"
#include "services.hpp"

namespace mireval::devcloud {

void registerVoices(Router& router, Services& services);

}  // namespace mireval::devcloud
