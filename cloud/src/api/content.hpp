// What the help page, the login dialog and the title bar read: "/news/list", "/news/detail",
// "/protocol/bytype" and "/aigc/config/version" (public: they are shown before a login too), and the
// files they point at: article covers (GET /covers/ID.png, drawn here), the guide page
// (GET /help/guide.html) and the tutorial video (GET /media/tutorial.mp4, made once with ffmpeg).
// Stored addresses that begin with "/" are answered as addresses on this server.
#pragma once

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerContent(Router& router, Services& services);

}  // namespace mireval::cloud
