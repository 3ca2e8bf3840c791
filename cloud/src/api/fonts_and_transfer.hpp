// Configuration answers: "/aigc/config/transfer/url" (the transfer token encrypted for the caller's
// login) and "/aigc/config/fontlist" (the font files of the --fonts-dir setting, served by this server
// for download at GET /fonts/NAME, no login needed).
#pragma once

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerConfig(Router& router, Services& services);

}  // namespace mireval::cloud
