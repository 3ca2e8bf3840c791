/*
 * Keeps the voice catalogue in step with the configured speech engine and looks up catalogue
 * voices and clones. seedVoiceCatalogue writes the configured voices first and then removes the
 * others, so later lookups by id see only what is configured. Clones live in a table of their own
 * that seeding does not touch.
 */
#include "store/voice_store.hpp"

#include <iterator>
#include <string>

#include "base/crypto.hpp"

namespace mireval::cloud {
namespace {

std::string engineName(const SpeechSettings& speech) {
  return speech.kind == SpeechKind::Espeak ? std::string("espeak-ng") : speech.http.model;
}

}  // namespace

void seedVoiceCatalogue(Database& db, const SpeechSettings& speech) {
  std::string kept;
  for (const SpeechVoice& v : speech.voices) {
    // Updating on conflict makes seeding repeatable: a known id keeps its row and takes the
    // configured name, model and voice.
    db.execute(
        "INSERT INTO voices (id, pt, model, name, voice) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET pt = excluded.pt, model = excluded.model, name = excluded.name, "
        "voice = excluded.voice",
        {v.id, kCataloguePt, engineName(speech), v.name, v.voice});
    // Builds the list for the DELETE below, such as "111,112"; it holds only numbers, so it can be
    // formatted into the statement.
    kept += (kept.empty() ? "" : ",") + std::to_string(v.id);
  }
  db.execute(fmt::format("DELETE FROM voices WHERE id NOT IN ({})", kept), {});
}

int64_t defaultVoiceId(Database& db) {
  if (findVoice(db, kDefaultVoiceId)) return kDefaultVoiceId;
  auto rows = db.query("SELECT MIN(id) AS id FROM voices", {});
  return rows.empty() ? 0 : rows[0].integer("id");
}

std::optional<Row> findVoice(Database& db, int64_t id) {
  auto rows = db.query("SELECT * FROM voices WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

std::optional<Row> findCloneByName(Database& db, const std::string& cloneFileName) {
  auto rows = db.query("SELECT * FROM clones WHERE clone_file_name = ?", {cloneFileName});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

std::string cloneEspeakVoice(const std::string& cloneFileName) {
  static constexpr const char* kVariants[] = {"f1", "f2", "f4", "f5", "m1", "m2", "m3", "m4"};
  auto digest = crypto::md5Hex(cloneFileName);
  // The first eight hex digits of the MD5 form a 32-bit number, reduced to an index: 0000000a is
  // 10, 10 % 8 is 2, giving "cmn+f4". Adding or reordering variants would change the voice of
  // existing clones.
  auto pick = std::stoul(digest.substr(0, 8), nullptr, 16) % std::size(kVariants);
  return std::string{"cmn+"} + kVariants[pick];
}

std::optional<Row> findClone(Database& db, int64_t userid, const std::string& cloneFileName) {
  auto rows = db.query("SELECT * FROM clones WHERE userid = ? AND clone_file_name = ?", {userid, cloneFileName});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

}  // namespace mireval::cloud
