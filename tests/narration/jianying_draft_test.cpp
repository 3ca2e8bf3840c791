/*
 * Checks the draft built for the JianYing editor: its timeline entries, its XML form and the files
 * an export writes. The fixture supplies three finished segments and a fake duration probe, so the
 * film and speech paths need not exist. Most tests build a draft and read its fields; the XML test
 * encodes one filled in by hand.
 */
#include <gtest/gtest.h>

#include "narration/jianying_draft.hpp"
#include "support/temp_dir.hpp"

namespace mireval::narration {

class JianYingDraftTest : public ::testing::Test {
 protected:
  mireval::test::WorkDir wd;
  // Both application folders point into the work directory, so wd has to be declared before them.
  mireval::test::ScopedEnv local{"LOCALAPPDATA", (wd.path() / "local").c_str()};
  mireval::test::ScopedEnv roaming{"APPDATA", (wd.path() / "roaming").c_str()};
  cloud_client::ClipNarrate bundle;
  std::vector<cloud_client::NarrateSegment> segments;
  // The fraction is dropped: the video material's length is in whole seconds, 5400, whereas
  // timeline entries are in milliseconds.
  DurationProbe probe = [](const std::string&) -> Result<double> { return 5400.7; };

  void SetUp() override {
    bundle.Task.ID = 9;
    bundle.Task.Volume = 80;
    bundle.Task.BgmVolume = 30;
    bundle.Task.Video = cloud_client::Material{.Path = "/films/源 片.mp4"};
    mireval::test::writeFile(wd / "bgm.mp3", "x");
    bundle.Task.Bgm = (wd / "bgm.mp3").string();
    // The third segment lies earlier in the source than the second, so the expected timeline shows
    // that list order counts, not source time. The lengths 6 + 4 + 5 make 15 s.
    segments = {segment(10, 16, 6, 0, "第一句"), segment(30, 34, 4, 1, ""), segment(21, 26, 5, 0, "第二句 <&\">")};
  }

  static cloud_client::NarrateSegment segment(double s, double e, double speech, int ost, std::string text) {
    cloud_client::NarrateSegment seg;
    seg.ClipStart = s;
    seg.ClipEnd = e;
    seg.AudioDuration = speech;
    seg.OST = ost;
    seg.Narration = std::move(text);
    if (ost == 0) seg.SpeechDir = "/speech/" + std::to_string(static_cast<int>(s)) + ".mp3";
    return seg;
  }
};

TEST_F(JianYingDraftTest, TimelineEntriesFollowTheAcceptedSegments) {
  auto d = createJianYingDraft(bundle, segments, "", probe);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CanvasRatio, "16:9");
  EXPECT_EQ(d->CanvasWidth, 1920);
  ASSERT_EQ(d->Videos.size(), 1u);
  EXPECT_EQ(d->Videos[0].Duration, 5400);
  EXPECT_EQ(d->Videos[0].Name, "源 片.mp4");

  ASSERT_EQ(d->VideoTrack.size(), 3u);
  EXPECT_EQ(d->VideoTrack[0].Start, 0);
  EXPECT_EQ(d->VideoTrack[0].Duration, 6000);
  EXPECT_EQ(d->VideoTrack[0].InPoint, 10000);
  // Start counts along the new timeline, 6000 + 4000, while the in and out points refer to the
  // source film.
  EXPECT_EQ(d->VideoTrack[2].Start, 10000);
  EXPECT_EQ(d->VideoTrack[2].OutPoint, 26000);

  ASSERT_EQ(d->Audios.size(), 3u);
  EXPECT_EQ(d->Audios[0].ID, "audio_0");
  EXPECT_EQ(d->Audios[1].ID, "audio_2") << "the source-sound segment's number is skipped";
  EXPECT_EQ(d->Audios[1].Duration, 5000);
  EXPECT_EQ(d->Audios[2].ID, "bgm_main");
  // The music covers the whole timeline of 15 s and has its own volume on the track.
  EXPECT_EQ(d->Audios[2].Duration, 15000);
  ASSERT_EQ(d->AudioTrack.size(), 3u);
  EXPECT_EQ(d->AudioTrack[0].Volume, 80);
  EXPECT_EQ(d->AudioTrack[2].Volume, 30);
  // The source-sound segment has no text and gets no subtitle, yet its 4 s still push the next one
  // back to 10000.
  ASSERT_EQ(d->Subtitles.size(), 2u);
  EXPECT_EQ(d->Subtitles[1].ID, "subtitle_2");
  EXPECT_EQ(d->Subtitles[1].Start, 10000);
}

TEST_F(JianYingDraftTest, CanvasFollowsTheTaskSizeUnreduced) {
  // 1344 by 768 would reduce to 7:4; the ratio is expected to keep the task's own numbers.
  bundle.Task.Width = 1344;
  bundle.Task.Height = 768;
  auto d = createJianYingDraft(bundle, segments, "", probe);
  EXPECT_EQ(d->CanvasRatio, "1344:768");
  EXPECT_EQ(d->Videos[0].Width, 1344);
}

TEST_F(JianYingDraftTest, SubtitleScriptReplacesTheNarrationEntriesAndIsCopiedWithABom) {
  mireval::test::writeFile(wd / "temp/subtitle/9.ass", "[Script Info]\n");
  auto d = createJianYingDraft(bundle, segments, "temp/subtitle/9.ass", probe);
  ASSERT_EQ(d->Subtitles.size(), 1u);
  EXPECT_EQ(d->Subtitles[0].ID, "subtitle_file");
  EXPECT_EQ(d->Subtitles[0].Text, "9.ass");
  // A script file counts as a single entry that spans the whole timeline instead of one entry per
  // narration.
  EXPECT_EQ(d->Subtitles[0].Duration, 15000);
  EXPECT_EQ(mireval::test::readFile(wd / "local/JianyingPro/subtitle/9.ass"), "\xEF\xBB\xBF[Script Info]\n");
}

TEST_F(JianYingDraftTest, XmlKeepsAttributeOrderIndentationAndEndTags) {
  JianYingDraft d;
  d.Name = "解说视频_9";
  // A fixed time lets the whole output be compared as one string. The empty audio track still gets
  // its start and end tags, whereas the empty subtitles leave nothing behind.
  d.CreateTime = 1700000000;
  d.Audios.push_back({"audio_0", "解说音频_0", "/a&b.mp3", 6000});
  d.VideoTrack.push_back({"video_main", 0, 6000, 10000, 16000});
  EXPECT_EQ(
      encodeDraft(d),
      "<Project name=\"解说视频_9\" version=\"1.0\" create_time=\"1700000000\" canvas_ratio=\"16:9\" "
      "canvas_width=\"1920\" canvas_height=\"1080\">\n"
      "  <Materials>\n"
      "    <Audio id=\"audio_0\" name=\"解说音频_0\" path=\"/a&amp;b.mp3\" duration=\"6000\" type=\"audio\"></Audio>\n"
      "  </Materials>\n"
      "  <Tracks>\n"
      "    <VideoTrack>\n"
      "      <Segment material_id=\"video_main\" start=\"0\" duration=\"6000\" in_point=\"10000\" "
      "out_point=\"16000\"></Segment>\n"
      "    </VideoTrack>\n"
      "    <AudioTrack></AudioTrack>\n"
      "  </Tracks>\n"
      "</Project>\n");
}

TEST_F(JianYingDraftTest, ExportSavesTheDraftAndCopiesItIntoTheEditorsFolder) {
  auto path = ExportJianYingDraft(bundle, segments, std::nullopt, "", probe);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(std::filesystem::path(*path), wd.path() / "output/jianying/jianying_draft_9.xml");
  EXPECT_EQ(mireval::test::readFile(*path),
            mireval::test::readFile(wd / "local/JianyingPro/draft/jianying_draft_9.xml"));

  // The probe's own message must survive at the end, behind the prefixes that each outer step
  // adds.
  DurationProbe broken = [](const std::string&) -> Result<double> { return fail(errors::make("no such file")); };
  auto failed = ExportJianYingDraft(bundle, segments, std::nullopt, "", broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "创建剪映草稿失败: 获取视频时长失败: no such file");
}

}  // namespace mireval::narration
