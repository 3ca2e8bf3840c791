// The store in one SQLite file: the embedded default for a cloud on one machine. One connection
// shared by every thread; the store is this process's alone.
#pragma once

#include <memory>
#include <string>

#include "store/database.hpp"

struct sqlite3;

namespace mireval::cloud {

class SqliteDatabase final : public Database {
 public:
  // Opens or creates the file (WAL journal, foreign keys on).
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~SqliteDatabase() override;

  std::vector<Row> query(std::string_view sql, const std::vector<SqlValue>& params) override;
  int64_t execute(std::string_view sql, const std::vector<SqlValue>& params) override;
  int64_t insert(std::string_view sql, const std::vector<SqlValue>& params) override;
  void script(std::string_view sql) override;
  bool hasColumn(std::string_view table, std::string_view column) override;

 protected:
  void begin() override { script("BEGIN IMMEDIATE"); }
  void commit() override { script("COMMIT"); }
  void rollback() override { script("ROLLBACK"); }

 private:
  explicit SqliteDatabase(sqlite3* db) : db_{db} {}
  std::vector<Row> run(std::string_view sql, const std::vector<SqlValue>& params, int64_t* changes, int64_t* rowId);

  sqlite3* db_;
};

}  // namespace mireval::cloud
