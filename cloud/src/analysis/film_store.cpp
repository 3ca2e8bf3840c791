/*
 * Keeps one row of analysis results per material and turns it back into FilmFacts. Cues and shots
 * are stored as JSON text in their columns, and the dialogue source as a word. Loading is tolerant
 * where it can be: text that does not parse gives an empty list, and an unknown source word gives
 * None. The script lines are made from the loaded or fresh facts without touching the database.
 */
#include "analysis/film_store.hpp"

#include <cmath>

#include <fmt/format.h>

namespace mireval::cloud {
namespace {

// These words are stored in the database and read back by sourceOf, so the two must change
// together, and a renamed word would turn existing rows into None.
std::string sourceName(DialogueSource source) {
  switch (source) {
    case DialogueSource::Subtitles:
      return "subtitles";
    case DialogueSource::Speech:
      return "speech";
    case DialogueSource::None:
      break;
  }
  return "none";
}

DialogueSource sourceOf(const std::string& name) {
  if (name == "subtitles") return DialogueSource::Subtitles;
  if (name == "speech") return DialogueSource::Speech;
  return DialogueSource::None;
}

std::string timeText(double seconds) {
  // Rounding to whole milliseconds before splitting lets the carry reach every field: 59.9996
  // becomes 60000 and prints as 00:01:00,000. Negative times count as zero.
  auto millis = static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000));
  return fmt::format("{:02}:{:02}:{:02},{:03}", millis / 3'600'000, millis / 60'000 % 60, millis / 1000 % 60,
                     millis % 1000);
}

}  // namespace

void storeFilmFacts(Database& db, int64_t materialId, const FilmFacts& facts) {
  json::Json dialogue = json::Json::array();
  for (const Cue& cue : facts.dialogue)
    dialogue.push_back({{"start", cue.start}, {"end", cue.end}, {"text", cue.text}});
  // The upsert relies on material_id being unique in the table, and the values must follow the
  // order of the column list.
  db.execute(
      "INSERT INTO film_facts (material_id, duration, source, note, dialogue, shots) VALUES (?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(material_id) DO UPDATE SET duration = excluded.duration, source = excluded.source, "
      "note = excluded.note, dialogue = excluded.dialogue, shots = excluded.shots",
      {materialId, facts.duration, sourceName(facts.source), facts.note, dialogue.dump(),
       json::Json(facts.shots).dump()});
}

std::optional<FilmFacts> loadFilmFacts(Database& db, int64_t userid, int64_t materialId) {
  // The join on materials checks the owner, so another account's material looks the same as one
  // without facts.
  auto rows = db.query(
      "SELECT f.* FROM film_facts f JOIN materials m ON m.id = f.material_id WHERE f.material_id = ? AND m.userid = ?",
      {materialId, userid});
  if (rows.empty()) return std::nullopt;
  const Row& row = rows[0];
  FilmFacts facts{.duration = row.real("duration"),
                  .dialogue = {},
                  .shots = {},
                  .source = sourceOf(row.text("source")),
                  .note = row.text("note")};
  // The last argument turns off exceptions: broken text yields a discarded value, which is not an
  // array and leaves the dialogue empty.
  auto dialogue = json::Json::parse(row.text("dialogue"), nullptr, false);
  if (dialogue.is_array()) {
    for (const auto& cue : dialogue) {
      facts.dialogue.push_back(
          {.start = cue.value("start", 0.0), .end = cue.value("end", 0.0), .text = cue.value("text", std::string{})});
    }
  }
  auto shots = json::Json::parse(row.text("shots"), nullptr, false);
  if (shots.is_array()) {
    for (const auto& shot : shots) {
      // Anything but a number is skipped, since get<double>() would throw on it.
      if (shot.is_number()) facts.shots.push_back(shot.get<double>());
    }
  }
  return facts;
}

// OrderedJson keeps the keys as inserted, start, end, text; no dialogue gives an empty array, not
// null.
json::OrderedJson scriptLines(const FilmFacts& facts) {
  json::OrderedJson lines = json::OrderedJson::array();
  for (const Cue& cue : facts.dialogue) {
    lines.push_back({{"start", timeText(cue.start)}, {"end", timeText(cue.end)}, {"text", cue.text}});
  }
  return lines;
}

}  // namespace mireval::cloud
