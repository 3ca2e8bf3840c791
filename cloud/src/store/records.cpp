/*
 * Turns stored rows into the JSON records sent to the client, and reads lists page by page. Each
 * record function holds a table of columns and hands it to pickColumns(), which does the
 * conversion. For a list, pagingOf() turns the request into a limit and offset, and queryPage()
 * uses them to fetch the rows and the total.
 */
#include "store/records.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fmt/chrono.h>

namespace mireval::cloud {

// The keys appear in the order of the column list, not of the row. Only listed columns reach the
// client, so a new database column stays out until it is added to a list.
json::OrderedJson pickColumns(const Row& row, std::span<const Column> columns) {
  json::OrderedJson j;
  for (const Column& c : columns) {
    switch (c.kind) {
      case Column::Integer:
        j[c.name] = row.integer(c.name);
        break;
      case Column::Real:
        j[c.name] = row.real(c.name);
        break;
      case Column::Text:
        j[c.name] = row.text(c.name);
        break;
    }
  }
  return j;
}

json::OrderedJson materialRecord(const Row& m) {
  static constexpr Column columns[] = {
      {"id", Column::Integer},      {"userid", Column::Integer},      {"type", Column::Integer},
      {"remarks", Column::Text},    {"path", Column::Text},           {"classid", Column::Integer},
      {"status", Column::Integer},  {"parsestatus", Column::Integer}, {"parsedata", Column::Text},
      {"parsename", Column::Text},  {"parseurl", Column::Text},       {"duration", Column::Real},
      {"created_at", Column::Text},
  };
  return pickColumns(m, columns);
}

// Leaves out seq. The duration is an integer here, while a material's is a real number.
json::OrderedJson segmentRecord(const Row& s) {
  static constexpr Column columns[] = {
      {"id", Column::Integer},     {"userid", Column::Integer},   {"taskid", Column::Integer},
      {"narration", Column::Text}, {"duration", Column::Integer}, {"speech", Column::Text},
      {"speechdir", Column::Text}, {"ost", Column::Integer},      {"start", Column::Real},
      {"end", Column::Real},
  };
  return pickColumns(s, columns);
}

json::OrderedJson voiceRecord(const Row& v) {
  static constexpr Column columns[] = {
      {"id", Column::Integer}, {"pt", Column::Integer},   {"model", Column::Text}, {"name", Column::Text},
      {"voice", Column::Text}, {"emotion", Column::Text}, {"demo", Column::Text},
  };
  return pickColumns(v, columns);
}

// Leaves out userid and sample_path, which the table also holds.
json::OrderedJson cloneRecord(const Row& c) {
  static constexpr Column columns[] = {
      {"id", Column::Integer},           {"name", Column::Text},       {"local_path", Column::Text},
      {"clone_file_name", Column::Text}, {"created_at", Column::Text},
  };
  return pickColumns(c, columns);
}

Paging pagingOf(const ApiCall& call) {
  int64_t page = std::max<int64_t>(1, call.get<int64_t>("page"));
  int64_t size = call.get<int64_t>("size");
  // Page 3 with size 20 gives limit 20 and offset 40; size 0 becomes 10, and 500 becomes 100.
  size = size <= 0 ? 10 : std::min<int64_t>(size, kMaxPageSize);
  return Paging{.limit = size, .offset = (page - 1) * size};
}

PageOfRows queryPage(Database& db, std::string_view table, std::string_view where, const std::vector<SqlValue>& params,
                     std::string_view order, Paging paging) {
  PageOfRows page;
  // COUNT without GROUP BY yields exactly one row even when nothing matches, so [0] exists. The
  // condition cannot be left empty, as WHERE is always written.
  page.total = db.query(fmt::format("SELECT COUNT(*) AS n FROM {} WHERE {}", table, where), params)[0].integer("n");
  std::vector<SqlValue> paged;
  paged.reserve(params.size() + 2);
  paged.assign(params.begin(), params.end());
  // The placeholders are filled by position, so limit and offset follow the condition's values in
  // just this order.
  paged.emplace_back(paging.limit);
  paged.emplace_back(paging.offset);
  page.rows =
      db.query(fmt::format("SELECT * FROM {} WHERE {} ORDER BY {} LIMIT ? OFFSET ?", table, where, order), paged);
  return page;
}

std::string nowText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's own struct, unlike localtime, whose shared buffer other threads could
  // overwrite.
  localtime_r(&now, &local);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", local);
}

int64_t nowUnix() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace mireval::cloud
