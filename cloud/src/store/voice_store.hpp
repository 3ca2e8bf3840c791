// The voice catalogue (the configured speech engine's voices, seeded at every start) and the accounts'
// cloned voices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "options/config_file.hpp"
#include "store/database.hpp"

namespace mireval::cloud {

// The catalogue's provider number: the voice browser asks for pt 5.
inline constexpr int64_t kCataloguePt = 5;
// The voice a new task gets when the request names none (the creation dialog's default id).
inline constexpr int64_t kDefaultVoiceId = 111;

// Makes the catalogue hold exactly the configured voices: a voice keeps its id's meaning across starts
// and one no longer configured leaves the list.
void seedVoiceCatalogue(Database& db, const SpeechSettings& speech);
std::optional<Row> findVoice(Database& db, int64_t id);
// kDefaultVoiceId when the catalogue has it, else its lowest id; 0 for an empty catalogue.
int64_t defaultVoiceId(Database& db);
// The account's clone by its "clone_file_name", the name tasks refer to it by.
std::optional<Row> findClone(Database& db, int64_t userid, const std::string& cloneFileName);
// Any account's clone by its "clone_file_name" (the address its preview is served at).
std::optional<Row> findCloneByName(Database& db, const std::string& cloneFileName);

// The espeak-ng voice a clone speaks with. espeak-ng cannot imitate a sample, so a clone is the default
// Mandarin voice in one of espeak's variants, picked from its name: different clones sound different and
// one clone always sounds the same.
std::string cloneEspeakVoice(const std::string& cloneFileName);

}  // namespace mireval::cloud
