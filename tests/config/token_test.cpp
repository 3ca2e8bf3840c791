/*
 * Checks where the user token is cached and how it survives a save and a load. The first test
 * steers the folder choice through HOME and XDG_CACHE_HOME. The other two point HOME at a
 * temporary folder, so SetUserToken and GetUserToken work on a file inside it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/token.hpp"
#include "support/temp_dir.hpp"

namespace mireval::config {
namespace fs = std::filesystem;

TEST(TokenTest, CacheFolderFollowsHomeThenXdgThenWorkingDirectory) {
  test::WorkDir wd;
  {
    test::ScopedEnv home("HOME", "/home/someone");
    test::ScopedEnv xdg("XDG_CACHE_HOME", "/xdg");
    EXPECT_EQ(GetUserCacheDir(), "/home/someone/.cache/zuvo");
  }
  {
    test::ScopedEnv home("HOME", nullptr);
    test::ScopedEnv xdg("XDG_CACHE_HOME", "/xdg/cache");
    EXPECT_EQ(GetUserCacheDir(), "/xdg/cache");
  }
  {
    // An empty variable counts like an unset one, so both are passed over and the relative
    // fallback is expected.
    test::ScopedEnv home("HOME", "");
    test::ScopedEnv xdg("XDG_CACHE_HOME", "");
    EXPECT_EQ(GetUserCacheDir(), "AppData/Local/zuvo");
  }
}

TEST(TokenTest, StoresTheTokenPrivatelyAndReadsItBackUntrimmed) {
  test::TempDir home;
  test::ScopedEnv env("HOME", home.path().c_str());
  EXPECT_EQ(GetUserToken(), "");

  ASSERT_TRUE(SetUserToken("abc.def"));
  auto file = home / ".cache/zuvo/ZUVOENV.ENV";
  EXPECT_EQ(test::readFile(file), "abc.def");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(GetUserToken(), "abc.def");

  // A file left readable by others is made private again by the next save.
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(SetUserToken("t"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  test::writeFile(file, "line\n");
  EXPECT_EQ(GetUserToken(), "line\n");
}

TEST(TokenTest, UnwritableCacheFolderIsReported) {
  test::TempDir home;
  // A plain file stands where the cache folder has to be, so the save must report failure and the
  // read gives an empty token.
  test::writeFile(home / ".cache", "a file in the way");
  test::ScopedEnv env("HOME", home.path().c_str());
  EXPECT_FALSE(SetUserToken("t"));
  EXPECT_EQ(GetUserToken(), "");
}

}  // namespace mireval::config
