// Materials: "/aigc/material/add", "list", "detail", "delete", "update", "parse". Parsing is
// simulated: a material submitted with its uploaded files turns parsed a little later (the
// --parse-delay-ms setting) and "changeMaterial" carries each change to the owner's connections.
#pragma once

#include "router.hpp"
#include "services.hpp"

namespace mireval::devcloud {

void registerMaterials(Router& router, Services& services);

}  // namespace mireval::devcloud
