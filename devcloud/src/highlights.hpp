// Plot highlights of a material for the storyboard editor: "/aigc/narrate/gethighlightlist" gives the
// stored summaries, newest first; "/aigc/narrate/generatesummary" writes one offline. A summary is the
// JSON text {"highlight", "pain", "romance", "twist"}, each a list of {"start", "end", "picture"} with
// times as "MM:SS.mmm" texts; it depends only on the material, so asking again gives the same one.
#pragma once

#include <string>

#include "router.hpp"
#include "services.hpp"

namespace mireval::devcloud {

// The summary of a material of the given length (seconds); the id picks the descriptions.
std::string writeHighlightSummary(int64_t materialId, double duration);

void registerHighlights(Router& router, Services& services);

}  // namespace mireval::devcloud
