// A parsed material's film facts as stored with it (table film_facts, made by store/migrations.cpp; one
// row per material, dropped with the material): written when its analysis ends, read by the writers and
// by "/aigc/material/detail".
#pragma once

#include <cstdint>
#include <optional>

#include "film/film_facts.hpp"
#include "base/json.hpp"
#include "store/database.hpp"

namespace mireval::cloud {

// Replaces what is stored for the material.
void storeFilmFacts(Database& db, int64_t materialId, const FilmFacts& facts);
// What the analysis found for the account's material; nothing when it was never analysed (or is not
// the account's).
std::optional<FilmFacts> loadFilmFacts(Database& db, int64_t userid, int64_t materialId);

// The dialogue as the client's script lines: [{"start": "HH:MM:SS,mmm", "end", "text"}].
json::OrderedJson scriptLines(const FilmFacts& facts);

}  // namespace mireval::cloud
