// The JSON forms of stored rows, exactly as the client decodes them (keys and types of the cloud's
// records), and the paging every list endpoint shares.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "store/database.hpp"
#include "server/router.hpp"

namespace mireval::cloud {

// A stored column as it appears in a record: same name, and the JSON type the client decodes.
struct Column {
  enum Kind { Integer, Real, Text };
  const char* name;
  Kind kind;
};
json::OrderedJson pickColumns(const Row& row, std::span<const Column> columns);

json::OrderedJson materialRecord(const Row& material);
json::OrderedJson segmentRecord(const Row& segment);
json::OrderedJson voiceRecord(const Row& voice);
json::OrderedJson cloneRecord(const Row& clone);

struct Paging {
  int64_t limit{10};
  int64_t offset{0};
};
// The largest page any list answers; the largest the page asks for is 100 (the reference picker).
inline constexpr int64_t kMaxPageSize = 100;
// "page" (from 1) and "size" of the request; defaults 1 and 10, size capped at kMaxPageSize.
Paging pagingOf(const ApiCall& call);

// One page of `SELECT * FROM table WHERE … ORDER BY …` and the count of all matching rows. The table,
// condition and order are fixed texts of the caller; values go only through `params`.
struct PageOfRows {
  int64_t total{0};
  std::vector<Row> rows;
};
PageOfRows queryPage(Database& db, std::string_view table, std::string_view where, const std::vector<SqlValue>& params,
                     std::string_view order, Paging paging);

// Local time as "YYYY-MM-DD HH:MM:SS", and Unix seconds.
std::string nowText();
int64_t nowUnix();

}  // namespace mireval::cloud
