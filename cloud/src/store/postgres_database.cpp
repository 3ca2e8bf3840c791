/*
 * Runs the store's SQLite-dialect statements over one libpq connection, and gives each
 * subscription a connection and a thread of its own. query, execute and insert go through run(),
 * which takes the mutex, restores a lost connection, rewrites the statement, sends the parameters
 * as text and throws DatabaseError on failure. Scripts and transaction commands go through
 * command(), which takes no parameters. Methods holding the mutex call others that lock it again
 * (insert, then hasColumn, then columnsOf), so it has to be a recursive one.
 */
#include "store/postgres_database.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "store/sql_dialect.hpp"

namespace mireval::cloud {
namespace {

// Type OIDs of the catalogue (pg_type.dat), the ones read back as numbers.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;
// Any number: every instance's start-up takes the same advisory lock.
constexpr int64_t kSetupLock = 7'210'417;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnectionDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnectionPtr = std::unique_ptr<PGconn, ConnectionDeleter>;

// libpq ends its messages with a newline; it is cut so that the text fits inside a longer message.
// The result is a copy and stays valid after the connection is closed.
std::string errorOf(PGconn* c) {
  std::string text = PQerrorMessage(c);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

Result<ConnectionPtr> openConnection(const std::string& url) {
  // PQconnectdb returns an object even when the login fails, and that object must be released too;
  // the smart pointer does so on the early returns below.
  ConnectionPtr c{PQconnectdb(url.c_str())};
  if (!c) return fail(errors::make("cannot connect to PostgreSQL: out of memory"));
  if (PQstatus(c.get()) != CONNECTION_OK)
    return fail(errors::format("cannot connect to PostgreSQL: {}", errorOf(c.get())));
  // Notices (e.g. "relation already exists, skipping") are not errors; keep them off stderr.
  PQsetNoticeProcessor(
      c.get(), [](void*, const char*) {}, nullptr);
  return c;
}

SqlValue valueOf(const PGresult* r, int row, int column) {
  if (PQgetisnull(r, row, column)) return nullptr;
  const char* text = PQgetvalue(r, row, column);
  std::string_view view{text, static_cast<size_t>(PQgetlength(r, row, column))};
  // Results arrive as text, so the column's type decides the conversion. Types not listed, dates
  // for instance, stay text.
  switch (PQftype(r, column)) {
    case kBool:
      return int64_t{view == "t" ? 1 : 0};
    case kInt2:
    case kInt4:
    case kInt8: {
      int64_t v = 0;
      std::from_chars(view.data(), view.data() + view.size(), v);
      return v;
    }
    // SUM over a bigint column has type numeric in PostgreSQL. Text without a point or exponent is
    // read as an integer, so "42" gives int64_t 42; "1.5", "NaN" and integers too large for
    // int64_t fall through and become a double.
    case kNumeric:
      if (view.find_first_of(".eE") == std::string_view::npos) {
        int64_t v = 0;
        if (std::from_chars(view.data(), view.data() + view.size(), v).ec == std::errc{}) return v;
      }
      [[fallthrough]];
    case kFloat4:
    case kFloat8:
      return std::strtod(text, nullptr);
    default:
      return std::string(view);
  }
}

// Gives the text form of a parameter, with nullopt for SQL NULL so that it stays distinct from the
// empty text. Seventeen significant digits let a double come back unchanged: 0.1 is sent as
// 0.10000000000000001.
std::optional<std::string> textOf(const SqlValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<std::string> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>)
          return std::nullopt;
        else if constexpr (std::is_same_v<T, int64_t>)
          return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>)
          return fmt::format("{:.17g}", v);
        else
          return v;
      },
      value);
}

Result<ConnectionPtr> listening(const std::string& url, const std::string& channel) {
  auto c = openConnection(url);
  if (!c) return fail(c.error());
  // LISTEN takes no parameters, so the channel is quoted into the statement. Quoting also keeps
  // its case: unquoted, Tasks would be folded to tasks and miss what pg_notify sends to Tasks.
  std::unique_ptr<char, decltype(&PQfreemem)> name{PQescapeIdentifier(c->get(), channel.c_str(), channel.size()),
                                                   &PQfreemem};
  if (!name) return fail(errors::format("LISTEN {}: {}", channel, errorOf(c->get())));
  ResultPtr r{PQexec(c->get(), fmt::format("LISTEN {}", name.get()).c_str())};
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
    return fail(errors::format("LISTEN {}: {}", channel, errorOf(c->get())));
  return c;
}

// Its own connection and thread: a LISTEN connection cannot run the store's statements in between.
// A lost connection is opened again after a second (what was notified meanwhile is lost; the callers
// keep state in tables and treat a notification as a hint to look).
class Listener final : public Subscription {
 public:
  Listener(std::string url, std::string channel, ConnectionPtr connection, std::function<void(std::string)> onPayload)
      : url_{std::move(url)},
        channel_{std::move(channel)},
        connection_{std::move(connection)},
        onPayload_{std::move(onPayload)},
        thread_{[this] { loop(); }} {}
  ~Listener() override {
    // Joining waits for the current round of the loop: up to 200 ms in poll, longer during a
    // reconnect or a callback. The callback must not destroy its own subscription, since the
    // thread would then join itself.
    stopping_ = true;
    thread_.join();
  }

 private:
  void loop() {
    while (!stopping_) {
      if (!connection_) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (auto again = listening(url_, channel_)) connection_ = std::move(*again);
        continue;
      }
      pollfd fd{.fd = PQsocket(connection_.get()), .events = POLLIN, .revents = 0};
      // The timeout makes the loop look at stopping_ regularly even when nothing arrives.
      if (poll(&fd, 1, 200) <= 0) continue;
      if (!PQconsumeInput(connection_.get())) {
        log::info("PostgreSQL 通知连接中断: {}", errorOf(connection_.get()));
        connection_.reset();
        continue;
      }
      // One read may bring several notifications, so the queue is emptied before polling again.
      // The callback runs on this thread.
      while (PGnotify* n = PQnotifies(connection_.get())) {
        std::string payload = n->extra;
        PQfreemem(n);
        onPayload_(std::move(payload));
      }
    }
  }

  std::string url_;
  std::string channel_;
  ConnectionPtr connection_;
  std::function<void(std::string)> onPayload_;
  std::atomic<bool> stopping_{false};
  // Declared last because the thread starts in the initialiser list and uses the members above at
  // once.
  std::thread thread_;
};

}  // namespace

struct PostgresDatabase::Outcome {
  ResultPtr result;
};

Result<std::unique_ptr<Database>> PostgresDatabase::connect(const std::string& url) {
  auto c = openConnection(url);
  if (!c) return fail(c.error());
  return std::unique_ptr<Database>(new PostgresDatabase(url, c->release()));
}

PostgresDatabase::~PostgresDatabase() {
  PQfinish(connection_);
}

void PostgresDatabase::reconnectIfLost() {
  if (PQstatus(connection_) == CONNECTION_OK) return;
  // A new connection is a new session without the open transaction. Going on would commit the
  // remaining statements one by one although the earlier ones were lost.
  if (depth_ > 0) throw DatabaseError("the connection to PostgreSQL was lost inside a transaction");
  PQreset(connection_);
  if (PQstatus(connection_) != CONNECTION_OK) throw DatabaseError("reconnect: " + errorOf(connection_));
}

std::vector<std::string> PostgresDatabase::columnsOf(std::string_view table) {
  std::lock_guard lock{mutex_};
  if (auto it = columns_.find(table); it != columns_.end()) return it->second;
  std::vector<std::string> names;
  // Not through translated(): this statement is already PostgreSQL's.
  std::string name{table};
  const char* values[] = {name.c_str()};
  ResultPtr r{PQexecParams(connection_,
                           "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND table_name = $1 ORDER BY ordinal_position",
                           1, nullptr, values, nullptr, nullptr, 0)};
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw DatabaseError("columns: " + errorOf(connection_));
  for (int i = 0; i < PQntuples(r.get()); ++i) names.emplace_back(PQgetvalue(r.get(), i, 0));
  // An unknown table is not remembered, so it is found once something has created it.
  if (!names.empty()) columns_.emplace(name, names);
  return names;
}

const std::string& PostgresDatabase::translated(std::string_view sql) {
  if (auto it = translations_.find(sql); it != translations_.end()) return it->second;
  std::string rewritten = sql::forPostgres(sql, [this](std::string_view table) { return columnsOf(table); });
  // The returned reference stays valid while other statements are added, as a std::map does not
  // move its elements.
  return translations_.emplace(std::string(sql), std::move(rewritten)).first->second;
}

PostgresDatabase::Outcome PostgresDatabase::run(std::string_view sql, const std::vector<SqlValue>& params) {
  std::lock_guard lock{mutex_};
  reconnectIfLost();
  const std::string& statement = translated(sql);
  std::vector<std::optional<std::string>> texts;
  texts.reserve(params.size());
  for (const SqlValue& p : params) texts.push_back(textOf(p));
  std::vector<const char*> values;
  // These pointers lead into texts, so they are collected only after that vector is complete, and
  // it must outlive the call below.
  for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
  ResultPtr r{PQexecParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0)};
  auto status = PQresultStatus(r.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw DatabaseError(fmt::format("{} [{}]", errorOf(connection_), statement));
  }
  return Outcome{std::move(r)};
}

std::vector<Row> PostgresDatabase::query(std::string_view sql, const std::vector<SqlValue>& params) {
  Outcome o = run(sql, params);
  const PGresult* r = o.result.get();
  // One list of column names is shared by all rows of the result.
  auto names = std::make_shared<std::vector<std::string>>();
  int columns = PQnfields(r);
  for (int c = 0; c < columns; ++c) names->emplace_back(PQfname(r, c));
  std::vector<Row> rows;
  for (int i = 0; i < PQntuples(r); ++i) {
    std::vector<SqlValue> values;
    values.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) values.push_back(valueOf(r, i, c));
    rows.emplace_back(names, std::move(values));
  }
  return rows;
}

int64_t PostgresDatabase::execute(std::string_view sql, const std::vector<SqlValue>& params) {
  Outcome o = run(sql, params);
  const char* changed = PQcmdTuples(o.result.get());
  // PQcmdTuples gives the count as text, and an empty text for statements that have none, such as
  // CREATE TABLE; that counts as 0.
  return changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
}

int64_t PostgresDatabase::insert(std::string_view sql, const std::vector<SqlValue>& params) {
  auto table = sql::insertedTable(sql);
  std::lock_guard lock{mutex_};
  // PostgreSQL reports a new id only when asked, and RETURNING id fails on a table without that
  // column. For such tables, sessions for instance, the row is inserted and the result is 0.
  bool hasId = table && hasColumn(*table, "id");
  if (!hasId) {
    execute(sql, params);
    return 0;
  }
  // The clause must come before any closing semicolon: "… VALUES (?);" becomes "… VALUES (?)
  // RETURNING id". No returned row, as after ON CONFLICT DO NOTHING, gives 0.
  std::string returning{sql};
  while (!returning.empty() && (returning.back() == ';' || returning.back() == ' ')) returning.pop_back();
  auto rows = query(returning + " RETURNING id", params);
  return rows.empty() ? 0 : rows[0].integer("id");
}

void PostgresDatabase::command(const std::string& sql) {
  std::lock_guard lock{mutex_};
  reconnectIfLost();
  // PQexec accepts several statements in one string, which a schema script needs; PQexecParams
  // allows only one.
  ResultPtr r{PQexec(connection_, sql.c_str())};
  auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
    throw DatabaseError("exec: " + errorOf(connection_));
  }
}

void PostgresDatabase::script(std::string_view sql) {
  std::lock_guard lock{mutex_};
  command(sql::schemaForPostgres(sql));
  // A table may have gained columns.
  columns_.clear();
}

bool PostgresDatabase::hasColumn(std::string_view table, std::string_view column) {
  auto names = columnsOf(table);
  return std::ranges::find(names, std::string(column)) != names.end();
}

void PostgresDatabase::lockForSetup() {
  // The lock lasts until the transaction ends and has no release call, so this has to run inside a
  // transaction to protect anything after it.
  query(fmt::format("SELECT pg_advisory_xact_lock({}) AS locked", kSetupLock), {});
}

void PostgresDatabase::notify(std::string_view channel, std::string_view payload) {
  // The function form is used because the NOTIFY command takes no parameters. Inside a transaction
  // the message goes out only on commit.
  query("SELECT pg_notify(?, ?) AS sent", {std::string(channel), std::string(payload)});
}

Result<std::unique_ptr<Subscription>> PostgresDatabase::listen(const std::string& channel,
                                                               std::function<void(std::string)> onPayload) {
  // Connecting here, before the thread exists, reports a first failure to the caller; later losses
  // are retried by the Listener.
  auto c = listening(url_, channel);
  if (!c) return fail(c.error());
  return std::unique_ptr<Subscription>(new Listener(url_, channel, std::move(*c), std::move(onPayload)));
}

}  // namespace mireval::cloud
