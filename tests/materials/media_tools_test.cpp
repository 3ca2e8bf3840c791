/*
 * Runs the media tools on small generated films: key frames, subtitle blurring, cutting and
 * merging sound, and merging videos. Each test gets its own work directory, and results are
 * checked on disk, by probing the produced files for duration, stream fields or container as well
 * as by the returned value. Two rules recur: a refused call deletes nothing, and a tool removes
 * only files it made itself or is meant to replace. Merge progress is gathered through a callback
 * given to the tools at construction.
 */
#include <gtest/gtest.h>

#include <regex>

#include "materials/media_tools.hpp"
#include "base/utf8_path.hpp"
#include "media/probe.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::materials {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

class MediaToolsTest : public ::testing::Test {
 protected:
  std::string video(const std::string& name,
                    test::VideoShape shape = {.width = 64, .height = 48, .fps = 10, .seconds = 2}) {
    test::makeVideo(work.path() / name, shape);
    return (work.path() / name).string();
  }
  // Listed paths use the platform's separator, so expectations are built from single names.
  fs::path frames(int64_t id) const { return work.path() / "temp" / "frame" / std::to_string(id); }

  // Members are built in this order: `tools` receives `settings` and a callback that writes to
  // `mergeSteps`, so it has to stay last.
  test::WorkDir work;
  config::Settings settings;
  // No lock is needed for that reason.
  std::vector<int> mergeSteps;  // merge steps run on the caller's thread
  MediaTools tools{settings, {.merge = [this](int status, const std::string&) { mergeSteps.push_back(status); }}};
};

TEST_F(MediaToolsTest, KeyFramesAreListedInLexicalOrderOfTheirPaths) {
  auto fresh = tools.GetKeyFrameList(42);
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_TRUE(fresh->empty());
  EXPECT_TRUE(fs::is_directory(frames(42)));

  // Upper case sorts first; no two names differ by case alone, which Windows would take for one file.
  for (const char* name : {"b.jpg", "a.jpg", "sub/c.jpg", "C.jpg", "d.JPG", "e.png", ".jpg", "f.jpg.txt"}) {
    writeFile(frames(42) / name, "x");
  }
  // A folder whose name ends in .jpg, which the listing must skip.
  fs::create_directories(frames(42) / "dir.jpg");
  auto listed = tools.GetKeyFrameList(42);
  ASSERT_TRUE(listed);
  std::vector<std::string> expected;
  // Left out are d.JPG, as the extension match respects case, e.png and f.jpg.txt. A file named
  // just ".jpg" counts. The order is by character code: '.' before 'C' before 'a', with "sub/"
  // last.
  for (const char* name : {".jpg", "C.jpg", "a.jpg", "b.jpg", "sub/c.jpg"}) {
    expected.push_back((frames(42) / fs::path{name}.make_preferred()).string());
  }
  EXPECT_EQ(*listed, expected);
}

TEST_F(MediaToolsTest, GeneratingReplacesTheOldPicturesWithThreeNewOnes) {
  auto source = video("film.mp4");
  // Number 9 lies outside the new 1 to 3, so merely overwriting pictures of the same name would
  // leave it behind. The .png shows that other files survive.
  writeFile(frames(7) / "frame_9.jpg", "old");
  writeFile(frames(7) / "keep.png", "other");
  auto made = tools.GenerateKeyFrame(7, source);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_TRUE(*made);
  auto listed = tools.GetKeyFrameList(7);
  ASSERT_TRUE(listed);
  std::vector<std::string> expected;
  for (int i = 1; i <= 3; ++i) expected.push_back((frames(7) / fmt::format("frame_{}.jpg", i)).string());
  EXPECT_EQ(*listed, expected);
  EXPECT_EQ(test::streamField(frames(7) / "frame_1.jpg", "v:0", "width"), "64");
  EXPECT_TRUE(fs::exists(frames(7) / "keep.png"));

  // A picture deleted by hand comes back with the next run.
  fs::remove(frames(7) / "frame_3.jpg");
  ASSERT_TRUE(tools.GenerateKeyFrame(7, source));
  EXPECT_EQ(*tools.GetKeyFrameList(7), expected);

  auto missing = tools.GenerateKeyFrame(7, (work.path() / "gone.mp4").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "视频文件不存在");
  EXPECT_EQ(*tools.GetKeyFrameList(7), expected);  // nothing deleted for a missing video
}

TEST_F(MediaToolsTest, BlurWritesBesideTheSourceUnderADigestName) {
  struct Case {
    const char* source;
    const char* pattern;  // the output's file name
    const char* container;
  };
  // A source without an extension gives an output without one, in the source's container.
  const Case cases[] = {{"clip.mp4", "[0-9a-f]{32}\\.mp4", "mov"}, {"clip", "[0-9a-f]{32}", "mov"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Made afresh for every case, because the rename below moves it away.
    auto made = video("made.mp4", {.width = 64, .height = 96, .fps = 10, .seconds = 1});
    const std::string source = (work.path() / c.source).string();
    fs::rename(made, source);
    auto blurred = tools.BlurSubtitle(source, 40, 40);
    ASSERT_TRUE(blurred) << blurred.error().message();
    // Checks the key order of the text: the page's record must begin with "path".
    EXPECT_EQ(blurred->dump().find(R"({"path":)"), 0u);
    EXPECT_EQ((*blurred)["status"], 2);
    fs::path output = (*blurred)["path"].get<std::string>();
    EXPECT_EQ(output.parent_path(), work.path());
    // regex_match has to cover the whole name: 32 lower-case hex digits, plus the extension if the
    // source had one.
    EXPECT_TRUE(std::regex_match(output.filename().string(), std::regex{c.pattern})) << output;
    EXPECT_EQ(media::GetContainerFormat(output.string()), std::string{c.container});
    EXPECT_NEAR(test::durationOf(output), 1, 0.2);
    // A copy with nothing blurred would show almost no difference.
    EXPECT_GT(test::frameDifference(source, output, 0.5), 0.1);
  }

  EXPECT_EQ(tools.BlurSubtitle((work.path() / "gone.mp4").string(), 0, 40).error().message(), "视频文件不存在");
}

// Paths reach the tools as UTF-8 text; on Windows they must not pass through the ANSI code page.
TEST_F(MediaToolsTest, AFilmInAFolderWithChineseCharactersIsPreviewedCutAndBlurred) {
  const fs::path folder = work.path() / utf8_path::pathOf("素材 一");
  const fs::path film = folder / utf8_path::pathOf("第一集.mp4");
  fs::create_directories(folder);
  // The film is made under a plain ASCII name and then moved, so only the tools under test have to
  // cope with the Chinese path.
  fs::rename(video("film.mp4", {.width = 64, .height = 96, .fps = 10, .seconds = 2}), film);
  const std::string source = utf8_path::textOf(film);

  auto previewed = tools.GenerateKeyFrame(3, source);
  ASSERT_TRUE(previewed) << previewed.error().message();
  EXPECT_EQ(tools.GetKeyFrameList(3)->size(), 3u);

  auto cut = tools.ExtractAudio(source, 0.5, 1.0);
  ASSERT_TRUE(cut) << cut.error().message();
  // The returned text is UTF-8 and goes back through pathOf before it touches the file system.
  EXPECT_NEAR(test::durationOf(utf8_path::pathOf(*cut)), 1.0, 0.05);

  auto blurred = tools.BlurSubtitle(source, 40, 40);
  ASSERT_TRUE(blurred) << blurred.error().message();
  const fs::path output = utf8_path::pathOf((*blurred)["path"].get<std::string>());
  EXPECT_EQ(output.parent_path(), folder);
  EXPECT_GT(fs::file_size(output), 0u);
}

TEST_F(MediaToolsTest, QuickCutsOfOneVideoAreMergedAndConsumed) {
  auto source = video("film.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 3});
  // The arguments after the source are the start and the length in seconds; the second cut covers
  // 1.5 s to 2.5 s of the 3 s film.
  auto first = tools.ExtractAudio(source, 0, 1.0);
  auto second = tools.ExtractAudio(source, 1.5, 1.0);
  ASSERT_TRUE(first && second) << (first ? second.error().message() : first.error().message());
  EXPECT_NE(*first, *second);  // cuts made within one second keep their own files
  EXPECT_EQ(fs::path{*first}.parent_path(), work.path() / "temp/audio");
  EXPECT_EQ(test::streamField(*first, "a:0", "sample_rate"), "22050");
  EXPECT_NEAR(test::durationOf(*first), 1.0, 0.05);

  auto userFile = (work.path() / "mine.wav").string();
  // The same sound as the second cut but outside temp/audio, so only its location marks it as the
  // user's own.
  fs::copy_file(*second, userFile);
  auto merged = tools.MergeAudio({*first, *second, userFile});
  ASSERT_TRUE(merged) << merged.error().message();
  // Three pieces of 1 s each.
  EXPECT_NEAR(test::durationOf(*merged), 3.0, 0.1);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_FALSE(fs::exists(*second));
  EXPECT_TRUE(fs::exists(userFile));  // only the cutter's own pieces are consumed
}

TEST_F(MediaToolsTest, AudioToolsRefuseMissingInputsAndDeleteNothing) {
  auto source = video("film.mp4");
  auto piece = tools.ExtractAudio(source, 0, 1);
  ASSERT_TRUE(piece);
  auto missing = (work.path() / "temp/audio/gone.wav").string();
  // The existing piece comes first, so a merge that deleted or consumed inputs one by one would
  // already have lost it.
  auto refused = tools.MergeAudio({*piece, missing});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), missing + "音频文件不存在");
  EXPECT_TRUE(fs::exists(*piece));

  EXPECT_EQ(tools.ExtractAudio((work.path() / "gone.mp4").string(), 0, 1).error().message(), "视频文件不存在");
  // This file exists, so the call gets past the first check and fails in the extraction itself.
  auto silent = video("silent.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 1, .sampleRate = 0});
  auto noSound = tools.ExtractAudio(silent, 0, 1);
  ASSERT_FALSE(noSound);
  EXPECT_TRUE(noSound.error().message().starts_with("提取音频失败: ")) << noSound.error().message();
}

TEST_F(MediaToolsTest, VideosAreMergedIntoTempWithProgress) {
  // No a.mp4 has been made yet, and still the count is what is refused: it is checked before the
  // files are.
  EXPECT_EQ(tools.MergeVideos({"a.mp4"}).error().message(), "至少需要2个视频文件才能合并");
  auto a = video("a.mp4");
  auto b = video("b.mp4");
  auto merged = tools.MergeVideos({a, b});
  ASSERT_TRUE(merged) << merged.error().message();
  EXPECT_TRUE(std::regex_match(fs::path{*merged}.filename().string(), std::regex{"merged_[0-9]+\\.mp4"}));
  EXPECT_EQ(fs::path{*merged}.parent_path(), work.path() / "temp");
  // 2 s + 2 s, with some tolerance for frame and container rounding.
  EXPECT_NEAR(test::durationOf(*merged), 4, 0.3);
  ASSERT_FALSE(mergeSteps.empty());
  // A merge reports 0 first and 3 when it is done.
  EXPECT_EQ(mergeSteps.front(), 0);
  EXPECT_EQ(mergeSteps.back(), 3);
}

}  // namespace
}  // namespace mireval::materials
