/*
 * Chooses the storage engine from the form of the location and converts stored values to the type
 * a caller asks for. The typed getters of Row all find their column through at, then convert
 * between integer and real where the stored type differs.
 */
#include "store/database.hpp"

#include <fmt/format.h>

#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"

namespace mireval::cloud {

// Compares names case-sensitively from the left, so of two columns with the same name, as a join
// can give, the first is read.
const SqlValue& Row::at(std::string_view column) const {
  for (size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == column) return values_[i];
  }
  throw DatabaseError(fmt::format("no column {}", column));
}

int64_t Row::integer(std::string_view column) const {
  const SqlValue& v = at(column);
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  // Truncates towards zero: 2.9 reads as 2.
  if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  return 0;
}

double Row::real(std::string_view column) const {
  const SqlValue& v = at(column);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  return 0;
}

std::string Row::text(std::string_view column) const {
  const SqlValue& v = at(column);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  return {};
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
  return SqliteDatabase::open(path);
}

Result<std::unique_ptr<Database>> Database::connect(const std::string& location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) {
    return PostgresDatabase::connect(location);
  }
  return open(location);
}

}  // namespace mireval::cloud
