/*
 * Builds and runs the ffmpeg commands that cut one window out of a film and lay a speech recording
 * under a finished cut. ClipVideoClips re-encodes the picture and drops the source sound when
 * speech is given; MergeVideoAndAudio then copies that picture unchanged and adds the speech.
 */
#include "media/clip.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "media/ffmpeg_run.hpp"
#include "media/number_text.hpp"

namespace mireval::media {
namespace {

Status runLoggingCommand(const Ffmpeg& command, const ContextPtr& context) {
  auto status = RunWithContext(command, context);
  // The command line is logged only on failure, so that it can be run again by hand.
  if (!status) log::info("{}", fmt::join(command.Getcommand(), " "));
  return status;
}

bool present(const std::optional<std::string>& path) { return path && !path->empty(); }

}  // namespace

// Cuts both ends down to whole milliseconds before subtracting: 1.2345 to 3.9999 gives 3999 - 1234
// = 2765, so 2.765 seconds.
double clipLength(double start, double end) {
  auto millis = [](double seconds) { return static_cast<int64_t>(seconds * 1000); };
  return static_cast<double>(millis(end) - millis(start)) / 1000;
}

Status ClipVideoClips(const ContextPtr& context, const ClipParams& params, const std::string& encoder) {
  Ffmpeg command = NewFfmpeg();
  command.AddSS(shortestDecimal(params.Start))
      .AddInput(params.Input)
      .AddT(clipLength(params.Start, params.End))
      .AddCV(encoder.empty() ? "libx264" : encoder)
      .AddPreset("slow")
      .AddR(30)
      .AddCrf(18);
  if (present(params.Speech)) {
    // A negative map with nothing mapped before it removes nothing: the source sound must be dropped
    // outright, or it would ride along under the blurred picture.
    command.AddAn();
  } else {
    command.AddCA("aac").AddAr(22050).AddAc(1).AddMap("0:a?");
  }
  // A top or height of 0 turns the blur off. The overlay's unlabelled output goes into the file by
  // itself; mapping 0:v as well would add the unblurred picture as a second stream.
  if (params.Blur == 1 && params.BlurTop != 0 && params.BlurHeight != 0) {
    command.AddFilter("[0:v]split=2[main][tmp]")
        .AddFilter(fmt::format("[tmp]crop=iw:{}:0:{},boxblur=10:10[fg]", params.BlurHeight, params.BlurTop))
        .AddFilter(fmt::format("[main][fg]overlay=0:{}", params.BlurTop));
  } else {
    command.AddMap("0:v");
  }
  command.AddOutput(params.Output);
  return runLoggingCommand(command, context);
}

Status MergeVideoAndAudio(const ContextPtr& context, const std::string& video, const std::string& speech,
                          const std::string& output, int volumePercent) {
  Ffmpeg command = NewFfmpeg();
  command.AddInput(video).AddCV("copy").AddCA("aac").AddAr(22050).AddAc(1);
  if (!speech.empty()) {
    command.AddInput(speech).AddMap("1:a").AddShortest();
    // 150 becomes volume=150/100, one and a half times as loud; 100 needs no filter.
    if (volumePercent != 100) command.AddFilterA(fmt::format("volume={}/100", volumePercent));
  } else {
    command.AddMap("0:a?");
  }
  command.AddMap("0:v").AddOutput(output);
  return runLoggingCommand(command, context);
}

}  // namespace mireval::media
