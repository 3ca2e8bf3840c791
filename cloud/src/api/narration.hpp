// Narration tasks: "/aigc/narrate/addtask", "tasklist", "gettask", "reclip", "stoptask", "deltask",
// "clippingcount", "startallclipping", "pushtaskstatus", "updatevoicepath". Every change of a task is
// announced to its owner as "changeNarrateTask"; clipping orders go out as "clipTask", stops as
// "cancelTask".
#pragma once

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerNarration(Router& router, Services& services);

}  // namespace mireval::cloud
