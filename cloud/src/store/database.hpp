// The cloud's storage seam: one interface over an SQL engine, every statement prepared with bound
// parameters and written once in the SQLite dialect (`?` placeholders, INSERT OR IGNORE/REPLACE, the
// schema's INTEGER/REAL/AUTOINCREMENT). SQLite (one file, one process) and PostgreSQL (several cloud
// instances on one database) implement it; the PostgreSQL side rewrites what its dialect spells
// otherwise (store/sql_dialect.hpp).
//
// Calls are serialised by one lock per store; transaction() holds it for a whole unit of work, and a
// transaction begun inside another joins it. Failures of the engine itself (disk full, a lost server)
// throw DatabaseError: they are faults of the server, and the router answers them with HTTP 500 — no
// caller handles them one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace mireval::cloud {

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

// A running subscription to a notification channel; destroying it stops the delivery (and waits for a
// callback in progress).
class Subscription {
 public:
  virtual ~Subscription() = default;
};

class Database {
 public:
  // Opens or creates the SQLite file (WAL journal, foreign keys on).
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  // A "postgresql://" or "postgres://" URL (libpq's connection URI) connects to PostgreSQL; anything
  // else is the path of an SQLite file.
  static Result<std::unique_ptr<Database>> connect(const std::string& location);

  virtual ~Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual std::vector<Row> query(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  // Returns the number of rows changed.
  virtual int64_t execute(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  // Runs an INSERT and returns the new row's id (0 for a table without an "id" column).
  virtual int64_t insert(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  // Several statements without parameters (the schema).
  virtual void script(std::string_view sql) = 0;
  // Whether `table` has `column` (for columns added after a table first shipped).
  virtual bool hasColumn(std::string_view table, std::string_view column) = 0;

  // True when other cloud instances may share this store, so that notifications and row locks matter.
  virtual bool shared() const { return false; }
  // Appended to a SELECT that claims rows: other instances' claimers skip the rows it holds until the
  // transaction ends. Empty where one process owns the store (a transaction already excludes the rest).
  virtual std::string_view claimClause() const { return ""; }
  // Appended to a SELECT whose rows the transaction goes on to change: another instance's transaction
  // waits for them. Empty where one process owns the store.
  virtual std::string_view lockClause() const { return ""; }
  // Takes a lock held to the end of the current transaction, which every instance's start-up takes too,
  // so that two instances never create or seed the same tables at once.
  virtual void lockForSetup() {}
  // Sends `payload` (at most a few kilobytes) to every subscriber of `channel`, in every instance, when the
  // current transaction commits (at once outside one). Without a shared store there is nobody else.
  virtual void notify(std::string_view /*channel*/, std::string_view /*payload*/) {}
  // Calls `onPayload` on a thread of the subscription for every notification on `channel`; nothing
  // where the store is not shared. Fails when the channel cannot be listened to.
  virtual Result<std::unique_ptr<Subscription>> listen(const std::string& /*channel*/,
                                                       std::function<void(std::string)> /*onPayload*/) {
    return std::unique_ptr<Subscription>{};
  }

  // Runs `work` inside one transaction with the lock held; rolls back if it throws. Inside another
  // transaction of the same thread it is part of that one.
  template <class F>
  auto transaction(F&& work) {
    std::lock_guard lock{mutex_};
    if (depth_ > 0) return work();
    begin();
    ++depth_;
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        --depth_;
        commit();
      } else {
        auto result = work();
        --depth_;
        commit();
        return result;
      }
    } catch (...) {
      if (depth_ > 0) --depth_;
      rollback();
      throw;
    }
  }

 protected:
  Database() = default;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;

  std::recursive_mutex mutex_;
  int depth_{0};  // transactions open on the thread holding mutex_
};

}  // namespace mireval::cloud
