// Where a test's store lives: an SQLite file in a temporary folder, or — when CLOUD_TEST_POSTGRES
// names a PostgreSQL server (a libpq URL of a database the user may create databases from) — a fresh
// database of its own on that server, dropped at the end.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace mireval::cloud::test {

// "sqlite" always, "postgres" too when a server is configured.
std::vector<std::string> storeEngines();

class ScratchStore {
 public:
  explicit ScratchStore(const std::string& engine);
  ~ScratchStore();
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  // What Database::connect takes.
  const std::string& location() const { return location_; }
  bool postgres() const { return !database_.empty(); }

 private:
  mireval::test::TempDir dir_;
  std::string database_;  // the PostgreSQL database made for this store
  std::string location_;
};

}  // namespace mireval::cloud::test
