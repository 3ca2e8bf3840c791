/*
 * Submits narration tasks to a running cloud and application, follows the stages echoed to the
 * page until the task ends, then compares the stage order and what is left on disk. Files and
 * processes are inspected only after waitForEnd returns, since the engine is still working on them
 * until then.
 */
#include <gtest/gtest.h>

#include "narration_fixture.hpp"

namespace mireval::test {

TEST_F(NarrationEndToEnd, SpokenTaskWalksEveryStageToAVideoAsLongAsItsWindows) {
  auto id = submit(true);
  auto s = waitForEnd(id);
  EXPECT_EQ(statusesOf(s),
            (std::vector<std::string>{"CLIP 合成语音中", "VOICEOK 合成语音完成", "CLIP 开始剪辑", "EDITING 剪辑分镜中",
                                      "COMPOUND 合成视频中", "SUCCESS 剪辑视频成功"}));
  const auto& path = s.back().path;
  EXPECT_EQ(fs::path(path), work->path() / "output/样片.mp4");
  auto seconds = media::GetVideoDuration(path);
  ASSERT_TRUE(seconds);
  EXPECT_NEAR(*seconds, expectedSeconds(id), 0.25);
  EXPECT_EQ(media::HasAudioStream(path), true);
  EXPECT_TRUE(fs::is_empty(work->path() / "temp/segment/temp"));
  EXPECT_FALSE(fs::exists(work->path() / ("temp/subtitle/" + std::to_string(id) + ".ass")));
  for (const auto& f : fs::directory_iterator(work->path() / "temp/segment")) {
    EXPECT_TRUE(f.is_directory()) << "segment cut left behind: " << f.path();
  }
}

TEST_F(NarrationEndToEnd, UnspokenTaskSkipsTheSynthesis) {
  auto id = submit(false);
  auto s = waitForEnd(id);
  // The spoken task's list without VOICEOK; the first CLIP message about synthesis is reported all
  // the same.
  EXPECT_EQ(statusesOf(s), (std::vector<std::string>{"CLIP 合成语音中", "CLIP 开始剪辑", "EDITING 剪辑分镜中",
                                                     "COMPOUND 合成视频中", "SUCCESS 剪辑视频成功"}));
}

TEST_F(NarrationEndToEnd, StopDuringClippingEndsWithFailAndNoToolLeftRunning) {
  auto id = submit(true);
  bool asked = false;
  auto s = waitForEnd(id, [&](const Stage& stage) {
    // EDITING may be seen more than once with a different message or path; the flag keeps the stop
    // request to one.
    if (stage.status == "EDITING" && !asked) {
      asked = true;
      auto answer = cloud->call("/aigc/narrate/stoptask", {{"id", id}}, config::GetUserToken());
      EXPECT_TRUE(answer && (*answer)["status"] == 2);
    }
  });
  // A task that broke before clipping would end in FAIL too, so the stop must be known to have
  // been sent.
  ASSERT_TRUE(asked);
  EXPECT_EQ(s.back().status, "FAIL");
  EXPECT_EQ(s.back().message, "任务已经被停止");
  EXPECT_TRUE(ffmpegChildren().empty());
  EXPECT_FALSE(fs::exists(work->path() / "output/样片.mp4"));
}

}  // namespace mireval::test
