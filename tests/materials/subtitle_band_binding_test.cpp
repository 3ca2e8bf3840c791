#include <gtest/gtest.h>

#include "base/executor.hpp"
#include "events/event_bus.hpp"
#include "materials/media_tools.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::materials {
namespace {

TEST(SubtitleBandBindingTest, AnswersThePagesRecordAndSaysWhatFailed) {
  test::WorkDir work;
  config::Settings settings;
  Executor executor;
  events::EventBus bus{executor};
  events::Events events{bus};
  MediaTools tools{settings, events};

  test::makeVideo(work / "plain.mp4", {.width = 320, .height = 180, .fps = 5, .seconds = 4, .sampleRate = 0, .pattern = "smptebars"});
  auto band = tools.DetectSubtitleBand((work / "plain.mp4").string());
  ASSERT_TRUE(band) << band.error().message();
  EXPECT_EQ(json::OrderedJson(*band).dump(), R"({"found":false,"top":0,"height":0,"confidence":0.0})");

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
}

}  // namespace
}  // namespace mireval::materials
