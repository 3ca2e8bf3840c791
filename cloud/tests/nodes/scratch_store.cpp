/*
 * Prepares one store per object and removes it again. An engine other than "postgres" gets a file
 * path in the temporary folder and leaves database_ empty; postgres() reads that, so the
 * destructor drops a database only where one was named.
 */
#include "nodes/scratch_store.hpp"

#include <atomic>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "store/database.hpp"

namespace mireval::cloud::test {
namespace {

std::string serverUrl() {
  const char* url = std::getenv("CLOUD_TEST_POSTGRES");
  return url ? url : "";
}

// The server URL with another database name in its path.
std::string withDatabase(const std::string& url, const std::string& name) {
  // Replaces everything after the last slash, so ".../main" becomes ".../scratch_9_0".
  return url.substr(0, url.rfind('/') + 1) + name;
}

void runOnServer(const std::string& statement) {
  auto admin = Database::connect(serverUrl());
  ASSERT_TRUE(admin) << admin.error().message();
  (*admin)->script(statement);
}

}  // namespace

std::vector<std::string> storeEngines() {
  if (serverUrl().empty()) return {"sqlite"};
  return {"sqlite", "postgres"};
}

ScratchStore::ScratchStore(const std::string& engine) {
  if (engine != "postgres") {
    location_ = (dir_.path() / "store.db").string();
    return;
  }
  static std::atomic<int> made{0};
  // The process id separates test programs running in parallel, the counter the stores within one.
  database_ = fmt::format("scratch_{}_{}", ::getpid(), made++);
  runOnServer("DROP DATABASE IF EXISTS " + database_);
  runOnServer("CREATE DATABASE " + database_);
  location_ = withDatabase(serverUrl(), database_);
}

ScratchStore::~ScratchStore() {
  // FORCE ends connections that are still open, which would otherwise block the drop.
  if (postgres()) runOnServer("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
}

}  // namespace mireval::cloud::test
