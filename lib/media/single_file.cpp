/*
 * Each operation builds a fresh ffmpeg command, runs it and returns the outcome, keeping no state
 * between calls. CompressVideo and ExtractVideoAudio run under the caller's context, while the
 * others use the plain Run. ExtractKeyFrames first asks ffprobe for the length and then runs
 * ffmpeg once per picture through extractFrame.
 */
#include "media/single_file.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "base/utf8_path.hpp"
#include "media/blur_band.hpp"
#include "media/encoder.hpp"
#include "media/ffmpeg_run.hpp"
#include "media/number_text.hpp"
#include "media/probe.hpp"

namespace mireval::media {

Result<std::string> CompressVideo(const std::string& input, const std::string& output,
                                  std::optional<double> startSeconds, std::optional<double> lengthSeconds,
                                  bool dropAudio, const ContextPtr& context, const OutputSeconds& progress) {
  Ffmpeg command = NewFfmpeg();
  // The cut needs both values; when either is missing the whole input is compressed.
  if (startSeconds && lengthSeconds) command.AddSS(shortestDecimal(*startSeconds)).AddT(*lengthSeconds);
  // A rate of 3 thins the picture heavily: ten seconds of input give about 30 frames.
  command.AddInput(input).AddCV("libx264").AddPreset("ultrafast").AddBv("500k").AddBa("128k").AddR(3);
  if (dropAudio) command.AddAn().AddMap("0:v");
  command.AddOutput(output);
  if (auto run = RunWithProgress(command, context, output + ".progress", progress); !run) {
    return fail(errors::wrap("压缩失败：%w", run.error()));
  }
  return output;
}

Status AddBlurArea(const config::Settings& settings, const std::string& input, const std::string& output, int top,
                   int height) {
  Ffmpeg command = NewFfmpeg();
  command.AddInput(input).AddCV(GetGPUAcceleration(settings).Name).AddPreset("medium").AddCA("copy");
  addBlurBand(command, top, height, "[out]");
  // Explicit maps switch off ffmpeg's own stream choice, so the sound must be named as well; the
  // question mark lets an input without sound pass. The [out] label must match the one given to
  // addBlurBand.
  command.AddMap("[out]").AddMap("0:a?");
  // ffmpeg picks the container from the output's extension; a name without one keeps the source's.
  if (utf8_path::pathOf(output).extension().empty()) {
    auto format = GetContainerFormat(input);
    if (!format) return fail(errors::wrap("执行错误:%w", format.error()));
    command.AddFormat(*format);
  }
  command.AddOutput(output);
  if (auto run = Run(command); !run) return fail(errors::wrap("执行错误:%w", run.error()));
  return {};
}

namespace {
constexpr double kLastFrameMargin = 0.1;  // seconds; more than a frame at any usual rate
}  // namespace

Status ExtractKeyFrames(const std::string& video, const std::string& folder) {
  auto duration = GetVideoDuration(video);
  if (!duration) return fail(duration.error());
  auto seed = std::chrono::system_clock::now().time_since_epoch().count();
  std::mt19937_64 generator{static_cast<std::uint64_t>(seed)};
  std::uniform_real_distribution<double> unit{0.0, 1.0};
  // The moments are drawn independently, so the pictures need not follow the order of the video.
  // The first failure ends the loop.
  for (int i = 1; i <= 3; ++i) {
    // The range excludes 1.0, but rounding in some standard libraries can return it, hence the
    // repeated draw. In a 10 second video a draw of 0.995 means 9.95, which the cap lowers to 9.9;
    // a video shorter than the margin gives 0.
    double draw = unit(generator);
    while (draw >= 1.0) draw = unit(generator);
    auto picture = utf8_path::textOf(utf8_path::pathOf(folder) / fmt::format("frame_{}.jpg", i));
    // A moment in the container's last fraction of a frame lies past the last picture: ffmpeg then
    // writes nothing and still succeeds. Stay a little before the end, and never report a missing
    // picture as made.
    double seconds = std::min(draw * *duration, std::max(0.0, *duration - kLastFrameMargin));
    if (auto made = extractFrame(video, picture, seconds); !made) return made;
    if (!std::filesystem::exists(utf8_path::pathOf(picture))) return fail(errors::format("未能提取画面: {}", picture));
  }
  return {};
}

Status extractFrame(const std::string& video, const std::string& picture, double seconds) {
  Ffmpeg command = NewFfmpeg();
  // Rounding to two decimals shifts the moment by at most 0.005 s, well within kLastFrameMargin. A
  // successful run does not prove that a picture was written, so a caller that needs one must
  // check.
  command.AddSS(fmt::format("{:.2f}", seconds)).AddInput(video).AddQv(2).AddVframes(1).AddOutput(picture);
  return Run(command);
}

Status ExtractAudio(const std::string& input, const std::string& output, double startSeconds, double lengthSeconds) {
  Ffmpeg command = NewFfmpeg();
  // The sound settings equal those in MergeAudio, so extracted pieces already have the format of
  // the joined file.
  command.AddSS(shortestDecimal(startSeconds))
      .AddInput(input)
      .AddT(lengthSeconds)
      .AddCA("pcm_s16le")
      .AddAr(22050)
      .AddAc(1)
      .AddMap("a")
      .AddOutput(output);
  return Run(command);
}

Status MergeAudio(const std::vector<std::string>& pieces, const std::string& output) {
  Ffmpeg command = NewFfmpeg();
  for (const auto& piece : pieces) command.AddInput(piece);
  // The concat filter has no input labels, so ffmpeg links the inputs to it in order and n must
  // equal their number: three pieces give "concat=n=3:v=0:a=1[a]".
  command.AddCA("pcm_s16le")
      .AddAr(22050)
      .AddAc(1)
      .AddFilter(fmt::format("concat=n={}:v=0:a=1[a]", pieces.size()))
      .AddMap("[a]")
      .AddOutput(output);
  return Run(command);
}

Status ExtractVideoAudio(const std::string& input, const std::string& output, const ContextPtr& context) {
  Ffmpeg command = NewFfmpeg();
  // The format is stated outright, so the result is MP3 whatever the output's extension.
  command.AddInput(input).AddCA("libmp3lame").AddAr(16000).AddAc(1).AddMap("a").AddFormat("mp3").AddOutput(output);
  if (auto run = RunWithContext(command, context); !run) return fail(errors::wrap("提取音频失败: %w", run.error()));
  return {};
}

}  // namespace mireval::media
