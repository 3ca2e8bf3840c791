/*
 * Covers reading ffprobe's answers in two halves. The rules tests feed fixed JSON to the parsers,
 * without a process or a file, and pin down which odd values count as zero and which are errors.
 * The probe tests then run the public functions on generated files and on a missing one.
 * Throughout, parseVideoInfo is the strict reader and parseVideoMediaInfo the lenient one.
 */
#include <gtest/gtest.h>

#include "media/probe.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

// Numbers may come as JSON numbers or as text. Fractions are cut, so 1920.7 gives 1920, and a
// minus sign is accepted. Null, a boolean, a missing key, text that is no number and text with a
// leading blank all give 0.
TEST(ProbeRulesTest, NumberOrTextAndFrameRate) {
  auto stream = json::Json::parse(
      R"({"sample_rate":"44100","channels":2,"width":1920.7,"height":"abc","a":null,"b":true,"c":"-3","d":" 5"})");
  const std::pair<const char*, int> numbers[] = {
      {"sample_rate", 44100}, {"channels", 2}, {"width", 1920}, {"height", 0}, {"a", 0}, {"b", 0}, {"c", -3}, {"d", 0},
      {"missing", 0}};
  for (const auto& [key, expected] : numbers) EXPECT_EQ(numberOrText(stream, key), expected) << key;

  // A rate is either a plain number or exactly two parts around a slash: 30000/1001 gives about
  // 29.97. A zero or negative denominator, a third part or a part that is no number gives 0 and no
  // error.
  const std::pair<const char*, double> rates[] = {{"0/0", 0},       {"25/1", 25}, {"30000/1001", 30000.0 / 1001},
                                                  {"30/-1", 0},     {"1/2/3", 0}, {"x/1", 0},
                                                  {"29.97", 29.97}, {"", 0}};
  for (const auto& [text, expected] : rates) EXPECT_DOUBLE_EQ(parseFrameRate(text), expected) << text;
}

// Converting a double outside the range of int is undefined behaviour in C++, so such sizes must
// be caught beforehand and read as 0. One bad field does not spoil the rest: the channel count of
// the same stream still arrives.
TEST(ProbeRulesTest, SizesBeyondAnIntCountAsUnknown) {
  auto info = parseVideoMediaInfo(R"({"streams":[
      {"codec_type":"video","codec_name":"rawvideo","width":6.47778e+118,"height":"99999999999","r_frame_rate":"25/1"},
      {"codec_type":"audio","codec_name":"aac","sample_rate":-1e300,"channels":2}],"format":{"duration":"1"}})");
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->Width, 0);
  EXPECT_EQ(info->Height, 0);
  EXPECT_EQ(info->AudioSampleRate, 0);
  EXPECT_EQ(info->AudioChannels, 2);
}

// The audio stream stands before the video, and a second audio stream follows: streams are found
// by type, and the first of a type wins, so the codec is aac at 44100 and not mp3 at 8000. Bit
// rates are cut to whole kbit/s, 128000 giving 128 and 999 giving 0.
TEST(ProbeRulesTest, VideoMediaInfoFromJson) {
  auto info = parseVideoMediaInfo(R"({"streams":[
      {"codec_type":"audio","codec_name":"aac","sample_rate":"44100","channels":2,"sample_fmt":"fltp","bit_rate":"128000"},
      {"codec_type":"video","codec_name":"h264","width":640,"height":"360","r_frame_rate":"30000/1001",
       "pix_fmt":"yuv420p","bit_rate":"999"},
      {"codec_type":"audio","codec_name":"mp3","sample_rate":"8000"}],
    "format":{"duration":"N/A"}})");
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->Width, 640);
  EXPECT_EQ(info->Height, 360);
  EXPECT_EQ(info->VideoCodec, "h264");
  EXPECT_EQ(info->PixelFormat, "yuv420p");
  EXPECT_NEAR(info->FrameRate, 29.97, 0.001);
  EXPECT_EQ(info->VideoBitrate, 0);  // 999 bit/s
  EXPECT_EQ(info->Duration, 0);      // N/A is no error here
  EXPECT_EQ(info->AudioCodec, "aac");
  EXPECT_EQ(info->AudioSampleRate, 44100);
  EXPECT_EQ(info->AudioChannels, 2);
  EXPECT_EQ(info->AudioSampleFormat, "fltp");
  EXPECT_EQ(info->AudioBitrate, 128);
}

// Each text goes through both parsers. Broken JSON, an empty stream list and a missing video
// stream fail in both. A width given as text, or a duration that is absent, "N/A" or no number,
// fails only in parseVideoInfo.
TEST(ProbeRulesTest, DecodingErrors) {
  struct Case {
    const char* json;
    const char* infoError;       // parseVideoInfo
    const char* mediaInfoError;  // parseVideoMediaInfo; nullptr: succeeds
  };
  const Case cases[] = {
      {"not json", "解析视频信息JSON失败: ", "解析视频信息JSON失败: "},
      {R"({"streams":[]})", "视频中没有找到任何流", "视频中没有找到任何流"},
      {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"3.0"}})", "视频中没有找到视频流",
       "视频中没有找到视频流"},
      {R"({"streams":[{"codec_type":"video","width":"320","height":180}],"format":{"duration":"1"}})",
       "解析视频信息JSON失败: ", nullptr},
      {R"({"streams":[{"codec_type":"video","width":320,"height":180}],"format":{"duration":"N/A"}})",
       "获取视频时长失败，请检查原视频是否正常", nullptr},
      {R"({"streams":[{"codec_type":"video","width":320,"height":180}]})", "获取视频时长失败，请检查原视频是否正常",
       nullptr},
      {R"({"streams":[{"codec_type":"video","width":320,"height":180}],"format":{"duration":"abc"}})",
       "failed to parse duration: ", nullptr},
  };
  for (const auto& c : cases) {
    auto info = parseVideoInfo(c.json);
    ASSERT_FALSE(info) << c.json;
    EXPECT_TRUE(info.error().message().starts_with(c.infoError)) << c.json << " → " << info.error().message();
    auto media = parseVideoMediaInfo(c.json);
    if (c.mediaInfoError) {
      ASSERT_FALSE(media) << c.json;
      EXPECT_TRUE(media.error().message().starts_with(c.mediaInfoError)) << media.error().message();
    } else {
      EXPECT_TRUE(media) << c.json;
    }
  }
  // The video stream is the second one here, so its size must not be read from stream 0.
  auto second = parseVideoInfo(R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":8,"height":6}],
                                   "format":{"duration":"2.5"}})");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->W, 8);
  EXPECT_EQ(second->D, 2.5);
}

// The name of the first film holds a blank and a quote, which must reach ffprobe unharmed as part
// of one argument.
TEST(ProbeTest, ProbesRealFiles) {
  test::TempDir dir;
  auto video = dir / "a b's.mp4";
  auto silent = dir / "silent.mp4";
  auto tone = dir / "tone.mp3";
  test::makeVideo(video, {.width = 320, .height = 180, .fps = 25, .seconds = 2, .sampleRate = 48000, .channels = 2});
  test::makeVideo(silent, {.seconds = 1, .sampleRate = 0});
  test::makeTone(tone, 1.5);

  auto info = GetVideoInfo(video.string());
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->W, 320);
  EXPECT_EQ(info->H, 180);
  EXPECT_NEAR(info->D, 2.0, 0.1);

  auto media = GetVideoMediaInfo(video.string());
  ASSERT_TRUE(media);
  EXPECT_EQ(media->FrameRate, 25);
  EXPECT_EQ(media->VideoCodec, "h264");
  EXPECT_EQ(media->AudioCodec, "aac");
  EXPECT_EQ(media->AudioSampleRate, 48000);
  EXPECT_EQ(media->AudioChannels, 2);

  EXPECT_EQ(HasAudioStream(video.string()), true);
  EXPECT_EQ(HasAudioStream(silent.string()), false);
  // A film without sound is no error: the call succeeds and leaves the audio codec empty.
  auto silentInfo = GetVideoMediaInfo(silent.string());
  ASSERT_TRUE(silentInfo);
  EXPECT_EQ(silentInfo->AudioCodec, "");

  // A pure sound file has a duration but no picture, so the first probe accepts it and
  // GetVideoInfo refuses it.
  auto toneLength = GetVideoDuration(tone.string());
  ASSERT_TRUE(toneLength);
  EXPECT_NEAR(*toneLength, 1.5, 0.1);
  auto toneInfo = GetVideoInfo(tone.string());
  ASSERT_FALSE(toneInfo);
  EXPECT_EQ(toneInfo.error().message(), "视频中没有找到视频流");
}

TEST(ProbeTest, MissingFileFailsEveryProbe) {
  test::TempDir dir;
  const std::string missing = (dir / "missing.mp4").string();
  EXPECT_FALSE(GetVideoDuration(missing));
  EXPECT_FALSE(GetVideoInfo(missing));
  auto sound = HasAudioStream(missing);
  ASSERT_FALSE(sound);  // not "no sound": the caller must be able to tell
  EXPECT_EQ(sound.error().message(), "exit status 1");
  auto media = GetVideoMediaInfo(missing);
  ASSERT_FALSE(media);
  EXPECT_TRUE(media.error().message().starts_with("获取视频信息失败: ")) << media.error().message();
}

}  // namespace
}  // namespace mireval::media
