// The store in PostgreSQL, for several cloud instances sharing one database. One connection per store,
// serialised like the SQLite one; a lost connection is re-established before the next statement. The
// SQLite-dialect statements are rewritten once each and kept (store/sql_dialect.hpp).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/database.hpp"

struct pg_conn;

namespace mireval::cloud {

class PostgresDatabase final : public Database {
 public:
  // `url` is a libpq connection URI ("postgresql://user@host:port/name"). Fails when the server cannot
  // be reached or refuses the login.
  static Result<std::unique_ptr<Database>> connect(const std::string& url);
  ~PostgresDatabase() override;

  std::vector<Row> query(std::string_view sql, const std::vector<SqlValue>& params) override;
  int64_t execute(std::string_view sql, const std::vector<SqlValue>& params) override;
  int64_t insert(std::string_view sql, const std::vector<SqlValue>& params) override;
  void script(std::string_view sql) override;
  bool hasColumn(std::string_view table, std::string_view column) override;

  bool shared() const override { return true; }
  std::string_view claimClause() const override { return " FOR UPDATE SKIP LOCKED"; }
  std::string_view lockClause() const override { return " FOR UPDATE"; }
  void lockForSetup() override;
  void notify(std::string_view channel, std::string_view payload) override;
  Result<std::unique_ptr<Subscription>> listen(const std::string& channel,
                                               std::function<void(std::string)> onPayload) override;

 protected:
  void begin() override { command("BEGIN"); }
  void commit() override { command("COMMIT"); }
  void rollback() override { command("ROLLBACK"); }

 private:
  PostgresDatabase(std::string url, pg_conn* connection) : url_{std::move(url)}, connection_{connection} {}
  struct Outcome;
  Outcome run(std::string_view sql, const std::vector<SqlValue>& params);
  const std::string& translated(std::string_view sql);
  std::vector<std::string> columnsOf(std::string_view table);
  void reconnectIfLost();
  // Statements in PostgreSQL's own words, without parameters.
  void command(const std::string& sql);

  std::string url_;
  pg_conn* connection_;
  std::map<std::string, std::string, std::less<>> translations_;
  std::map<std::string, std::vector<std::string>, std::less<>> columns_;
};

}  // namespace mireval::cloud
