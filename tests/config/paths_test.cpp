/*
 * Checks the path helpers: hashed file names, output folders chosen by kind, existence tests and
 * whole-file writes. Tests that touch the disk work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/paths.hpp"
#include "support/temp_dir.hpp"

namespace mireval::config {
namespace fs = std::filesystem;

TEST(PathsTest, Md5AndFileNames) {
  // Empty input gives an empty string, not the MD5 of zero bytes, so the file name below is just
  // the extension.
  EXPECT_EQ(MD5(""), "");
  EXPECT_EQ(MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(GetFileName("", ".wav"), ".wav");
  EXPECT_EQ(GetFileName("abc", ".mp3"), "900150983cd24fb0d6963f7d28e17f72.mp3");
}

// Kind 1 lies under temp, kind 2 under output, and the others tried (0 and 9) directly under the
// root. An empty name yields the folder itself.
TEST(PathsTest, OutputDirByKindCreatesTheFolderButNotTheFile) {
  test::WorkDir wd;
  auto root = fs::current_path();
  struct Case {
    int kind;
    const char* sub;
    const char* name;
    fs::path expected;
    fs::path folder;
  } cases[] = {
      {1, "frame/7", "", root / "temp/frame/7", root / "temp/frame/7"},
      {2, "", "a.mp4", root / "output/a.mp4", root / "output"},
      {1, "segment/temp", "x.mp4", root / "temp/segment/temp/x.mp4", root / "temp/segment/temp"},
      {0, "zv", "config.yaml", root / "zv/config.yaml", root / "zv"},
      {9, "", "", root, root},
  };
  for (const auto& c : cases) {
    auto r = GetOutputDir(c.kind, c.sub, c.name);
    ASSERT_TRUE(r) << c.sub;
    EXPECT_EQ(fs::path(*r), c.expected);
    EXPECT_TRUE(fs::is_directory(c.folder));
  }
  EXPECT_FALSE(fs::exists(root / "output/a.mp4"));
}

TEST(PathsTest, OutputDirReportsAFolderThatCannotBeMade) {
  test::WorkDir wd;
  // A plain file named temp blocks creation of temp/speech.
  test::writeFile(wd / "temp", "a file in the way");
  EXPECT_FALSE(GetOutputDir(1, "speech", ""));
}

TEST(PathsTest, FileExistenceAndWholeFileWrites) {
  test::WorkDir wd;
  EXPECT_FALSE(CheckFileExists("nothing"));
  EXPECT_TRUE(CheckFileExists("."));

  // No content is an error and creates no file, whereas an empty view writes a file of zero bytes.
  auto none = WriteFile("a.bin", std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "文件内容为空");
  EXPECT_FALSE(CheckFileExists("a.bin"));

  ASSERT_TRUE(WriteFile("a.bin", std::string_view{}));
  EXPECT_TRUE(CheckFileExists("a.bin"));
  EXPECT_EQ(fs::file_size("a.bin"), 0u);

  // The explicit length is needed because the first byte is NUL.
  ASSERT_TRUE(WriteFile("a.bin", std::string_view{"\0\1", 2}));
  EXPECT_EQ(test::readFile("a.bin"), std::string("\0\1", 2));
  // Unlike GetOutputDir, WriteFile does not create missing folders.
  EXPECT_FALSE(WriteFile("missing/dir/a.bin", std::string_view{"x"}));
}

}  // namespace mireval::config
