// The store's statements are written once, in the SQLite dialect; these rewrite them for PostgreSQL.
// Pure text functions: literals in quotes are never touched.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mireval::cloud::sql {

// The columns of a table, for the rewrites that must name them all.
using ColumnsOf = std::function<std::vector<std::string>(std::string_view table)>;

// One statement: `?` → `$1, $2, …`; INSERT OR IGNORE → ON CONFLICT DO NOTHING; INSERT OR REPLACE →
// an upsert on the table's primary key that sets the given columns and resets every other one to its
// default, as SQLite's replacing of the row does; LIKE → ILIKE (SQLite's LIKE ignores ASCII case).
std::string forPostgres(std::string_view statement, const ColumnsOf& columnsOf);

// A schema script: 64-bit INTEGER → BIGINT, REAL → DOUBLE PRECISION, INTEGER PRIMARY KEY
// AUTOINCREMENT → an identity column.
std::string schemaForPostgres(std::string_view script);

// The table an INSERT writes to (lower case), or nothing for another statement.
std::optional<std::string> insertedTable(std::string_view statement);

}  // namespace mireval::cloud::sql
