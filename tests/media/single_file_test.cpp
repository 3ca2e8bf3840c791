/*
 * Tests the operations that work on one film or on a few sound files: compressing, blurring,
 * grabbing frames, cutting and joining sound. The fixture tests run real encodes and probe what
 * comes out. The command tests put FakeFfmpeg in the tool's place, which records its arguments and
 * can be told to hang, so exact argument lists and cancelling can be checked without long encodes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/media_fixtures.hpp"
#include "media/single_file.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using Kinds = std::vector<std::string>;
namespace fs = std::filesystem;

// The sources are made once for the suite and only read, while each test writes into an out_
// directory of its own.
class SingleFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    test::makeVideo(path("source.mp4"), {.seconds = 2});
    test::makeVideo(path("mute.mp4"), {.seconds = 1, .sampleRate = 0});
    test::makeTone(path("one.wav"), 0.5, 440);
    test::makeTone(path("two.mp3"), 0.7, 880);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string path(const std::string& name) { return (*dir_ / name).string(); }
  static inline test::TempDir* dir_{nullptr};
  test::TempDir out_;
  config::Settings settings_;
};

TEST_F(SingleFileTest, CompressesToASmallSilentCopy) {
  const std::string out = (out_ / "small.mp4").string();
  auto made = CompressVideo(path("source.mp4"), out, 0.5, 1.0, true);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, out);
  EXPECT_EQ(test::streamKinds(out), Kinds{"video"});
  EXPECT_EQ(test::streamField(out, "v:0", "r_frame_rate"), "3/1");
  EXPECT_NEAR(test::durationOf(out), 1.0, 0.4);
  auto failed = CompressVideo(path("missing.mp4"), out, {}, {}, true);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("压缩失败："));
}

TEST_F(SingleFileTest, BlursABandAndKeepsTheSound) {
  const std::string out = (out_ / "blurred.mp4").string();
  ASSERT_TRUE(AddBlurArea(settings_, path("source.mp4"), out, 60, 60));
  EXPECT_EQ(test::streamKinds(out), (Kinds{"video", "audio"}));
  // Compares the pictures at 1.0 s: stream kinds alone would look the same if nothing had been
  // blurred.
  EXPECT_GT(test::frameDifference(out, path("source.mp4"), 1.0), 0.5);
  auto failed = AddBlurArea(settings_, path("missing.mp4"), out, 60, 60);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("执行错误:"));
}

TEST_F(SingleFileTest, ExtractsThreeKeyFrames) {
  ASSERT_TRUE(ExtractKeyFrames(path("source.mp4"), out_.path().string()));
  for (const char* name : {"frame_1.jpg", "frame_2.jpg", "frame_3.jpg"}) {
    // ffprobe reports a JPEG picture as a video stream with the codec mjpeg.
    EXPECT_EQ(test::streamField(out_ / name, "v:0", "codec_name"), "mjpeg") << name;
  }
  test::TempDir empty;
  EXPECT_FALSE(ExtractKeyFrames(path("one.wav.missing"), empty.path().string()));
  // A failed grab must leave no half-made picture behind.
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(SingleFileTest, CutsJoinsAndExtractsSound) {
  const std::string cut = (out_ / "cut.wav").string();
  ASSERT_TRUE(ExtractAudio(path("source.mp4"), cut, 0.5, 1.0));
  EXPECT_EQ(test::streamField(cut, "a:0", "codec_name"), "pcm_s16le");
  EXPECT_EQ(test::streamField(cut, "a:0", "sample_rate"), "22050");
  EXPECT_NEAR(test::durationOf(cut), 1.0, 0.05);
  // A film without sound must be reported as a failure and not as an empty result.
  EXPECT_FALSE(ExtractAudio(path("mute.mp4"), (out_ / "none.wav").string(), 0, 1));

  const std::string joined = (out_ / "joined.wav").string();
  // The inputs differ in format, WAV and MP3, and their lengths add up: 0.5 + 0.7 = 1.2 s.
  ASSERT_TRUE(MergeAudio({path("one.wav"), path("two.mp3")}, joined));
  EXPECT_NEAR(test::durationOf(joined), 1.2, 0.06);
  // Writes over the joined file of the step before, so an existing output must not stop the run. A
  // single input is allowed and comes out mono.
  ASSERT_TRUE(MergeAudio({path("two.mp3")}, joined));
  EXPECT_EQ(test::streamField(joined, "a:0", "channels"), "1");

  const std::string mp3 = (out_ / "speech.mp3").string();
  ASSERT_TRUE(ExtractVideoAudio(path("source.mp4"), mp3));
  EXPECT_EQ(test::streamField(mp3, "a:0", "codec_name"), "mp3");
  EXPECT_EQ(test::streamField(mp3, "a:0", "sample_rate"), "16000");
  auto failed = ExtractVideoAudio(path("mute.mp4"), mp3);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("提取音频失败: "));
}

// The named inputs do not exist: these calls only have to build the right command. With the last
// flag set, the list gains "-map 0:v -an".
TEST(SingleFileCommandTest, ArgumentShapes) {
  test::WorkDir dir;
  test::FakeFfmpeg fake;
  ASSERT_TRUE(CompressVideo("in.mp4", "o.mp4", 180, 180, true));
  EXPECT_EQ(fake.lastArgs(),
            (Kinds{"-ss",  "180",  "-i",   "in.mp4", "-t", "180.000", "-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                   "500k", "-b:a", "128k", "-r",     "3",  "-map",    "0:v",  "-an",     "-y",      "o.mp4"}));
  // Without a length the start is ignored as well: 180 is passed, but neither "-ss" nor "-t"
  // appears and the whole film is taken.
  ASSERT_TRUE(CompressVideo("in.mp4", "o.mp4", 180, std::nullopt, false));
  EXPECT_EQ(fake.lastArgs(), (Kinds{"-i", "in.mp4", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "500k", "-b:a",
                                    "128k", "-r", "3", "-y", "o.mp4"}));
  // The moment is rounded to two decimals, 12.3456 giving 12.35, and stands before "-i", which
  // makes ffmpeg seek in the input instead of decoding up to that point.
  ASSERT_TRUE(extractFrame("v.mp4", "p.jpg", 12.3456));
  EXPECT_EQ(fake.lastArgs(), (Kinds{"-ss", "12.35", "-i", "v.mp4", "-q:v", "2", "-vframes", "1", "-y", "p.jpg"}));
  ASSERT_TRUE(MergeAudio({"a.wav"}, "o.wav"));
  // Even a lone file goes through the concat filter, with n=1.
  EXPECT_EQ(fake.lastArgs()[9], "concat=n=1:v=0:a=1[a]");
}

TEST(SingleFileCommandTest, KeyFramesThatWereNotWrittenAreAFailure) {
  test::WorkDir dir;
  test::makeVideo(dir / "v.mp4", {.seconds = 1});
  test::FakeFfmpeg fake;  // succeeds without writing a picture, as ffmpeg does past the last frame
  auto r = ExtractKeyFrames("v.mp4", dir.path().string());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("未能提取画面: ")) << r.error().message();
  // Argument 1 is the value that follows "-ss". The film lasts 1 s, so a moment at its very end
  // would find no frame to write.
  double seconds = std::stod(fake.lastArgs().at(1));
  EXPECT_LE(seconds, 0.9) << "the moment stays before the last frame";
}

// The import compresses a two-hour film in long runs; a stop must not wait for the one in progress.
TEST(SingleFileCommandTest, AStopKillsTheImportsLongRunsAtOnce) {
  test::WorkDir dir;
  // The commands that write an output carry "-y", so both of the runs below hang until they are
  // stopped.
  test::FakeFfmpeg fake({.hangOn = "-y"});
  const std::vector<std::pair<const char*, std::function<Status(const ContextPtr&)>>> runs{
      {"compress",
       [](const ContextPtr& c) -> Status {
         if (auto made = CompressVideo("in.mp4", "o.mp4", 0, 180, true, c); !made) return fail(made.error());
         return {};
       }},
      {"sound", [](const ContextPtr& c) { return ExtractVideoAudio("in.mp4", "o.mp3", c); }},
  };
  for (const auto& [name, run] : runs) {
    auto context = Context::create();
    // A jthread joins when it goes out of scope, also when an ASSERT leaves the test early. It
    // holds its own copy of the context pointer, so the context lives until cancel has been
    // called.
    std::jthread stopper{[context] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      context->cancel();
    }};
    auto started = std::chrono::steady_clock::now();
    auto stopped = run(context);
    ASSERT_FALSE(stopped) << name;
    EXPECT_TRUE(errors::isCanceled(stopped.error())) << name << ": " << stopped.error().message();
    // The bound is wide to suit slow machines; without a kill the hanging tool would keep the call
    // waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << name;
  }
}

}  // namespace
}  // namespace mireval::media
