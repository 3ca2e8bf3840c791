// Plot highlights of a material for the storyboard editor: "/aigc/narrate/gethighlightlist" gives the
// stored summaries, newest first; "/aigc/narrate/generatesummary" has the chosen model's channels write
// one from the film's dialogue and shots (writing/highlight_summary.hpp gives its form) and stores it;
// the offline writer depends only on the film, so asking it again gives the same one.
#pragma once

#include <string>

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerHighlights(Router& router, Services& services);

}  // namespace mireval::cloud
