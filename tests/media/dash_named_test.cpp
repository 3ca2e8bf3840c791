// Films whose names read like options or protocols ("-h", "--help", "-i", "pipe:1"), handed to the real
// ffprobe and ffmpeg by relative path from the working directory: each must be the file it names.
#include <gtest/gtest.h>

#include "media/probe.hpp"
#include "media/single_file.hpp"
#include "media/tools.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

namespace fs = std::filesystem;

TEST(ToolPathTest, OnlyNamesThatCouldBeMisreadChange) {
  const std::pair<std::string, std::string> cases[] = {
      {"-h", "./-h"},
      {"--help", "./--help"},
      {"-", "./-"},
      {"-i/clip.mp4", "./-i/clip.mp4"},
      {"pipe:1", "./pipe:1"},
      {"concat:a.mp4|b.mp4", "./concat:a.mp4|b.mp4"},
      {"clip.mp4", "clip.mp4"},
      {"dir/a:b.mp4", "dir/a:b.mp4"},
      {"/abs/-h", "/abs/-h"},
      {"https://cdn.example/music.mp3", "https://cdn.example/music.mp3"},
      {"", ""},
  };
  for (const auto& [path, handed] : cases) EXPECT_EQ(toolPath(path), handed) << path;
}

TEST(DashNamedFilmTest, ProbesAndCutsTheFileItNames) {
  test::WorkDir work;
  test::makeVideo(work.path() / "source.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 1});
  for (const std::string name : {"-h", "--help", "-i", "pipe:1"}) {
    fs::copy_file(work.path() / "source.mp4", work.path() / name);
    auto info = GetVideoInfo(name);
    ASSERT_TRUE(info) << name << ": " << info.error().message();
    EXPECT_EQ(info->W, 64) << name;
    auto duration = GetVideoDuration(name);
    ASSERT_TRUE(duration) << name;
    EXPECT_NEAR(*duration, 1.0, 0.2) << name;

    const std::string sound = "-" + std::to_string(name.size()) + ".wav";
    auto cut = ExtractAudio(name, sound, 0, 0.5);
    ASSERT_TRUE(cut) << name << ": " << cut.error().message();
    EXPECT_NEAR(test::durationOf(work.path() / sound), 0.5, 0.15) << name;
  }
}

}  // namespace
}  // namespace mireval::media
