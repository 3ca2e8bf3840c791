/*
 * Checks how finished segments are joined into one video with looping background music and
 * burnt-in subtitles. Some tests encode small generated segments and measure the result; others
 * put a fake ffmpeg in place to compare exact arguments or to force a failure. A composition is
 * written to a scratch file under temp/video and only then appears under its final name, so the
 * tests also look at what is left in that folder. The subtitle path is tested by itself as well,
 * since it passes through the escaping rules of ffmpeg's filter graph.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "media/compose.hpp"
#include "support/media_fixtures.hpp"
#include "media/subtitle_ass.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using Kinds = std::vector<std::string>;
namespace fs = std::filesystem;

// A segment as the clipping writes it: H.264 at 30 fps with mono AAC at 22050 Hz (silent here, so any
// sound in a composition comes from its music), or without any sound.
void makeSegment(const fs::path& path, double seconds, bool withSound, const char* source = "testsrc2=") {
  fs::create_directories(path.parent_path());
  // `source` must end where another filter option can follow, because the size is appended
  // directly: "testsrc2=" becomes testsrc2=size=320x180 and "color=c=gray:" becomes
  // color=c=gray:size=320x180.
  std::vector<std::string> argv{
      "ffmpeg", "-v", "error", "-f", "lavfi", "-i", fmt::format("{}size=320x180:rate=30:duration={}", source, seconds)};
  if (withSound) {
    argv.insert(argv.end(),
                {"-f", "lavfi", "-i", fmt::format("anullsrc=r=22050:cl=mono:d={}", seconds), "-c:a", "aac"});
  }
  argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", path.string()});
  test::runTool(argv);
}

std::string writeSubtitles(const std::string& text, double seconds) {
  Subtitle style{.FontSize = 120, .Position = "center", .Color = "#ffffff", .StrokeColor = "#000000", .StrokeWidth = 2};
  auto lines = AutoCalculate(text, 30, true, false, 0, seconds);
  // Naming the file by the hash of its text keeps the files of different texts apart within one
  // test.
  auto path = config::GetOutputDir(config::kTemp, "subtitle", config::MD5(text) + ".ass");
  // The three leading bytes are the UTF-8 byte order mark. The given video size matches the
  // 320x180 segments from `makeSegment`.
  test::writeFile(*path, "\xEF\xBB\xBF" + CreateCustomASS(true, lines, style, VideoInfo{.W = 320, .H = 180}, false));
  return *path;
}

class ComposeTest : public ::testing::Test {
 protected:
  test::WorkDir dir_;
  config::Settings settings_;
  // googletest builds a new fixture object for each test, so cancelling a context in one test
  // cannot reach another.
  ContextPtr context_{Context::create()};
};

TEST_F(ComposeTest, JoinsSegmentsWithLoopingMusicAndBurntSubtitlesUnderAnAwkwardFolder) {
  // The application folder itself holds a blank and a quote: the list file and the subtitle filter
  // must both survive it.
  fs::path app = dir_ / "my app's folder";
  fs::create_directories(app);
  fs::current_path(app);
  makeSegment(app / "temp/segment/1.mp4", 1.5, true);
  makeSegment(app / "temp/segment/it's 2.mp4", 1.0, true);
  test::makeTone(app / "music.mp3", 0.5);
  const std::vector<std::string> segments{(app / "temp/segment/1.mp4").string(),
                                          (app / "temp/segment/it's 2.mp4").string()};
  const std::string subtitles = writeSubtitles("今天天气很好", 2.5);
  const std::string music = (app / "music.mp3").string();
  const std::string withSubs = (app / "output/with subs.mp4").string();
  const std::string withoutSubs = (app / "output/plain.mp4").string();
  fs::create_directories(app / "output");

  ASSERT_TRUE(MergeAndProcessVideosSimple(context_, settings_, segments, withSubs, music, 100, subtitles));
  // The same composition without subtitles serves as the reference picture, so a difference
  // between the two frames comes from the burnt-in text.
  ASSERT_TRUE(MergeAndProcessVideosSimple(context_, settings_, segments, withoutSubs, music, 100, ""));

  // Segments of 1.5 s and 1.0 s add up to 2.5 s; the tolerance is one frame at 30 fps plus a
  // millisecond.
  EXPECT_NEAR(std::stod(test::streamField(withSubs, "v:0", "duration")), 2.5, 1.0 / 30 + 0.001);
  EXPECT_EQ(test::streamField(withSubs, "a:0", "sample_rate"), "22050");
  EXPECT_GT(test::frameDifference(withSubs, withoutSubs, 0.5), 1.0);                // subtitles burnt in
  EXPECT_GT(test::peakVolume(withSubs, 1.6, 0.8), -40.0);                           // the 0.5 s music still plays
  EXPECT_FALSE(fs::exists(app / "temp/video" / (config::MD5(withSubs) + ".txt")));  // list removed
  // The working folder belongs to the whole process, so it is moved out of the nested folder
  // before the fixture is torn down.
  fs::current_path(dir_.path());
}

TEST_F(ComposeTest, SegmentsWithoutSoundGetASilentTrack) {
  makeSegment(dir_ / "a.mp4", 1.0, false);
  makeSegment(dir_ / "b.mp4", 1.0, true);
  const std::string out = (dir_ / "out.mp4").string();
  // Joining with concat expects the same streams in each file, so the segment without sound has to
  // gain a silent track first.
  ASSERT_TRUE(MergeAndProcessVideosSimple(context_, settings_, {(dir_ / "a.mp4").string(), (dir_ / "b.mp4").string()},
                                          out, "", 100, ""));
  auto kinds = test::streamKinds(out);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (Kinds{"audio", "video"}));
  EXPECT_NEAR(std::stod(test::streamField(out, "v:0", "duration")), 2.0, 1.0 / 30 + 0.001);

  const std::string single = (dir_ / "single.mp4").string();
  test::makeTone(dir_ / "music.mp3", 0.4);
  ASSERT_TRUE(ComposeSingleVideo(context_, settings_, (dir_ / "a.mp4").string(), single, (dir_ / "music.mp3").string(),
                                 50, ""));
  // The music lasts 0.4 s and the picture 1.0 s, so a sound track of 1.0 s means the music was
  // repeated and then stopped with the picture. The volume check below samples past the first 0.4
  // s for the same reason.
  EXPECT_NEAR(std::stod(test::streamField(single, "a:0", "duration")), 1.0, 0.05);
  EXPECT_GT(test::peakVolume(single, 0.5, 0.4), -40.0);
  // `is_empty` throws on a missing path, so this also requires that the folder itself is still
  // there.
  EXPECT_TRUE(fs::is_empty(dir_ / "temp/video"));  // scratch copies removed
}

TEST_F(ComposeTest, ChineseSubtitlesRenderAsGlyphsWithoutTheChosenFont) {
  // Missing glyphs all draw the same box: two different texts then give the same picture.
  makeSegment(dir_ / "plain.mp4", 1.0, true, "color=c=gray:");
  const std::string first = (dir_ / "first.mp4").string();
  const std::string second = (dir_ / "second.mp4").string();
  // Both compositions use the same flat grey segment, which leaves the text as the only thing that
  // can make their frames differ.
  ASSERT_TRUE(ComposeSingleVideo(context_, settings_, (dir_ / "plain.mp4").string(), first, "", 100,
                                 writeSubtitles("今天天气", 1.0)));
  ASSERT_TRUE(ComposeSingleVideo(context_, settings_, (dir_ / "plain.mp4").string(), second, "", 100,
                                 writeSubtitles("公园散步", 1.0)));
  EXPECT_GT(test::frameDifference(first, second, 0.5), 0.5);
}

TEST_F(ComposeTest, FailuresAreWrapped) {
  auto none = MergeAndProcessVideosSimple(context_, settings_, {}, "o.mp4", "", 100, "");
  ASSERT_FALSE(none);
  // An empty list is refused with a message of its own, without the prefix that a failed run gets.
  EXPECT_EQ(none.error().message(), "没有视频文件");
  makeSegment(dir_ / "a.mp4", 0.5, true);
  auto cancelled = Context::create();
  cancelled->cancel();
  auto status =
      ComposeSingleVideo(cancelled, settings_, (dir_ / "a.mp4").string(), (dir_ / "o.mp4").string(), "", 100, "");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "视频处理失败: context canceled");
  // Wrapping adds a prefix to the message but must keep the cause recognisable, so that callers
  // can still tell a cancellation from a failure.
  EXPECT_TRUE(errors::isCanceled(status.error()));
}

TEST_F(ComposeTest, CommandShapes) {
  // Made before the fake is in place, because `makeSegment` needs an ffmpeg that really encodes.
  makeSegment(dir_ / "a.mp4", 0.5, true);
  const std::string a = (dir_ / "a.mp4").string();
  test::FakeFfmpeg fake{{.writeOutput = true}};
  ASSERT_TRUE(MergeAndProcessVideosSimple(context_, settings_, {a, a}, "out.mp4", "m.mp3", 30, "sub.ass"));
  const std::string list = (dir_ / "temp/video" / (config::MD5("out.mp4") + ".txt")).string();
  // ffmpeg is pointed at this scratch name, not at the requested output. Hashing the output path
  // gives each output a scratch file of its own, and the fake has to write something there for
  // out.mp4 to exist afterwards.
  auto writing = [&](const std::string& output) {
    return (dir_ / "temp/video" / (config::MD5(output) + "_writing.mp4")).string();
  };
  // `-safe 0` lets the list file hold absolute paths. In the graph the music is looped without
  // end, scaled to 30/100 and brought to the mono 22050 Hz format of the segments before mixing;
  // `duration=shortest` then ends the mix with the segments, since the loop alone would never
  // stop.
  EXPECT_EQ(fake.lastArgs(),
            (Kinds{"-f",
                   "concat",
                   "-safe",
                   "0",
                   "-i",
                   list,
                   "-i",
                   "m.mp3",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "slow",
                   "-c:a",
                   "aac",
                   "-ar",
                   "22050",
                   "-ac",
                   "1",
                   "-r",
                   "30",
                   "-crf",
                   "18",
                   "-filter_complex",
                   "[1:a]aloop=loop=-1:size=1e+09,volume=30/100,aformat=sample_fmts=s16:sample_rates=22050:"
                   "channel_layouts=mono[bgm];[bgm][0:a]amix=inputs=2:duration=shortest[aout];"
                   "[0:v]ass='sub.ass:fontsdir=fonts'[vs]",
                   "-map",
                   "[vs]",
                   "-map",
                   "[aout]",
                   "-avoid_negative_ts",
                   "make_zero",
                   "-y",
                   writing("out.mp4")}));
  EXPECT_TRUE(fs::exists(dir_ / "out.mp4"));

  ASSERT_TRUE(MergeAndProcessVideosSimple(context_, settings_, {a}, "one.mp4", "", 100, ""));
  // A single segment needs no list file: it is the direct input, and the sample rate, frame rate
  // and CRF options of the joined form are absent.
  EXPECT_EQ(fake.lastArgs(), (Kinds{"-i", a, "-c:v", "libx264", "-preset", "slow", "-c:a", "aac", "-map", "0:v", "-map",
                                    "0:a", "-y", writing("one.mp4")}));
  ASSERT_TRUE(ComposeSingleVideo(context_, settings_, a, "one.mp4", "m.mp3", 40, ""));
  // With music added, the picture is still mapped straight from the input and only the sound goes
  // through the graph. Here the music is mixed without the format step used for joined segments.
  EXPECT_EQ(fake.lastArgs(),
            (Kinds{"-i", a, "-i", "m.mp3", "-c:v", "libx264", "-preset", "slow", "-c:a", "aac", "-filter_complex",
                   "[1:a]aloop=loop=-1:size=1e+09,volume=40/100[a1];[a1][0:a]amix=inputs=2:duration=shortest[aout]",
                   "-map", "0:v", "-map", "[aout]", "-y", writing("one.mp4")}));
}

// The filter cannot open a Windows name outside the ANSI code page, so files inside the working folder
// are named from it; a file elsewhere keeps its full name.
TEST_F(ComposeTest, SubtitlesInsideTheWorkingFolderAreNamedFromIt) {
  makeSegment(dir_ / "a.mp4", 0.5, true);
  const std::string a = (dir_ / "a.mp4").string();
  test::TempDir elsewhere;
  const std::string outside = (elsewhere.path() / "x.ass").string();
  // Each pair holds the path passed in and the name expected in the filter. The second one
  // contains `..`, so the path must be normalised before it is shortened; the relative one stays
  // as it is.
  const std::pair<std::string, std::string> cases[] = {
      {(dir_ / "temp/subtitle/1.ass").string(), "temp/subtitle/1.ass"},
      {(dir_ / "temp/../temp/subtitle/2.ass").string(), "temp/subtitle/2.ass"},
      {"relative/3.ass", "relative/3.ass"},
      {outside, outside},
  };
  test::FakeFfmpeg fake{{.writeOutput = true}};
  for (const auto& [subtitle, named] : cases) {
    ASSERT_TRUE(ComposeSingleVideo(context_, settings_, a, "o.mp4", "", 100, subtitle));
    const Kinds args = fake.lastArgs();
    auto graph = std::find(args.begin(), args.end(), "-filter_complex");
    ASSERT_NE(graph, args.end());
    // Without music the graph consists of the subtitle part alone. Building the expected text with
    // the same helper leaves the escaping to `SubtitleFilterTest` and checks only which name was
    // chosen.
    EXPECT_EQ(*std::next(graph), subtitleFilterPart(named, "fonts")) << subtitle;
  }
}

TEST_F(ComposeTest, AFailedCompositionLeavesNoHalfWrittenVideoAndKeepsTheOldOne) {
  makeSegment(dir_ / "a.mp4", 0.5, true);
  const std::string a = (dir_ / "a.mp4").string();
  fs::create_directories(dir_ / "output");
  test::writeFile(dir_ / "output/kept.mp4", "an earlier result");
  test::FakeFfmpeg fake{{.failOn = "slow"}};  // writes part of its output, then fails
  // Two inputs go through the list file and one goes in directly, so both forms are made to fail,
  // each with a new output and with an existing one.
  for (const auto& inputs : {std::vector<std::string>{a, a}, std::vector<std::string>{a}}) {
    for (const char* name : {"new.mp4", "kept.mp4"}) {
      const std::string output = (dir_ / "output" / name).string();
      auto status = MergeAndProcessVideosSimple(context_, settings_, inputs, output, "", 100, "");
      ASSERT_FALSE(status);
      EXPECT_TRUE(status.error().message().starts_with("视频处理失败: ")) << status.error().message();
      // The failing run had the scratch file as its target, which is why the earlier result
      // survives and no partial new.mp4 appears.
      EXPECT_EQ(fake.lastArgs().back(), (dir_ / "temp/video" / (config::MD5(output) + "_writing.mp4")).string());
    }
    EXPECT_FALSE(fs::exists(dir_ / "output/new.mp4"));
    EXPECT_EQ(test::readFile(dir_ / "output/kept.mp4"), "an earlier result");
    // The partly written videos and the list file of the joined form must all be gone.
    EXPECT_TRUE(fs::is_empty(dir_ / "temp/video"));
  }
}

TEST(SubtitleFilterTest, EscapesPathsForTheFilterGraph) {
  // Backslashes turn into slashes, while a blank and the colon after a drive letter get a
  // backslash, because a bare colon separates filter options. For the quote in /it's the result is
  // /it\'\''s: the first quote closes the quoted text, \' adds a literal one and the last reopens
  // it. That leaves /it\'s for the option parser, which reads it as /it's.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"D:\\app\\temp\\subtitle\\7.ass", "D:\\app\\fonts",
       "[0:v]ass='D\\:/app/temp/subtitle/7.ass:fontsdir=D\\:/app/fonts'[vs]"},
      {"/my app/t.ass", "/my app/fonts", "[0:v]ass='/my\\ app/t.ass:fontsdir=/my\\ app/fonts'[vs]"},
      {"/it's/t.ass", "/f", "[0:v]ass='/it\\'\\''s/t.ass:fontsdir=/f'[vs]"},
  };
  for (const auto& [subtitle, fonts, expected] : cases) EXPECT_EQ(subtitleFilterPart(subtitle, fonts), expected);
}

}  // namespace
}  // namespace mireval::media
