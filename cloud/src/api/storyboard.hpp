// The storyboard editor's endpoints: "/aigc/narrate/segmentlist", "/addsegment", "/sortsegment",
// "/segmentupdate", "/segmentdel". Every segment is reached through a task of the caller's own; a task
// whose storyboard is being written cannot be edited. The order set here is the order of the bundle
// that "/aigc/narrate/gettask" serves.
#pragma once

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerStoryboard(Router& router, Services& services);

}  // namespace mireval::cloud
