/*
 * Checks, without starting a server, the functions that decide what a page may get: whether gzip
 * is accepted, how long a file is cached, whether a Host or Origin is this server's own, and which
 * file a request target names. Most are tables of inputs with the expected verdict. The folder
 * loader and the scripted dialog work on temporary directories, and the dialog finds its file
 * through an environment variable that the test sets and clears.
 */
#include <gtest/gtest.h>

#include "shell/loopback_origin.hpp"
#include "shell/page_directory.hpp"
#include "shell/page_files.hpp"
#include "shell/scripted_dialog.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>

namespace mireval::shell {

TEST(PageFilesTest, GzipIsTakenWhenTheClientAdmitsIt) {
  // Names are matched whole and without regard to case, so "gzipped" does not count and "x-gzip"
  // does. A quality of zero refuses, and a refusal of gzip by name outweighs a wildcard beside it.
  const struct {
    const char* header;
    bool gzip;
  } cases[] = {
      {"gzip", true},      {"deflate, gzip;q=0.5", true},
      {"GZIP", true},      {"x-gzip", true},
      {"*", true},         {"", false},
      {"identity", false}, {"br, deflate", false},
      {"gzip;q=0", false}, {"gzip; q=0.0, *", false},
      {"*;q=0", false},    {"gzipped", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptsGzip(c.header), c.gzip) << c.header;
}

TEST(PageFilesTest, OnlyHashedAssetNamesAreKeptForAYear) {
  // The kept names lie under /assets/ and end in a dash and eight characters with a digit among
  // them. "Settings" and "abcdefgh" have the length but no digit, so they pass for ordinary words.
  // In DkQ_-w9e the hash itself contains a dash, so splitting at the last dash would find only
  // "w9e".
  const std::string_view year = "public, max-age=31536000, immutable";
  const struct {
    const char* path;
    bool kept;
  } cases[] = {
      {"/assets/ClipDialog-Bx3kd9Az.js", true},
      {"/assets/index-a1b2c3d4.css", true},
      {"/assets/clip-dialog-DkQ_-w9e.js", true},
      {"/assets/index.js", false},
      {"/index.html", false},
      {"/assets/App-Settings.js", false},
      {"/assets/vue-abcdefgh.js", false},
      {"/Clip-Bx3kd9Az.js", false},
      {"/assets/Nunito-Regular.woff2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cacheControlFor(c.path) == year, c.kept) << c.path;
}

TEST(LoopbackOriginTest, OnlyThisServerOnLoopbackIsOwn) {
  struct Case {
    const char* host;
    bool own;
  } cases[] = {
      {"127.0.0.1:4000", true},
      {"localhost:4000", true},
      {"LOCALHOST:4000", true},
      {"[::1]:4000", true},
      {"127.0.0.1:4001", false},
      {"127.0.0.1", false},
      {"evil.example:4000", false},
      {"127.0.0.1.evil:4000", false},
      {"", false},
      {"localhost.evil.example:4000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOwnHost(c.host, 4000), c.own) << c.host;
    EXPECT_EQ(isOwnOrigin(std::string{"http://"} + c.host, 4000), c.own) << c.host;
  }
  EXPECT_FALSE(isOwnOrigin("https://127.0.0.1:4000", 4000));
  // Browsers send the word null as the origin of pages that have none of their own, such as
  // sandboxed frames.
  EXPECT_FALSE(isOwnOrigin("null", 4000));
}

TEST(PageDirectoryTest, ServesTheFolderUnderRootedNamesAndRefusesAFolderWithoutIndex) {
  test::TempDir empty;
  // A folder without index.html fails to load, rather than giving a page whose root is missing.
  EXPECT_FALSE(loadPageDirectory(empty.path().string()));

  test::TempDir dist;
  std::filesystem::create_directories(dist / "assets");
  std::ofstream(dist / "index.html") << "<html>";
  std::ofstream(dist / "assets/app.js") << "run()";
  auto page = loadPageDirectory(dist.path().string());
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(findPageFile(*page, "/")->data, "<html>");
  // Names start at the served folder, not at its place on disk, and the query is cut off before
  // the lookup.
  const PageFile* script = findPageFile(*page, "/assets/app.js?v=1");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->contentType, "text/javascript");
  EXPECT_EQ(script->data, "run()");
}

TEST(PageFilesTest, RootIsTheIndexAndQueriesAreIgnored) {
  const PageFile files[] = {{"/index.html", "text/html; charset=utf-8", "<html>"},
                            {"/assets/index.js", "text/javascript; charset=utf-8", "x"}};
  EXPECT_EQ(findPageFile(files, "/")->path, "/index.html");
  EXPECT_EQ(findPageFile(files, "/?reload=1")->path, "/index.html");
  EXPECT_EQ(findPageFile(files, "/assets/index.js?v=2#top")->data, "x");
  // The dots are not resolved, so this finds nothing although /index.html exists.
  EXPECT_EQ(findPageFile(files, "/assets/../index.html"), nullptr);
  EXPECT_EQ(findPageFile(files, "/missing.css"), nullptr);
}

TEST(ScriptedDialogTest, AnswersEveryLineOfTheFileUntilItIsEmptied) {
  test::TempDir dir;
  auto file = (dir.path() / "dialog.txt").string();
  ::setenv(kTestDialogFileVariable, file.c_str(), 1);
  EXPECT_TRUE(scriptedDialogPaths().empty());  // no file yet: cancelled
  // Three lines give two paths: the carriage return is stripped, the blank line is skipped, and
  // the space inside a name is kept.
  std::ofstream{file} << "/a/one.mp4\r\n\n/b/two words.mp4\n";
  EXPECT_EQ(scriptedDialogPaths(), (std::vector<std::string>{"/a/one.mp4", "/b/two words.mp4"}));
  EXPECT_EQ(scriptedDialogPaths().size(), 2u);  // not consumed
  // Opening the stream truncates the file, so it now exists but is empty, which counts as
  // cancelled just like a missing one.
  std::ofstream{file} << "";
  EXPECT_TRUE(scriptedDialogPaths().empty());
  ::unsetenv(kTestDialogFileVariable);
}

}  // namespace mireval::shell
