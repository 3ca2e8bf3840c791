// Materials: "/aigc/material/add" (a path the account already has is refused as "该视频已存在"),
// "list" (paged, by keyword, type and class), "detail", "delete", "update", "parse", "clearall", and the
// account's classes: "classlist", "addclass" (create or rename), "delclass". A material submitted with
// its uploaded files is analysed on the parse workers (its dialogue and shots, kept with it and answered
// by "detail" as "scripts") and turns parsed, taking at least the --parse-delay-ms setting, or failed when
// a picture piece is not a readable video; "changeMaterial" carries each change to the owner's
// connections. Deleting a material stops its analysis.
#pragma once

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

void registerMaterials(Router& router, Services& services);

}  // namespace mireval::cloud
