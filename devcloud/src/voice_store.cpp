/*
 * Stores the built-in voice catalogue and looks up voices and clones. A cloned voice is simulated:
 * its file name is hashed to choose one of a few espeak-ng variants, so nothing about the choice
 * has to be stored.
 */
#include "voice_store.hpp"

#include <iterator>

#include "base/crypto.hpp"

namespace mireval::devcloud {
namespace {

struct CatalogueVoice {
  int64_t id;
  const char* name;
  const char* espeakVoice;  // an espeak-ng voice, optionally with a variant after "+"
};

constexpr CatalogueVoice kCatalogue[] = {
    {111, "普通话女声", "cmn+f3"}, {112, "普通话男声", "cmn"},     {113, "粤语男声", "yue"},
    {114, "English (US)", "en-us"}, {115, "English (GB) female", "en-gb+f2"}, {116, "日本語", "ja"},
};

}  // namespace

void seedVoiceCatalogue(Database& db) {
  // The upsert lets this run again on a filled table: rows with these ids get the current pt, name
  // and voice, and other rows stay as they are.
  for (const CatalogueVoice& v : kCatalogue) {
    db.execute(
        "INSERT INTO voices (id, pt, model, name, voice) VALUES (?, ?, 'espeak-ng', ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET pt = excluded.pt, name = excluded.name, voice = excluded.voice",
        {v.id, kCataloguePt, std::string(v.name), std::string(v.espeakVoice)});
  }
}

std::optional<Row> findVoice(Database& db, int64_t id) {
  auto rows = db.query("SELECT * FROM voices WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

// Matches the name whoever owns the clone, unlike findClone, which also requires the user.
std::optional<Row> findCloneByName(Database& db, const std::string& cloneFileName) {
  auto rows = db.query("SELECT * FROM clones WHERE clone_file_name = ?", {cloneFileName});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

std::string cloneEspeakVoice(const std::string& cloneFileName) {
  // Variant f3 is absent because "cmn+f3" is catalogue voice 111. Reordering or resizing this list
  // changes the voice of existing clones.
  static constexpr const char* kVariants[] = {"f1", "f2", "f4", "f5", "m1", "m2", "m3", "m4"};
  auto digest = crypto::md5Hex(cloneFileName);
  // Eight hex digits make a 32-bit number, which fits an unsigned long. A digest starting with
  // "0000000b" gives 11 % 8 = 3, hence "cmn+f5".
  auto pick = std::stoul(digest.substr(0, 8), nullptr, 16) % std::size(kVariants);
  return std::string{"cmn+"} + kVariants[pick];
}

std::optional<Row> findClone(Database& db, int64_t userid, const std::string& cloneFileName) {
  auto rows = db.query("SELECT * FROM clones WHERE userid = ? AND clone_file_name = ?", {userid, cloneFileName});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

}  // namespace mireval::devcloud
