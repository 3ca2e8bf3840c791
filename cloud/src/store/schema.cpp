/*
 * Brings a database to the newest schema version by running the steps it has not had, then records
 * that version, all in one transaction.
 */
#include "store/schema.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "store/migrations.hpp"

namespace mireval::cloud {
namespace {

// One row (id 1) once a version is recorded.
constexpr const char* kVersionTable = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
  id INTEGER PRIMARY KEY,
  version INTEGER NOT NULL
);
)sql";

void recordVersion(Database& db, int version) {
  // An update that changes no row means that no version was recorded yet, so the row with id 1 is
  // inserted.
  if (db.execute("UPDATE schema_version SET version = ? WHERE id = 1", {int64_t{version}}) == 0) {
    db.execute("INSERT INTO schema_version (id, version) VALUES (1, ?)", {int64_t{version}});
  }
}

}  // namespace

int latestSchemaVersion() {
  return schemaMigrations().back().version;
}

int schemaVersion(Database& db) {
  // Reading a table that does not exist would be an error, so its column is looked for first.
  if (!db.hasColumn("schema_version", "version")) return 0;
  auto rows = db.query("SELECT version FROM schema_version WHERE id = 1");
  return rows.empty() ? 0 : static_cast<int>(rows[0].integer("version"));
}

int createSchema(Database& db) {
  return db.transaction([&] {
    // Taken before the version is read: an instance that waited here then sees the version the
    // other one recorded and applies nothing.
    db.lockForSetup();
    db.script(kVersionTable);
    const int from = schemaVersion(db);
    if (from > latestSchemaVersion()) {
      throw DatabaseError(
          fmt::format("the database has schema version {}, newer than this build's {}", from, latestSchemaVersion()));
    }
    // Tables without a version record were written before the schema had one.
    const bool unversioned = from == 0 && db.hasColumn("accounts", "id");
    int applied = 0;
    for (const Migration& step : schemaMigrations()) {
      if (step.version <= from) continue;
      step.apply(db);
      ++applied;
    }
    if (applied == 0) return 0;
    recordVersion(db, latestSchemaVersion());
    if (unversioned)
      log::info("数据库没有结构版本记录，已按现有的表升级到版本 {}", latestSchemaVersion());
    else
      log::info("数据库结构从版本 {} 升级到 {}", from, latestSchemaVersion());
    return applied;
  });
}

}  // namespace mireval::cloud
