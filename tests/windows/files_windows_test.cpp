// Files and the environment on Windows: UTF-8 paths reach the wide-character API intact, contents are
// written byte for byte (no BOM, no CRLF translation), and the token, settings and error log land where
// the user's folders say, including a user folder with Chinese characters.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/environment.hpp"
#include "base/file_io.hpp"
#include "base/os.hpp"
#include "base/utf8_path.hpp"
#include "base/wide_text.hpp"
#include "config/app_config.hpp"
#include "config/token.hpp"
#include "support/temp_dir.hpp"

namespace mireval {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  return utf8_path::textOf(p);
}

// Read back through the wide API with the name spelt in UTF-16: the file really has that name.
std::string bytesAt(const fs::path& p) {
  auto text = file_io::readAll(utf8(p));
  return text ? *text : "<missing: " + text.error().message() + ">";
}

// Sets a variable through the wide environment and restores it.
class WideEnv {
 public:
  WideEnv(const char* name, const std::string& value) : name_{name}, old_{environment::get(name)} {
    os::setEnvironment(name, value);
  }
  ~WideEnv() { os::setEnvironment(name_.c_str(), old_); }

 private:
  std::string name_, old_;
};

TEST(FilesWindowsTest, ChineseNamedFilesAreWrittenReadAndAppendedByteForByte) {
  test::TempDir dir;
  fs::path folder = dir.path() / fs::path{L"用户 文件夹"};
  fs::create_directories(folder);
  fs::path file = folder / fs::path{L"设置 文件.txt"};
  const std::string text = "第一行\nline two\r\n\xEF\xBB\xBF kept as given\n";

  ASSERT_TRUE(file_io::writeAll(utf8(file), text));
  EXPECT_TRUE(fs::exists(file));
  // The UTF-8 text names the same file when it is made a path again.
  EXPECT_EQ(utf8_path::pathOf(utf8(file)), file);
  EXPECT_TRUE(fs::exists(utf8_path::pathOf(utf8(file))));
  EXPECT_EQ(bytesAt(file), text);

  ASSERT_TRUE(file_io::append(utf8(file), "追加\n"));
  EXPECT_EQ(bytesAt(file), text + "追加\n");

  ASSERT_TRUE(file_io::writeAll(utf8(file), "短"));
  EXPECT_EQ(bytesAt(file), "短");
}

TEST(FilesWindowsTest, FailuresNameThePathAndTheReason) {
  test::TempDir dir;
  auto missing = utf8(dir.path() / fs::path{L"不存在"} / "a.txt");
  auto read = file_io::readAll(missing);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().message().starts_with("open " + missing + ": ")) << read.error().message();
  auto written = file_io::writeAll(missing, "x");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message().starts_with("open " + missing + ": ")) << written.error().message();
}

TEST(FilesWindowsTest, EnvironmentValuesOutsideTheAnsiCodePageSurvive) {
  WideEnv value{"MIREVAL_WINDOWS_TEST_VALUE", "C:\\Users\\张三\\影片"};
  EXPECT_EQ(environment::get("MIREVAL_WINDOWS_TEST_VALUE"), "C:\\Users\\张三\\影片");
}

TEST(FilesWindowsTest, TokenLivesInTheCacheOfAChineseNamedUserFolder) {
  test::TempDir dir;
  fs::path profile = dir.path() / fs::path{L"张三"};
  fs::create_directories(profile);
  WideEnv home{"USERPROFILE", utf8(profile)};

  EXPECT_EQ(config::GetUserCacheDir(), utf8(profile / ".cache" / "zuvo"));
  ASSERT_TRUE(config::SetUserToken("token-值"));
  EXPECT_EQ(bytesAt(profile / ".cache" / "zuvo" / "ZUVOENV.ENV"), "token-值");
  EXPECT_EQ(config::GetUserToken(), "token-值");
}

TEST(FilesWindowsTest, SettingsAndErrorLogAreUtf8InTheWorkingFolder) {
  test::WorkDir dir;
  config::Settings settings;
  config::AppConfig appConfig{settings};
  config::Config c;
  c.Theme = "dark";
  c.ModelName = "本机大模型";
  c.Concurrency = 2;
  ASSERT_EQ(appConfig.SaveConfig(c), "");
  auto yaml = bytesAt(dir.path() / "zv" / "config.yaml");
  EXPECT_NE(yaml.find("本机大模型"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find('\r'), std::string::npos);
  EXPECT_EQ(appConfig.GetConfig(), c);

  appConfig.LogErrToFile("窗口失败: 一");
  appConfig.LogErrToFile("二");
  EXPECT_EQ(bytesAt(dir.path() / "error.log"), "窗口失败: 一二");
}

}  // namespace
}  // namespace mireval
