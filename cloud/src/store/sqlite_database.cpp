/*
 * Runs the store's SQL on a single SQLite connection. query, execute and insert are thin covers
 * over run, which prepares, binds, steps and collects the rows under one lock; they differ only in
 * which result they hand back. script takes the other route, sqlite3_exec, for text with several
 * statements and no parameters, and the transaction hooks use it too. Once open has succeeded,
 * SQLite errors surface as DatabaseError; open itself returns a failed Result instead.
 */
#include "store/sqlite_database.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace mireval::cloud {
namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The message belongs to the connection and the next call on it may replace it, so raise must
// directly follow the failing call, while the caller still holds the lock.
[[noreturn]] void raise(sqlite3* db, std::string_view what) {
  throw DatabaseError(fmt::format("{}: {}", what, sqlite3_errmsg(db)));
}

// SQLite numbers parameters from 1, hence i + 1. A value too many fails with "bind"; a placeholder
// left without a value stays NULL. Text is bound with its length and copied by SQLite
// (SQLITE_TRANSIENT), so an empty string remains text and does not turn into NULL.
void bindAll(sqlite3* db, sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            return sqlite3_bind_null(stmt, index);
          else if constexpr (std::is_same_v<T, int64_t>)
            return sqlite3_bind_int64(stmt, index, v);
          else if constexpr (std::is_same_v<T, double>)
            return sqlite3_bind_double(stmt, index, v);
          else
            return sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        },
        params[i]);
    if (rc != SQLITE_OK) raise(db, "bind");
  }
}

SqlValue columnValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
      return nullptr;
    default: {
      // Text and blobs both end here and keep zero bytes, as the length comes from SQLite. A blob
      // of length zero is returned as a null pointer, which std::string must not be given.
      auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      return std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
  }
}

}  // namespace

Result<std::unique_ptr<Database>> SqliteDatabase::open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite usually hands back a handle even when opening fails, and it must be closed; closing
    // null does nothing. The message is copied first because it lives in the handle.
    sqlite3_close(db);
    return fail(errors::format("cannot open database {}: {}", path, message));
  }
  sqlite3_busy_timeout(db, 5000);
  // From here the object owns the handle, so the early return below closes it through the
  // destructor.
  std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(db));
  try {
    // SQLite keeps foreign key enforcement per connection, not in the file, so it has to be
    // switched on at each open.
    database->script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  } catch (const DatabaseError& e) {
    return fail(errors::make(e.what()));
  }
  return std::unique_ptr<Database>(std::move(database));
}

SqliteDatabase::~SqliteDatabase() {
  sqlite3_close(db_);
}

std::vector<Row> SqliteDatabase::run(std::string_view sql, const std::vector<SqlValue>& params, int64_t* changes,
                                     int64_t* rowId) {
  // Held until the change count and row id are read: both belong to the connection, and another
  // thread's statement in between would replace them.
  std::lock_guard lock{mutex_};
  sqlite3_stmt* raw = nullptr;
  // Only the first statement in sql is compiled and the rest is ignored, so several statements
  // must go through script.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    raise(db_, "prepare");
  }
  Statement stmt{raw};
  bindAll(db_, raw, params);
  // The rows of one result share this list of column names instead of each holding a copy.
  auto names = std::make_shared<std::vector<std::string>>();
  int columns = sqlite3_column_count(raw);
  for (int c = 0; c < columns; ++c) names->emplace_back(sqlite3_column_name(raw, c));
  std::vector<Row> rows;
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) raise(db_, "step");
    std::vector<SqlValue> values;
    values.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) values.push_back(columnValue(raw, c));
    rows.emplace_back(names, std::move(values));
  }
  if (changes) *changes = sqlite3_changes64(db_);
  // An INSERT that adds no row leaves the id of the connection's previous insert here, so insert()
  // is meant for statements that do add one.
  if (rowId) *rowId = sqlite3_last_insert_rowid(db_);
  return rows;
}

std::vector<Row> SqliteDatabase::query(std::string_view sql, const std::vector<SqlValue>& params) {
  return run(sql, params, nullptr, nullptr);
}

int64_t SqliteDatabase::execute(std::string_view sql, const std::vector<SqlValue>& params) {
  int64_t changes = 0;
  run(sql, params, &changes, nullptr);
  return changes;
}

int64_t SqliteDatabase::insert(std::string_view sql, const std::vector<SqlValue>& params) {
  int64_t rowId = 0;
  run(sql, params, nullptr, &rowId);
  return rowId;
}

void SqliteDatabase::script(std::string_view sql) {
  std::lock_guard lock{mutex_};
  char* error = nullptr;
  // sqlite3_exec needs zero-terminated text, which a string_view does not promise, hence the copy.
  // Without a surrounding transaction, statements before the failing one stay applied.
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DatabaseError(fmt::format("exec: {}", message));
  }
}

bool SqliteDatabase::hasColumn(std::string_view table, std::string_view column) {
  // An unknown table yields no column rows, so the answer is false and not an error.
  auto rows =
      query("SELECT COUNT(*) AS n FROM pragma_table_info(?) WHERE name = ?", {std::string(table), std::string(column)});
  return rows[0].integer("n") > 0;
}

}  // namespace mireval::cloud
