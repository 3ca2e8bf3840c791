// A material's film analysed on the parse workers (its dialogue and shots, see analysis/), and what
// the outcome does to the material. Both start the work and return at once; a newer start for the same
// material, its deletion or the cloud's stop cancels it.
#pragma once

#include <cstdint>

#include "base/json.hpp"
#include "services.hpp"

namespace mireval::cloud {

// "/aigc/material/parse": the uploaded pieces (and sound) of the submission, or the film at the
// material's recorded path when this machine can read it. The parse ends parsed with the facts stored,
// or failed when a piece is no readable video, and "changeMaterial" tells the owner; a material deleted
// or submitted again meanwhile is left as it is.
void startParse(Services& services, int64_t userid, int64_t id, const json::Json& videoFiles, const json::Json& audio);

// A material made parsed without a submission (the development path): its film at its recorded path is
// analysed and the facts stored with it, for the lines and the writers.
void startFactsOfFilm(Services& services, int64_t userid, int64_t id);

}  // namespace mireval::cloud
