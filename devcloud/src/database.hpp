// The devcloud's SQLite database: one connection shared by every thread, every statement prepared
// with bound parameters. Calls are serialised by one lock; transaction() holds it for a whole unit of
// work. Failures of SQLite itself (disk full, corrupt file) throw DatabaseError: they are faults of the
// server, and the router answers them with HTTP 500 — no caller handles them one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/result.hpp"

struct sqlite3;

namespace mireval::devcloud {

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
      : names_{std::move(names)}, values_{std::move(values)} {}
  // Column by name; NULL reads as 0 or the empty text. An unknown name throws DatabaseError.
  int64_t integer(std::string_view column) const;
  double real(std::string_view column) const;
  std::string text(std::string_view column) const;

 private:
  const SqlValue& at(std::string_view column) const;
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<SqlValue> values_;
};

class Database {
 public:
  // Opens or creates the file (WAL journal, foreign keys on).
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::vector<Row> query(std::string_view sql, const std::vector<SqlValue>& params = {});
  // Returns the number of rows changed.
  int64_t execute(std::string_view sql, const std::vector<SqlValue>& params = {});
  // Runs an INSERT and returns the new row's id.
  int64_t insert(std::string_view sql, const std::vector<SqlValue>& params = {});
  // Several statements without parameters (the schema).
  void script(std::string_view sql);

  // Runs `work` inside BEGIN IMMEDIATE … COMMIT with the lock held; rolls back if it throws.
  template <class F>
  auto transaction(F&& work) {
    std::lock_guard lock{mutex_};
    script("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        script("COMMIT");
      } else {
        auto result = work();
        script("COMMIT");
        return result;
      }
    } catch (...) {
      script("ROLLBACK");
      throw;
    }
  }

 private:
  explicit Database(sqlite3* db) : db_{db} {}
  std::vector<Row> run(std::string_view sql, const std::vector<SqlValue>& params, int64_t* changes,
                       int64_t* rowId);

  sqlite3* db_;
  std::recursive_mutex mutex_;
};

}  // namespace mireval::devcloud
