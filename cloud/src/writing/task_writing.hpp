// What the writers are handed for a task: the film of its material and the options of its form.
#pragma once

#include <cstdint>
#include <optional>

#include "film/film_facts.hpp"
#include "base/json.hpp"
#include "services.hpp"
#include "writing/writer.hpp"

namespace mireval::cloud::writing {

// What the analysis found for the account's material; for a material never analysed, only its
// duration (as recorded, else as measured from its file). Nothing when even that is unknown.
std::optional<FilmFacts> filmOf(Services& services, int64_t userid, int64_t materialId);

// The writing options of a task's stored form fields: introduce, describe, plan, target duration
// ("duration") and the voice's rate (the voice settings' "voicerate", else the task's, else 1.0).
WritingOptions writingOptionsOf(const json::Json& fields);

}  // namespace mireval::cloud::writing
