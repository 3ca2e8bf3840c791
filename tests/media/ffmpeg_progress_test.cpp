/*
 * Checks the figures that a running encode reports: first the parser on fixed progress text, then
 * a real CompressVideo whose callback collects the seconds it hears.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media/ffmpeg_progress.hpp"
#include "media/single_file.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

// Microseconds become seconds, 2250000 giving 2.25, and -1 means no usable time. The key must
// start its line. A last entry with no value yet gives -1, without falling back to the earlier
// one.
TEST(FfmpegProgressTest, ReadsTheLastWholeOutputTimeOfTheProgressText) {
  const struct {
    const char* text;
    double seconds;
  } cases[] = {
      {"", -1},
      {"frame=0\nout_time_us=N/A\nprogress=continue\n", -1},
      {"out_time_us=1500000\nprogress=continue\nframe=9\nout_time_us=2250000\nprogress=continue\n", 2.25},
      {"out_time_us=1500000\nprogress=continue\nout_time_us=", -1},  // the next block is still being written
      {"xout_time_us=99000000\n", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(lastOutputSeconds(c.text), c.seconds) << c.text;
}

TEST(FfmpegProgressTest, CompressionReportsItsOutputTimeAndLeavesNoProgressFile) {
  test::WorkDir work;
  test::makeVideo(work / "film.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 6, .sampleRate = 0});
  const auto output = (work / "small.mp4").string();
  std::vector<double> heard;
  auto made = CompressVideo((work / "film.mp4").string(), output, std::nullopt, std::nullopt, true, nullptr,
                            [&heard](double seconds) { heard.push_back(seconds); });
  ASSERT_TRUE(made) << made.error().message();
  ASSERT_FALSE(heard.empty());
  // Strictly greater: a repeated time must not reach the callback twice.
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_GT(heard[i], heard[i - 1]);
  EXPECT_NEAR(heard.back(), 6, 0.5) << "the last figure is the whole film";
  EXPECT_FALSE(std::filesystem::exists(output + ".progress"));
}

}  // namespace
}  // namespace mireval::media
