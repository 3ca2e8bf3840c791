/*
 * Inserts materials and reads them back by id and owner together, so another account's material
 * looks the same as a missing one.
 */
#include "store/material_store.hpp"

#include "store/records.hpp"

namespace mireval::cloud {

int64_t createMaterial(Database& db, int64_t userid, const MaterialDraft& d) {
  // Values are bound by position: their order must follow the column list, which differs from the
  // field order of MaterialDraft.
  return db.insert(
      "INSERT INTO materials (userid, type, remarks, path, classid, duration, parsestatus, status, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {userid, d.type, d.remarks, d.path, d.classid, d.duration, d.parsestatus, d.status, nowText()});
}

std::optional<Row> findMaterial(Database& db, int64_t userid, int64_t id) {
  auto rows = db.query("SELECT * FROM materials WHERE id = ? AND userid = ?", {id, userid});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

json::OrderedJson materialOf(Database& db, int64_t userid, int64_t id) {
  auto row = findMaterial(db, userid, id);
  return row ? materialRecord(*row) : json::OrderedJson(nullptr);
}

}  // namespace mireval::cloud
