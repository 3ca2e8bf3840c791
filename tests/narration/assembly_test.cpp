/*
 * Runs the assembly on small generated media and checks its statuses, segment windows and files.
 * The fixture prepares a task with two spoken segments around one that keeps the source sound, and
 * its run helper collects each reported status followed by the final one. A run writes its results
 * into the bundle it is given, so tests read the windows and cut paths from there afterwards.
 * Tests that call the subtitle or composing step directly fill in by hand what the earlier stages
 * would have set.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media/probe.hpp"
#include "narration/assembly.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::narration {
namespace fs = std::filesystem;
namespace {

struct Report {
  std::string status;
  std::optional<std::string> message, path;
};

class AssemblyTest : public ::testing::Test {
 protected:
  mireval::test::WorkDir wd;
  config::Settings settings;
  OutputNames names;
  std::vector<Report> reports;
  ContextPtr ctx = Context::create();
  std::function<void(const std::string&)> onStatus;
  // Members are initialised in declaration order, so settings and names must stay above the
  // assembly that is built from them.
  Assembly assembly{settings, names};
  cloud_client::ClipNarrate bundle;

  // The whole run as the runner sees it: its stages, then the final status of its outcome.
  Result<std::string> run(cloud_client::ClipNarrate& b) {
    // Each report is stored before the hook runs, and the hook runs inside the callback, so a test
    // can act on the run at an exact stage.
    auto made = assembly.ClipNarrator(ctx, b, [this](contract::TaskStatus status, const std::string& message) {
      reports.push_back({contract::wireText(status), message, std::nullopt});
      if (onStatus) onStatus(contract::wireText(status));
    });
    // The final status depends on the context as well as the result: after a stop its message
    // differs from the error that the run returns.
    auto final = finalStatus(*ctx, made);
    reports.push_back({contract::wireText(final.status), final.message, final.path});
    return made;
  }

  void SetUp() override {
    // All windows lie inside the 12 s source. The first speech, 2.5 s, is longer than its 2 s
    // window, which shows whether the window follows the speech.
    mireval::test::makeVideo(wd / "source.mp4", {.seconds = 12});
    mireval::test::makeTone(wd / "speech1.mp3", 2.5, 800);
    mireval::test::makeTone(wd / "speech2.mp3", 1.5, 900);
    bundle.Task.ID = 11;
    // Lies below the minimum of 30, to which the run is expected to raise it.
    bundle.Task.Volume = 10;
    // The output takes its name from Remarks, not from the path: "片 名.mov" becomes "片 名.mp4", with
    // the space kept.
    bundle.Task.Video = cloud_client::Material{.Remarks = "片 名.mov", .Path = (wd / "source.mp4").string()};
    bundle.Task.Subtitle = R"({"font":"","fontsize":60,"position":"lower","color":"#ffffff","stroke_color":"#000000",
                              "stroke_width":2,"blur":1,"blurtop":120,"blurheight":40})";
    bundle.Task.VoiceDeploy = R"({"volume":100})";
    bundle.Segment = {segment(1, 1, 3, "第一句解说", "speech1.mp3"), segment(2, 4, 6, "", ""),
                      segment(3, 6.5, 8, "第二句", "speech2.mp3")};
  }

  cloud_client::NarrateSegment segment(int64_t id, double start, double end, std::string text, std::string speech) {
    cloud_client::NarrateSegment s;
    s.ID = 9000 + id;
    s.Start = start;
    s.End = end;
    s.Narration = std::move(text);
    // Empty text marks a source-sound segment, so this helper never yields one that has both text
    // and OST 1; a test that needs it sets the fields itself.
    s.OST = s.Narration.empty() ? 1 : 0;
    if (!speech.empty()) s.SpeechDir = (wd / speech).string();
    return s;
  }

  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(r.status);
    return out;
  }
};

}  // namespace

TEST_F(AssemblyTest, ComposesTheSegmentsIntoOneVideoAsLongAsTheirWindows) {
  ASSERT_TRUE(run(bundle));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"EDITING", "COMPOUND", "SUCCESS"}));
  const auto& done = reports.back();
  EXPECT_EQ(done.message, "剪辑视频成功");
  ASSERT_TRUE(done.path);
  EXPECT_EQ(fs::path(*done.path), wd.path() / "output/片 名.mp4");

  // The first window starts at 0 (a gap of a second is closed) and lasts as long as its speech; the
  // source-sound segment keeps its stretch; the last one again follows its speech.
  ASSERT_EQ(bundle.Segment.size(), 3u);
  const auto& s = bundle.Segment;
  EXPECT_DOUBLE_EQ(s[0].ClipStart, 0);
  EXPECT_NEAR(s[0].ClipEnd, 2.5, 0.05);
  EXPECT_DOUBLE_EQ(s[0].ClipEnd - s[0].ClipStart, s[0].AudioDuration);
  EXPECT_DOUBLE_EQ(s[1].ClipStart, 4);
  EXPECT_DOUBLE_EQ(s[1].ClipEnd, 6);
  // Asked to start at 6.5, the segment is pulled back to 6, where the one before it ends.
  EXPECT_DOUBLE_EQ(s[2].ClipStart, 6);
  EXPECT_DOUBLE_EQ(s[2].ClipEnd - s[2].ClipStart, s[2].AudioDuration);
  // The windows add up to about 2.5 + 2 + 1.5 = 6 s, half the source's length, so an uncut copy of
  // the source would fail the check.
  double windows = 0;
  for (const auto& seg : s) windows += seg.ClipEnd - seg.ClipStart;
  auto seconds = media::GetVideoDuration(*done.path);
  ASSERT_TRUE(seconds);
  // Each segment's AAC sound ends on a whole audio frame (46 ms at 22050 Hz), which the join keeps.
  EXPECT_NEAR(*seconds, windows, 0.2);
  auto info = media::GetVideoInfo(*done.path);
  EXPECT_EQ(info->W, 320);

  EXPECT_EQ(bundle.Task.Volume, 30) << "raised to the minimum";
  // The cuts and the script, which is named after task 11, are only needed until the film is
  // composed.
  EXPECT_TRUE(fs::is_empty(wd / "temp/segment/temp"));
  for (const auto& s : bundle.Segment) EXPECT_FALSE(fs::exists(s.TempPath)) << s.TempPath;
  EXPECT_FALSE(fs::exists(wd / "temp/subtitle/11.ass"));
}

TEST_F(AssemblyTest, ASpeechLengthMeasuredAtSynthesisIsNotProbedAgain) {
  bundle.Segment[0].MeasuredSpeechSeconds = 1.25;  // the file itself lasts 2.5 s
  ASSERT_TRUE(run(bundle));
  EXPECT_DOUBLE_EQ(bundle.Segment[0].ClipEnd - bundle.Segment[0].ClipStart, 1.25);
  EXPECT_NEAR(bundle.Segment[2].ClipEnd - bundle.Segment[2].ClipStart, 1.5, 0.05) << "unmeasured: probed";
}

TEST_F(AssemblyTest, ManySpokenSegmentsShareCutRunsAndComposeTheirWindows) {
  bundle.Segment.clear();
  for (int i = 0; i < 5; ++i) {
    bundle.Segment.push_back(segment(i + 1, 2.0 * i, 2.0 * i + 1.5, "第" + std::to_string(i) + "句", "speech1.mp3"));
    // All five share a 2.5 s speech file but claim 1.0, 1.1, 1.2, 1.3 and 1.4 s. The film should
    // therefore last about 6 s; probing the file would give 12.5 s.
    bundle.Segment.back().MeasuredSpeechSeconds = 1.0 + 0.1 * i;
  }
  ASSERT_TRUE(run(bundle));
  ASSERT_EQ(reports.back().status, "SUCCESS");
  double windows = 0;
  for (const auto& s : bundle.Segment) {
    EXPECT_DOUBLE_EQ(s.ClipEnd - s.ClipStart, s.AudioDuration) << s.ID;
    windows += s.ClipEnd - s.ClipStart;
  }
  // Five segments that each run over by at most one 46 ms audio frame add up to 0.23 s, within the
  // tolerance. A failed probe counts as 0 and fails the check.
  EXPECT_NEAR(media::GetVideoDuration(*reports.back().path).value_or(0), windows, 0.3);
  EXPECT_TRUE(fs::is_empty(wd / "temp/segment/temp"));
  for (const auto& s : bundle.Segment) EXPECT_FALSE(fs::exists(s.TempPath)) << s.TempPath;
}

TEST_F(AssemblyTest, DraftTargetExportsInsteadOfComposing) {
  // The export also copies the draft into the editor's folder below this variable, so it has to
  // point into the work directory.
  mireval::test::ScopedEnv local{"LOCALAPPDATA", (wd.path() / "local").c_str()};
  bundle.Task.Target = 3;
  ASSERT_TRUE(run(bundle));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"EDITING", "COMPOUND", "EXPORT_DRAFT", "SUCCESS"}));
  EXPECT_EQ(fs::path(*reports.back().path), wd.path() / "output/jianying/jianying_draft_11.xml");
  EXPECT_FALSE(fs::exists(wd / "output/片 名.mp4"));
  EXPECT_TRUE(fs::exists(bundle.Segment[0].TempPath)) << "the draft target leaves its cuts";
}

TEST_F(AssemblyTest, StopDuringCuttingReportsTheStop) {
  // Cancelling from within the EDITING report stops the run at the same stage each time, with no
  // sleeping or second thread.
  onStatus = [this](const std::string& status) {
    if (status == "EDITING") ctx->cancel();
  };
  auto r = run(bundle);
  ASSERT_FALSE(r);
  // The returned error names the step that was interrupted, while the final report tells the user
  // that the task was stopped.
  EXPECT_EQ(r.error().message(), "视频剪辑已取消");
  EXPECT_EQ(reports.back().status, "FAIL");
  EXPECT_EQ(reports.back().message, "任务已经被停止");
}

TEST_F(AssemblyTest, FailuresBeforeCuttingNameTheirStage) {
  // Each prefix that ends in a space is followed by the underlying reason, so only the start of
  // the message is compared.
  struct Case {
    std::function<void(cloud_client::ClipNarrate&)> change;
    std::string prefix;
  } cases[] = {
      {[](cloud_client::ClipNarrate& b) { b.Task.Video.reset(); }, "视频不存在"},
      {[](cloud_client::ClipNarrate& b) { b.Task.Video->Path = "missing.mp4"; }, "读取视频失败 "},
      {[](cloud_client::ClipNarrate& b) { b.Segment[0].SpeechDir = "missing.mp3"; }, "读取音频失败 "},
      {[](cloud_client::ClipNarrate& b) { b.Task.Subtitle = ""; }, "解析字幕失败 "},
  };
  for (const auto& c : cases) {
    // A run changes its bundle, so every case breaks a fresh copy and leaves the fixture's own
    // bundle intact for the next.
    auto b = bundle;
    c.change(b);
    reports.clear();
    auto r = run(b);
    ASSERT_FALSE(r) << c.prefix;
    EXPECT_TRUE(r.error().message().starts_with(c.prefix)) << r.error().message();
    EXPECT_EQ(reports.back().status, "FAIL");
    // Without a stop the final report passes the error on word for word.
    EXPECT_EQ(reports.back().message, r.error().message());
  }
}

TEST_F(AssemblyTest, SubtitlesCoverNarrationAndWithPlanThreeSourceSoundToo) {
  // Text together with source sound is the case in question: the line is left out of the script by
  // default and included under plan 3.
  bundle.Segment[1].Narration = "原声台词";
  bundle.Segment[1].OST = 1;
  // No cutting has run here, so the windows are set from the requested times.
  for (auto& s : bundle.Segment) {
    s.ClipStart = s.Start;
    s.ClipEnd = s.End;
  }
  media::VideoInfo video{.W = 320, .H = 180};
  media::Subtitle style{.Position = "lower", .Color = "#ffffff"};

  auto plain = assembly.GenSubTitle(bundle, bundle.Segment, style, video);
  ASSERT_TRUE(plain);
  auto text = mireval::test::readFile(*plain);
  // The script must open with the UTF-8 byte order mark. The last hex escape ends at the bracket,
  // which is not a hex digit.
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF[Script Info]")) << text.substr(0, 20);
  EXPECT_NE(text.find("第一句解说"), std::string::npos);
  EXPECT_EQ(text.find("原声台词"), std::string::npos);

  // With subtitle narration the source-sound lines are subtitled too (the quotes the layout adds are
  // removed again by the punctuation filter of the script writer).
  bundle.Task.Plan = 3;
  auto withSource = mireval::test::readFile(*assembly.GenSubTitle(bundle, bundle.Segment, style, video));
  EXPECT_NE(withSource.find("原声台词"), std::string::npos);
  EXPECT_NE(withSource.find("第二句"), std::string::npos);

  // With nothing to write the call still succeeds, but returns an empty path.
  for (auto& s : bundle.Segment) s.Narration.clear();
  EXPECT_EQ(*assembly.GenSubTitle(bundle, bundle.Segment, style, video), "");
}

TEST_F(AssemblyTest, NoSubtitleComposesWithoutBurningAndKeepsTheScript) {
  // Only the first two segments get a cut. The third has no TempPath and is passed over, so the
  // film lasts 1 + 1 = 2 s.
  for (int i : {1, 2}) {
    mireval::test::makeVideo(wd / ("cut" + std::to_string(i) + ".mp4"), {.seconds = 1});
    bundle.Segment[i - 1].TempPath = (wd / ("cut" + std::to_string(i) + ".mp4")).string();
  }
  mireval::test::writeFile(wd / "temp/subtitle/11.ass", "[Script Info]\n");
  media::Subtitle style{.Position = "nosubtitle"};
  auto out = assembly.ComposeFinalVideo(ctx, bundle, bundle.Segment, style, (wd / "temp/subtitle/11.ass").string());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_NEAR(*media::GetVideoDuration(*out), 2.0, 0.15);
  EXPECT_TRUE(fs::exists(wd / "temp/subtitle/11.ass")) << "only a burnt-in script is removed";
  EXPECT_FALSE(fs::exists(wd / "cut1.mp4"));
  EXPECT_FALSE(fs::exists(wd / "cut2.mp4"));
}

TEST_F(AssemblyTest, NoCutSegmentFilesMeansNoComposition) {
  media::Subtitle style;
  // No segment has a cut file yet, and that is reported as an error instead of producing an empty
  // film.
  auto r = assembly.ComposeFinalVideo(ctx, bundle, bundle.Segment, style, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "分镜不存在");
}

}  // namespace mireval::narration
