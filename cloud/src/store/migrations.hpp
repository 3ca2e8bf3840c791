// The ordered steps that take the cloud's database from empty to the latest version of its schema.
// Each step is written in the SQLite dialect (the PostgreSQL store translates it) and runs once per
// database, inside the transaction of store/schema.hpp.
#pragma once

#include <span>
#include <string_view>

#include "store/database.hpp"

namespace mireval::cloud {

struct Migration {
  int version;               // the version the database has once the step ran: 1, 2, … without gaps
  std::string_view purpose;  // for the log line
  void (*apply)(Database& db);
};

std::span<const Migration> schemaMigrations();

}  // namespace mireval::cloud
