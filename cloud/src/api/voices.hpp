// Voices: the catalogue ("/aigc/voice/list", "get"), speech ("/aigc/voice/gen", answered with MP3
// bytes, or HTTP 401/404/400/500 without them), clones ("/aigc/voice/clone", "clonelist",
// "clonedelete", which succeed with status 200), spoken demos of catalogue voices at GET /voice/demo/ID
// and previews of clones at GET /voice/clone/UUID.mp3, the clone's name (no login: the page's audio
// element fetches them). A clone speaks in a voice of its own, in previews and in "/aigc/voice/gen".
#pragma once

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerVoices(Router& router, Services& services);

}  // namespace mireval::cloud
