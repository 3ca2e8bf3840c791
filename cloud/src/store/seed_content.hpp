// The content a fresh cloud starts with, so that every screen shows something real: title-bar
// notices, FAQ entries, tutorial articles, the two agreements, the current version, text models with
// their channels and subtitle styles. Each table is seeded only while it is empty, so edits survive;
// the models and channels are the configuration's, written again at every start.
#pragma once

#include "options/config_file.hpp"
#include "store/database.hpp"

namespace mireval::cloud {

// The version a fresh cloud announces: the client's own, so no update is offered until one is
// published through "/dev/version".
inline constexpr const char* kSeedVersion = "2.2.2";

void seedContent(Database& db, const CloudConfig& config);

}  // namespace mireval::cloud
