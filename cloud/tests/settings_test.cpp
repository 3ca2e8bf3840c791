/*
 * Runs command lines through parseArguments and checks the Settings that come back, or that a bad
 * line gives an error. Both tests go through parse, which supplies the program name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "options/settings.hpp"

namespace mireval::cloud {
namespace {

Result<Settings> parse(std::vector<const char*> args) {
  // The program name takes slot 0, as in a real argv, so the cases list just the flags.
  args.insert(args.begin(), "mireval-cloud");
  return parseArguments(static_cast<int>(args.size()), args.data());
}

TEST(SettingsTest, ReadsFlagsAndPairsAccounts) {
  // Mixes "--flag value" with "--flag=value"; a password belongs to the account named before it,
  // so b gets q.
  auto s = parse({"--port", "0", "--data=/tmp/d", "--account", "a", "--password", "p", "--account", "b", "--password=q",
                  "--parse-delay-ms", "20", "--transfer-token", "t"});
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->port, 0);
  EXPECT_EQ(s->dataDir, "/tmp/d");
  ASSERT_EQ(s->accounts.size(), 2u);
  EXPECT_EQ(s->accounts[1].acc, "b");
  EXPECT_EQ(s->accounts[1].password, "q");
  EXPECT_EQ(s->parseDelayMs, 20);
  EXPECT_EQ(s->transferToken, "t");
  // No host flag was passed, so this is the default.
  EXPECT_EQ(s->host, "127.0.0.1");
}

TEST(SettingsTest, RefusesBadCommandLines) {
  const std::vector<std::vector<const char*>> cases = {
      {},                                   // no data folder
      {"--data", "/d", "--bogus", "1"},     // unknown flag
      {"--data", "/d", "--port", "70000"},  // out of range
      {"--data", "/d", "--port"},           // value missing
      {"--data", "/d", "--password", "p"},  // password without account
      {"--data", "/d", "--account", "a"},   // account without password
      {"--data", "/d", "--account", "a", "--password", "p", "--password", "q"},
  };
  for (const auto& args : cases) {
    EXPECT_FALSE(parse(args)) << (args.empty() ? "(none)" : args.back());
  }
}

}  // namespace
}  // namespace mireval::cloud
