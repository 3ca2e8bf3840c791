/*
 * Checks how AppConfig reads and writes its files in a temporary work folder: YAML settings, clip
 * presets, an error log and folders to be cleared. Written files are compared as whole texts, so
 * their exact form is fixed and not just their values. SaveConfig also replaces the shared
 * Settings, while SaveTheme changes only the file. The save calls return an empty string on
 * success and a message on failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_config.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace mireval::config {
namespace fs = std::filesystem;

class AppConfigTest : public ::testing::Test {
 protected:
  // Declared first, so the work folder is in place before app is built and outlives it.
  test::WorkDir wd;
  Settings settings;
  AppConfig app{settings};
};

constexpr const char* kZeroYaml =
    "width: 0\nheight: 0\ntheme: \"\"\nmodelname: \"\"\ngpuup: false\ncv: \"\"\nopenproxy: false\nconcurrency: 0\n";

TEST_F(AppConfigTest, MissingFileGivesZeroRecordAndCreatesTheFolder) {
  EXPECT_EQ(app.GetConfig(), Config{});
  EXPECT_TRUE(fs::is_directory(wd / "zv"));
}

// Missing keys stay zero and unknown ones are ignored. A value of the wrong type costs only its
// own field, so theme survives a bad width, but it is logged; text that is not YAML gives a zero
// record.
TEST_F(AppConfigTest, ReadsWhatItCanOfPartialOrBrokenFiles) {
  struct Case {
    const char* yaml;
    Config expected;
    bool logsFailure;
  } cases[] = {
      {"theme: dark\n", Config{.Theme = "dark"}, false},
      {"theme: dark\nunknown: 3\nconcurrency: 5\n", Config{.Theme = "dark", .Concurrency = 5}, false},
      {"width: wide\ntheme: dark\n", Config{.Theme = "dark"}, true},
      {"width: [1\n", Config{}, true},
  };
  for (const auto& c : cases) {
    test::writeFile(wd / "zv/config.yaml", c.yaml);
    // A new capture for each case, so an earlier failure cannot satisfy a later check.
    test::LogCapture logs;
    EXPECT_EQ(app.GetConfig(), c.expected) << c.yaml;
    EXPECT_EQ(logs.contains("Failed to unmarshal YAML:"), c.logsFailure) << c.yaml;
  }
}

TEST_F(AppConfigTest, SaveConfigWritesTheLineFormAndReplacesCurrentSettings) {
  Config c{.Width = 1600,
           .Height = 900,
           .Theme = "light",
           .ModelName = "m",
           .GpuUp = true,
           .Cv = "yes",
           .OpenProxy = true,
           .Concurrency = 3};
  EXPECT_EQ(app.SaveConfig(c), "");
  // "yes" must be quoted, since YAML 1.1 readers take the bare word as a boolean.
  EXPECT_EQ(test::readFile(wd / "zv/config.yaml"),
            "width: 1600\nheight: 900\ntheme: light\nmodelname: m\ngpuup: true\ncv: \"yes\"\nopenproxy: true\n"
            "concurrency: 3\n");
  // Exactly mode 0644.
  EXPECT_EQ(fs::status(wd / "zv/config.yaml").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(*settings.get(), c);
  EXPECT_EQ(app.GetConfig(), c);
}

TEST_F(AppConfigTest, SaveThemeRereadsTheFileAndLeavesCurrentSettingsAlone) {
  EXPECT_EQ(app.SaveTheme("light"), "");
  std::string expected = kZeroYaml;
  // The nine characters are theme: and its empty quotes; the other lines must stay as in the zero
  // record.
  expected.replace(expected.find("theme: \"\""), 9, "theme: light");
  EXPECT_EQ(test::readFile(wd / "zv/config.yaml"), expected);
  EXPECT_EQ(settings.get()->Theme, "");

  test::writeFile(wd / "zv/config.yaml", "width: 1200\ntheme: dark\n");
  EXPECT_EQ(app.SaveTheme("light"), "");
  // Width 1200 exists only in the file, which shows that SaveTheme starts from the file and not
  // from settings.
  EXPECT_EQ(app.GetConfig(), (Config{.Width = 1200, .Theme = "light"}));
}

TEST_F(AppConfigTest, SaveFailureIsReturnedAsText) {
  fs::create_directories(wd / "zv/config.yaml");  // a folder where the file should be
  auto failure = app.SaveConfig(Config{.Width = 5});
  EXPECT_NE(failure, "");
  // A failed save must leave the current settings untouched.
  EXPECT_EQ(settings.get()->Width, 0);
}

TEST_F(AppConfigTest, ClipPresetsAreCheckedThenStoredVerbatim) {
  EXPECT_EQ(app.GetClipConfigs(), R"({"configs":[]})");
  // The double space and the extra key would not both survive parsing and rewriting, so they show
  // the text is kept as given.
  const std::string stored = R"({"configs":[{"name":"预设一","plan":2}],  "extra":true})";
  ASSERT_EQ(app.SaveClipConfigs(stored), "");
  EXPECT_EQ(app.GetClipConfigs(), stored);

  // In order: not an object, an entry that is not an object, configs that is not an array, cut-off
  // JSON, and empty text. Each must leave the stored presets alone.
  for (const char* bad : {"[]", R"({"configs":[1]})", R"({"configs":{}})", "{", ""}) {
    auto failure = app.SaveClipConfigs(bad);
    EXPECT_TRUE(failure.starts_with("配置格式错误: ")) << bad << " → " << failure;
    EXPECT_EQ(app.GetClipConfigs(), stored) << bad;
  }
  EXPECT_EQ(app.SaveClipConfigs(R"({"configs":[]})"), "");
  EXPECT_EQ(app.GetClipConfigs(), R"({"configs":[]})");
}

TEST_F(AppConfigTest, ErrorLogGetsTextsAppendedAsGiven) {
  app.LogErrToFile("first failure");
  app.LogErrToFile("第二");
  // No separator or line break is added between entries.
  EXPECT_EQ(test::readFile(wd / "error.log"), "first failure第二");
}

TEST_F(AppConfigTest, ClearTempEmptiesOneFolderAndRefusesAnythingElse) {
  test::writeFile(wd / "temp/speech/a.mp3", "x");
  test::writeFile(wd / "keep.txt", "x");
  ASSERT_TRUE(app.ClearTemp("temp"));
  EXPECT_TRUE(fs::is_directory(wd / "temp"));
  EXPECT_TRUE(fs::is_empty(wd / "temp"));

  // A folder this test has not made is no error: it exists afterwards.
  ASSERT_TRUE(app.ClearTemp("output"));
  EXPECT_TRUE(fs::is_directory(wd / "output"));

  // Only a single plain folder name is accepted. Clearing "." or "temp/.." would have deleted
  // keep.txt.
  for (const char* bad : {"..", ".", "", "temp/..", "../x", "/tmp", "a\\b"}) {
    auto r = app.ClearTemp(bad);
    EXPECT_FALSE(r) << bad;
  }
  EXPECT_TRUE(fs::exists(wd / "keep.txt"));
}

TEST_F(AppConfigTest, NamesAndVersion) {
  EXPECT_EQ(app.GetVersion(), "2.2.2");
  EXPECT_EQ(app.GetAppName(), "Mireval");
}

}  // namespace mireval::config
