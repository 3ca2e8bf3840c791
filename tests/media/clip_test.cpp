/*
 * Checks how pieces are cut from a video and joined with speech, in two ways. The `ClipTest` cases
 * encode a generated video and tone, then probe the results for streams, lengths and pixels. The
 * `ClipCommandTest` cases put a fake ffmpeg in place that records its argument lists, so exact
 * commands, the number of runs and the fallback after a failure can be compared. Scratch cuts
 * first try a fast lossless encode and fall back to the settings of a delivered cut; several
 * spoken cuts first share one run and fall back to one run each.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "media/clip.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using Kinds = std::vector<std::string>;

// The source video and the speech are made once and shared by the whole suite, so a test must
// leave both untouched and write under output names that no other test uses.
class ClipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to come first, because `source()` and `speech()` build their paths by
    // dereferencing `dir_`.
    dir_ = new test::TempDir;
    test::makeVideo(source(), {.seconds = 3, .sampleRate = 44100});
    test::makeTone(speech(), 1.2, 660);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string source() { return (*dir_ / "source video.mp4").string(); }
  static std::string speech() { return (*dir_ / "speech.mp3").string(); }
  static std::string out(const std::string& name) { return (*dir_ / name).string(); }
  // From 0.5 to 2.0 gives 1.5 s of picture, longer than the 1.2 s speech. That gap lets a test
  // tell whether a result ended with the picture or with the speech.
  static ClipParams cut(const std::string& output) {
    return ClipParams{.ID = 7, .Input = source(), .Output = output, .Start = 0.5, .End = 2.0};
  }
  static inline test::TempDir* dir_{nullptr};
};

TEST_F(ClipTest, BlurredCutWithSpeechCarriesPictureOnly) {
  auto params = cut(out("blurred.mp4"));
  params.Blur = 1;
  params.BlurTop = 60;
  params.BlurHeight = 60;
  params.Speech = speech();
  ASSERT_TRUE(ClipVideoClips(Context::create(), params, ""));
  // A cut that has speech drops the source's own sound, since the speech is added by a later
  // merge. Leaving the speech empty keeps that sound, as the next test shows.
  EXPECT_EQ(test::streamKinds(params.Output), Kinds{"video"});
  EXPECT_NEAR(test::durationOf(params.Output), 1.5, 0.05);
  EXPECT_EQ(test::streamField(params.Output, "v:0", "r_frame_rate"), "30/1");

  auto plain = cut(out("plain-with-speech.mp4"));
  plain.Speech = speech();
  ASSERT_TRUE(ClipVideoClips(Context::create(), plain, "libx264"));
  EXPECT_EQ(test::streamKinds(plain.Output), Kinds{"video"});
  // Both files are the same cut made with libx264, which an empty encoder name also selects, so
  // the blur is the only setting that differs between them.
  EXPECT_GT(test::frameDifference(params.Output, plain.Output, 0.5), 0.5);  // the band is blurred
}

TEST_F(ClipTest, CutWithoutSpeechKeepsItsSoundAsMonoAac) {
  auto params = cut(out("own sound.mp4"));
  params.Blur = 1;  // a band at the top edge is no band
  params.BlurHeight = 60;
  params.Speech = "";
  ASSERT_TRUE(ClipVideoClips(Context::create(), params, ""));
  auto kinds = test::streamKinds(params.Output);
  // Sorted because the order of the streams in the file is not what is being checked.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (Kinds{"audio", "video"}));
  EXPECT_EQ(test::streamField(params.Output, "a:0", "sample_rate"), "22050");
  EXPECT_EQ(test::streamField(params.Output, "a:0", "channels"), "1");
}

TEST_F(ClipTest, SpeechUnderACutEndsWithTheSpeech) {
  auto video = cut(out("for-speech.mp4"));
  video.Speech = speech();
  ASSERT_TRUE(ClipVideoClips(Context::create(), video, ""));
  const auto merged = out("merged.mp4");
  // The first step left a silent picture; the merge brings in the speech as the only sound and
  // stops at the shorter of the two inputs.
  ASSERT_TRUE(MergeVideoAndAudio(Context::create(), video.Output, speech(), merged, 80));
  EXPECT_EQ(test::streamKinds(merged), (Kinds{"audio", "video"}));
  EXPECT_NEAR(std::stod(test::streamField(merged, "a:0", "duration")), 1.2, 0.05);
  EXPECT_LT(test::durationOf(merged), 1.4);  // not the 1.5 s of the picture
}

TEST_F(ClipTest, ScratchCutKeepsTheSourcePicturesExactly) {
  auto params = cut(out("scratch.mp4"));
  params.Speech = speech();
  ASSERT_TRUE(ClipScratchCut(Context::create(), params, ""));
  EXPECT_EQ(test::streamKinds(params.Output), Kinds{"video"});
  EXPECT_NEAR(test::durationOf(params.Output), 1.5, 0.05);
  // Frame 1.0 s of the cut is frame 1.5 s of the source (the fixture is 30 fps too), unchanged.
  std::string cutFrame = test::greyFrame(params.Output, 1.0);
  std::string sourceFrame = test::greyFrame(source(), 1.5);
  ASSERT_EQ(cutFrame.size(), sourceFrame.size());
  // Two empty strings would compare equal, so a frame that could not be read must not pass for a
  // match.
  ASSERT_FALSE(cutFrame.empty());
  // Byte equality is possible only because the scratch encode runs at CRF 0, which is lossless in
  // 8-bit x264; a delivered cut at CRF 18 would need a tolerance.
  EXPECT_EQ(cutFrame, sourceFrame);
}

TEST_F(ClipTest, ScratchCutWithSpeechIsTheCutWithItsSpeechInOneRun) {
  auto params = cut(out("never written.mp4"));  // 1.5 s of picture under 1.2 s of speech
  params.Blur = 1;
  params.BlurTop = 60;
  params.BlurHeight = 60;
  params.Speech = speech();
  params.Volume = 80;
  const auto spoken = out("spoken.mp4");
  ASSERT_TRUE(ClipScratchCutWithSpeech(Context::create(), params, "", spoken));
  EXPECT_EQ(test::streamKinds(spoken), (Kinds{"audio", "video"}));
  EXPECT_EQ(test::streamField(spoken, "a:0", "sample_rate"), "22050");
  EXPECT_NEAR(std::stod(test::streamField(spoken, "a:0", "duration")), 1.2, 0.05);
  EXPECT_LT(test::durationOf(spoken), 1.4);
  // Cutting and adding speech happen in one run that writes `spoken` directly. `params.Output` is
  // needed only by the two-step fallback, so after a successful first try it must not exist.
  EXPECT_FALSE(std::filesystem::exists(params.Output));

  auto delivered = params;
  delivered.Output = out("delivered blurred.mp4");
  ASSERT_TRUE(ClipVideoClips(Context::create(), delivered, ""));
  // Compared with a tolerance because the delivered cut is lossy while the spoken scratch cut is
  // not.
  EXPECT_LT(test::frameDifference(spoken, delivered.Output, 0.5), 1.0) << "the same blurred picture";
}

// Every decoded picture and sound frame of a file, hashed.
std::string decodedFrames(const std::string& path) {
  return test::runTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0", "-f", "framemd5", "-"});
}

TEST_F(ClipTest, SpokenCutsSharingARunAreTheCutsMadeOneByOne) {
  // The two cuts differ in range, blur and volume: one is blurred and runs from 0.5 to 2.0, the
  // other is plain and runs from 1.2 to 2.9, or 1.7 s. Swapping an input or an option between them
  // would therefore change the decoded frames.
  std::vector<SpeechCut> cuts{{.params = cut(out("shared-a plain.mp4")), .output = out("shared-a.mp4")},
                              {.params = cut(out("shared-b plain.mp4")), .output = out("shared-b.mp4")}};
  cuts[0].params.Blur = 1;
  cuts[0].params.BlurTop = 60;
  cuts[0].params.BlurHeight = 60;
  cuts[0].params.Volume = 80;
  cuts[1].params.Start = 1.2;
  cuts[1].params.End = 2.9;
  for (auto& c : cuts) c.params.Speech = speech();
  ASSERT_TRUE(ClipScratchCutsWithSpeech(Context::create(), cuts, ""));

  for (const auto& c : cuts) {
    const auto alone = out("alone " + std::filesystem::path(c.output).filename().string());
    ASSERT_TRUE(ClipScratchCutWithSpeech(Context::create(), c.params, "", alone));
    EXPECT_EQ(test::streamKinds(c.output), (Kinds{"audio", "video"}));
    // Sharing a run may save work but must not alter a single decoded frame compared with the same
    // cut made alone.
    EXPECT_EQ(decodedFrames(c.output), decodedFrames(alone)) << c.output;
    EXPECT_FALSE(std::filesystem::exists(c.params.Output));
  }
}

TEST_F(ClipTest, CancelledContextStopsTheCut) {
  auto context = Context::create();
  context->cancel();
  auto status = ClipVideoClips(context, cut(out("never.mp4")), "");
  ASSERT_FALSE(status);
  EXPECT_TRUE(errors::isCanceled(status.error()));
}

TEST(ClipCommandTest, AScratchCutWhoseFastEncoderFailsIsCutTheDeliveredWay) {
  test::WorkDir dir;
  // Only the fast attempt carries "ultrafast" in its arguments, so that one fails and the slower
  // run with "slow" goes through.
  test::FakeFfmpeg fake{{.failOn = "ultrafast"}};
  ClipParams params{.Input = "in.mp4", .Output = "o.mp4", .Start = 1, .End = 2, .Speech = "s.mp3"};
  ASSERT_TRUE(ClipScratchCut(Context::create(), params, "h264_nvenc"));
  auto runs = fake.runs();
  ASSERT_EQ(runs.size(), 2u);
  // The fast attempt uses libx264 even though h264_nvenc was asked for; the requested encoder
  // appears only in the second run.
  EXPECT_EQ(runs[0], (Kinds{"-ss", "1", "-i", "in.mp4", "-t", "1.000", "-c:v", "libx264", "-preset", "ultrafast", "-r",
                            "30", "-crf", "0", "-map", "0:v", "-an", "-y", "o.mp4"}));
  EXPECT_EQ(runs[1], (Kinds{"-ss", "1", "-i", "in.mp4", "-t", "1.000", "-c:v", "h264_nvenc", "-preset", "slow", "-r",
                            "30", "-crf", "18", "-map", "0:v", "-an", "-y", "o.mp4"}));

  auto cancelled = Context::create();
  cancelled->cancel();
  ASSERT_FALSE(ClipScratchCut(cancelled, params, ""));
  // The count stays at 2, so a context cancelled beforehand starts neither the fast attempt nor
  // the fallback.
  EXPECT_EQ(fake.runs().size(), 2u) << "a cancelled cut is not tried again";

  params.Volume = 80;
  ASSERT_TRUE(ClipScratchCutWithSpeech(Context::create(), params, "h264_nvenc", "spoken.mp4"));
  runs = fake.runs();
  // Two earlier runs plus three new ones: the single run that fails, the delivered cut into o.mp4,
  // and the merge that copies that picture and adds the speech from s.mp3.
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[2],
            (Kinds{"-ss",  "1",       "-i",      "in.mp4",    "-i",        "s.mp3", "-t",        "1.000",
                   "-c:v", "libx264", "-preset", "ultrafast", "-c:a",      "aac",   "-ar",       "22050",
                   "-ac",  "1",       "-r",      "30",        "-crf",      "0",     "-filter:a", "volume=80/100",
                   "-map", "1:a",     "-map",    "0:v",       "-shortest", "-y",    "spoken.mp4"}));
  EXPECT_EQ(runs[3], runs[1]) << "the delivered cut";
  EXPECT_EQ(runs[4], (Kinds{"-i",   "o.mp4", "-i",    "s.mp3", "-c:v",      "copy",      "-c:a",
                            "aac",  "-ar",   "22050", "-ac",   "1",         "-filter:a", "volume=80/100",
                            "-map", "1:a",   "-map",  "0:v",   "-shortest", "-y",        "spoken.mp4"}));
}

TEST(ClipCommandTest, SpokenCutsShareOneRunAndAreMadeOneByOneWhenItFails) {
  test::WorkDir dir;
  test::FakeFfmpeg fake{{.failOn = "[v1]"}};  // only the shared run names the second cut's picture
  std::vector<SpeechCut> cuts{
      {.params = {.Input = "in.mp4", .Output = "a0.mp4", .Start = 1, .End = 2, .Speech = "s0.mp3"}, .output = "a.mp4"},
      {.params = {.Input = "in.mp4",
                  .Output = "b0.mp4",
                  .Start = 5,
                  .End = 6.5,
                  .Blur = 1,
                  .BlurTop = 8,
                  .BlurHeight = 40,
                  .Speech = "s1.mp3",
                  .Volume = 80},
       .output = "b.mp4"}};
  ASSERT_TRUE(ClipScratchCutsWithSpeech(Context::create(), cuts, ""));
  auto runs = fake.runs();
  ASSERT_EQ(runs.size(), 3u);
  // Each cut brings a video and a speech input, so cut k reads inputs 2k and 2k+1: the second
  // takes its picture from 2:v and its speech from 3:a. ffmpeg applies options to the file that
  // follows them, which is why each seek stands before its own input and the length and encoder
  // options are repeated before each output. The first cut needs no filter and is mapped straight
  // from 0:v.
  EXPECT_EQ(runs[0],
            (Kinds{"-ss",
                   "1",
                   "-i",
                   "in.mp4",
                   "-i",
                   "s0.mp3",
                   "-ss",
                   "5",
                   "-i",
                   "in.mp4",
                   "-i",
                   "s1.mp3",
                   "-filter_complex",
                   "[2:v]split=2[main1][tmp1];[tmp1]crop=iw:40:0:8,boxblur=10:10[fg1];[main1][fg1]overlay=0:8[v1]",
                   "-map",
                   "1:a",
                   "-map",
                   "0:v",
                   "-t",
                   "1.000",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-c:a",
                   "aac",
                   "-ar",
                   "22050",
                   "-ac",
                   "1",
                   "-r",
                   "30",
                   "-crf",
                   "0",
                   "-shortest",
                   "-y",
                   "a.mp4",
                   "-map",
                   "3:a",
                   "-map",
                   "[v1]",
                   "-t",
                   "1.500",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-c:a",
                   "aac",
                   "-ar",
                   "22050",
                   "-ac",
                   "1",
                   "-r",
                   "30",
                   "-crf",
                   "0",
                   "-filter:a",
                   "volume=80/100",
                   "-shortest",
                   "-y",
                   "b.mp4"}));
  for (size_t k = 0; k < cuts.size(); ++k) {
    ASSERT_TRUE(ClipScratchCutWithSpeech(Context::create(), cuts[k].params, "", cuts[k].output));
    // `runs` was copied when the list held three entries, the shared run and its two replacements.
    // Making each cut alone must give the same arguments as its replacement, and adds two more
    // runs, hence the five expected below.
    EXPECT_EQ(runs[k + 1], fake.lastArgs()) << "cut " << k << " made on its own after the shared run failed";
  }

  auto cancelled = Context::create();
  cancelled->cancel();
  EXPECT_FALSE(ClipScratchCutsWithSpeech(cancelled, cuts, ""));
  EXPECT_EQ(fake.runs().size(), 5u) << "a cancelled run is not tried again one by one";
}

TEST(ClipCommandTest, LengthAndArgumentShapes) {
  // The plain difference is 1.9999 and must come out as 2.0, so the length is rounded; cutting it
  // off after the milliseconds would give 1.999.
  EXPECT_DOUBLE_EQ(clipLength(10.0005, 12.0004), 2.0);
  EXPECT_DOUBLE_EQ(clipLength(73.04, 80), 6.96);

  test::WorkDir dir;
  test::FakeFfmpeg fake;
  auto context = Context::create();
  ClipParams params{
      .Input = "in.mp4", .Output = "o.mp4", .Start = 12.5, .End = 14, .Blur = 1, .BlurTop = 900, .BlurHeight = 120};
  ASSERT_TRUE(ClipVideoClips(context, params, "h264_nvenc"));
  // The last filter output has no label, so ffmpeg adds it to the file by itself and only the
  // sound is mapped. The question mark in `0:a?` makes that sound optional, so a source without
  // any does not fail the command.
  EXPECT_EQ(fake.lastArgs(),
            (Kinds{"-ss",
                   "12.5",
                   "-i",
                   "in.mp4",
                   "-t",
                   "1.500",
                   "-c:v",
                   "h264_nvenc",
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
                   "[0:v]split=2[main][tmp];[tmp]crop=iw:120:0:900,boxblur=10:10[fg];[main][fg]overlay=0:900",
                   "-map",
                   "0:a?",
                   "-y",
                   "o.mp4"}));
  params.Speech = "s.mp3";
  // Switching the blur off is enough to drop the filter, although the band's top and height are
  // still set.
  params.Blur = 0;
  ASSERT_TRUE(ClipVideoClips(context, params, ""));
  EXPECT_EQ(fake.lastArgs(), (Kinds{"-ss", "12.5", "-i", "in.mp4", "-t", "1.500", "-c:v", "libx264", "-preset", "slow",
                                    "-r", "30", "-crf", "18", "-map", "0:v", "-an", "-y", "o.mp4"}));

  // A volume of 100 changes nothing, so no volume filter is passed; at 80 the filter follows the
  // channel count and its value sits at index 13.
  ASSERT_TRUE(MergeVideoAndAudio(context, "v.mp4", "s.mp3", "o.mp4", 100));
  EXPECT_EQ(fake.lastArgs(), (Kinds{"-i", "v.mp4", "-i", "s.mp3", "-c:v", "copy", "-c:a", "aac", "-ar", "22050", "-ac",
                                    "1", "-map", "1:a", "-map", "0:v", "-shortest", "-y", "o.mp4"}));
  ASSERT_TRUE(MergeVideoAndAudio(context, "v.mp4", "s.mp3", "o.mp4", 80));
  EXPECT_EQ(fake.lastArgs()[13], "volume=80/100");
  // Without speech there is no second input: the video's own sound is kept if it has one, the
  // volume of 80 is not applied and `-shortest` is left out.
  ASSERT_TRUE(MergeVideoAndAudio(context, "v.mp4", "", "o.mp4", 80));
  EXPECT_EQ(fake.lastArgs(), (Kinds{"-i", "v.mp4", "-c:v", "copy", "-c:a", "aac", "-ar", "22050", "-ac", "1", "-map",
                                    "0:a?", "-map", "0:v", "-y", "o.mp4"}));
}

}  // namespace
}  // namespace mireval::media
