/*
 * Checks the subtitle band detection as the page sees it: the exact JSON of the answer, the
 * progress reported through the band callback, and the error texts. A generated film without
 * subtitles gives the "not found" record; a missing file and a text file named .mp4 give the two
 * failures.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "materials/media_tools.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::materials {
namespace {

TEST(SubtitleBandBindingTest, AnswersThePagesRecordAndSaysWhatFailed) {
  test::WorkDir work;
  config::Settings settings;
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> progress;
  MediaTools tools{settings, {.band = [&](const std::string& video, int percent) {
                     // The lock allows the callback to be called from a thread other than the
                     // test's.
                     std::lock_guard lock{mutex};
                     progress.emplace_back(video, percent);
                   }}};

  test::makeVideo(work / "plain.mp4",
                  {.width = 320, .height = 180, .fps = 5, .seconds = 4, .sampleRate = 0, .pattern = "smptebars"});
  const auto plain = (work / "plain.mp4").string();
  auto band = tools.DetectSubtitleBand(plain);
  ASSERT_TRUE(band) << band.error().message();
  // The text comparison fixes key order and number format too: confidence is written 0.0, not 0.
  EXPECT_EQ(json::OrderedJson(*band).dump(), R"({"found":false,"top":0,"height":0,"confidence":0.0})");
  // The page follows the detection by the video's path: a rising percentage that ends at 100.
  ASSERT_GE(progress.size(), 2u);
  for (const auto& p : progress) EXPECT_EQ(p.first, plain);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].second, progress[i - 1].second);
  EXPECT_EQ(progress.back().second, 100);
  // Without this the 100 of the successful run would fail the last check.
  progress.clear();

  test::writeFile(work / "notes.mp4", "not a film\n");
  const struct {
    const char* file;
    const char* error;
  } failures[] = {
      {"gone.mp4", "视频文件不存在"},
      {"notes.mp4", "识别字幕区域失败: 读取视频信息失败: exit status 1"},
  };
  for (const auto& f : failures) {
    auto failed = tools.DetectSubtitleBand((work / f.file).string());
    ASSERT_FALSE(failed) << f.file;
    EXPECT_EQ(failed.error().message(), f.error);
  }
  for (const auto& p : progress) EXPECT_LT(p.second, 100) << "a failed detection never reports done";
}

}  // namespace
}  // namespace mireval::materials
