// What still works from the days the cloud was called mireval-devcloud: its data folder and its variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cloud_fixture.hpp"
#include "options/settings.hpp"

namespace mireval::cloud::test {
namespace {

namespace fs = std::filesystem;

class FormerNameTest : public CloudFixture {
 protected:
  fs::path data() const { return dir_.path() / "data"; }
};

TEST_F(FormerNameTest, AFolderWithTheFormerDatabaseIsOpenedInPlaceWithItsAccounts) {
  const std::string token = login(kAlice);
  ASSERT_FALSE(token.empty());
  const auto material = api("/aigc/material/add", {{"path", "/films/a.mp4"}, {"remarks", "a"}, {"type", 1}}, token);
  ASSERT_EQ(material.value("status", 0), 2) << material.dump();

  // The cloud is shut down before its database file is renamed, so nothing holds the file while it
  // moves. start() then brings up a new cloud on the same folder.
  cloud_.reset();
  fs::rename(data() / "cloud.db", data() / "devcloud.db");
  start();

  // No cloud.db may appear beside the former file. Alice's login and her single material then show
  // that the old data is in use, not an empty database.
  EXPECT_FALSE(fs::exists(data() / "cloud.db"));
  const auto list = api("/aigc/material/list", {{"page", 1}, {"size", 10}}, login(kAlice));
  ASSERT_EQ(list.value("status", 0), 2) << list.dump();
  EXPECT_EQ(list.value("total", 0), 1) << list.dump();
}

TEST(FormerNameSettingsTest, TheFormerParseDelayVariableIsReadAndTheNewOneWins) {
  struct Case {
    const char* former;
    const char* current;
    int expected;
  };
  // The former name alone gives 40, both together give 70, and the new name alone gives 70.
  for (const Case& c : {Case{"40", nullptr, 40}, Case{"40", "70", 70}, Case{nullptr, "70", 70}}) {
    for (auto [name, value] : {std::pair{"MIREVAL_DEVCLOUD_PARSE_DELAY_MS", c.former},
                               std::pair{"MIREVAL_CLOUD_PARSE_DELAY_MS", c.current}}) {
      if (value) {
        setenv(name, value, 1);
      } else {
        // Clears what an earlier row left behind: without it the third row would still see the
        // former variable at 40.
        unsetenv(name);
      }
    }
    const char* args[] = {"mireval-cloud", "--data", "/tmp/d"};
    auto settings = parseArguments(3, args);
    ASSERT_TRUE(settings) << settings.error().message();
    EXPECT_EQ(settings->parseDelayMs, c.expected);
  }
  // The environment belongs to the whole process, so later tests would inherit these values.
  unsetenv("MIREVAL_DEVCLOUD_PARSE_DELAY_MS");
  unsetenv("MIREVAL_CLOUD_PARSE_DELAY_MS");
}

}  // namespace
}  // namespace mireval::cloud::test
