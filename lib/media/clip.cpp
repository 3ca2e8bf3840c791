/*
 * Cuts segments out of a source video and lays speech under them by building ffmpeg argument lists
 * and running them under the task's context. The scratch functions try a fast lossless encode
 * first and step down when it fails: a run shared by several cuts falls back to one run per cut,
 * and that to a plain cut followed by MergeVideoAndAudio. Cancellation stops this descent at once.
 * The test for a blurred band is written out in three places, which must agree for a fallback to
 * give the same picture.
 */
#include "media/clip.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "media/blur_band.hpp"
#include "media/ffmpeg_run.hpp"
#include "media/number_text.hpp"
#include "media/scratch_files.hpp"
#include "media/tools.hpp"

namespace mireval::media {
namespace {

// How a cut's picture is encoded.
struct PictureEncoding {
  std::string encoder;
  std::string preset;
  int crf{18};
};

// What the user may see: the quality every delivered cut has.
PictureEncoding deliveredEncoding(const std::string& encoder) {
  return {.encoder = encoder.empty() ? "libx264" : encoder, .preset = "slow", .crf = 18};
}

// A cut that only a later encode reads: lossless (x264 at CRF 0 with 8-bit pictures), as fast as x264
// goes, so the finished video is encoded once from pictures equal to the source's.
const PictureEncoding kScratchEncoding{.encoder = "libx264", .preset = "ultrafast", .crf = 0};

// Logs the whole argument list only when the run fails, and hands the status back unchanged so
// that callers can still tell cancellation from other errors.
Status runLoggingCommand(const Ffmpeg& command, const ContextPtr& context) {
  auto status = RunWithContext(command, context);
  if (!status) log::info("{}", fmt::join(command.Getcommand(), " "));
  return status;
}

bool present(const std::optional<std::string>& path) {
  return path && !path->empty();
}

Ffmpeg cutCommand(const ClipParams& params, const PictureEncoding& encoding) {
  Ffmpeg command = NewFfmpeg();
  command.AddSS(shortestDecimal(params.Start))
      .AddInput(params.Input)
      .AddT(clipLength(params.Start, params.End))
      .AddCV(encoding.encoder)
      .AddPreset(encoding.preset)
      .AddR(30)
      .AddCrf(encoding.crf);
  if (present(params.Speech)) {
    // A negative map with nothing mapped before it removes nothing: the source sound must be dropped
    // outright, or it would ride along under the blurred picture.
    command.AddAn();
  } else {
    // The question mark makes the map optional, so a source without sound is cut to a silent file
    // instead of failing the run.
    command.AddCA("aac").AddAr(22050).AddAc(1).AddMap("0:a?");
  }
  // A band starting at row 0 counts as no band. The blurred branch maps no picture itself: the
  // graph's unlabelled output joins the file on its own, and mapping 0:v as well would add the
  // unblurred picture as a second video stream.
  if (params.Blur == 1 && params.BlurTop != 0 && params.BlurHeight != 0) {
    addBlurBand(command, params.BlurTop, params.BlurHeight, "");
  } else {
    command.AddMap("0:v");
  }
  command.AddOutput(params.Output);
  return command;
}

}  // namespace

// For 1.2345..3.9999 the ends become 1234 and 3999 ms, which gives 2.765 s.
double clipLength(double start, double end) {
  auto millis = [](double seconds) { return static_cast<int64_t>(seconds * 1000); };
  return static_cast<double>(millis(end) - millis(start)) / 1000;
}

Status ClipVideoClips(const ContextPtr& context, const ClipParams& params, const std::string& encoder) {
  return runLoggingCommand(cutCommand(params, deliveredEncoding(encoder)), context);
}

Status ClipScratchCut(const ContextPtr& context, const ClipParams& params, const std::string& encoder) {
  auto fast = runLoggingCommand(cutCommand(params, kScratchEncoding), context);
  // A cancelled task returns here, as the slower encode below would only start work nobody wants.
  if (fast || errors::isCanceled(fast.error())) return fast;
  log::info("快速剪辑失败，改用常规编码: {}", fast.error().message());
  return ClipVideoClips(context, params, encoder);
}

Status ClipScratchCutWithSpeech(const ContextPtr& context, const ClipParams& params, const std::string& encoder,
                                const std::string& output) {
  // params.Speech is dereferenced below without a check, so the caller must have set it.
  const int volume = params.Volume.value_or(100);
  Ffmpeg command = NewFfmpeg();
  command.AddSS(shortestDecimal(params.Start))
      .AddInput(params.Input)
      .AddInput(*params.Speech)
      .AddT(clipLength(params.Start, params.End))
      .AddCV(kScratchEncoding.encoder)
      .AddPreset(kScratchEncoding.preset)
      .AddCA("aac")
      .AddAr(22050)
      .AddAc(1)
      .AddR(30)
      .AddCrf(kScratchEncoding.crf);
  // ffmpeg evaluates the expression itself: 50 gives volume=50/100, half as loud. At 100 the
  // filter is left out.
  if (volume != 100) command.AddFilterA(fmt::format("volume={}/100", volume));
  // The sound comes first, as in a cut that had its speech laid under it afterwards.
  command.AddMap("1:a");
  if (params.Blur == 1 && params.BlurTop != 0 && params.BlurHeight != 0) {
    // Unlike in cutCommand the blurred picture gets a label, so that it can be mapped by name
    // after the sound.
    addBlurBand(command, params.BlurTop, params.BlurHeight, "[v]");
    command.AddMap("[v]");
  } else {
    command.AddMap("0:v");
  }
  command.AddShortest().AddOutput(output);
  auto fast = runLoggingCommand(command, context);
  if (fast || errors::isCanceled(fast.error())) return fast;

  log::info("快速剪辑失败，改用常规编码: {}", fast.error().message());
  // params.Output is registered before the cut is made, so a partial file goes too when the cut
  // fails. It must differ from `output`, because the merge reads one while writing the other.
  ScratchFiles plain;
  plain.add(params.Output);
  // params still carries the speech, so this cut comes out without sound and the merge supplies
  // it.
  if (auto cut = ClipVideoClips(context, params, encoder); !cut) return cut;
  return MergeVideoAndAudio(context, params.Output, *params.Speech, output, volume);
}

namespace {

// One cut's share of a shared run: input 2k is the source seeked to the window, 2k+1 the speech.
void addSpeechCut(std::vector<std::string>& argv, std::vector<std::string>& graph, const SpeechCut& cut, size_t k) {
  const ClipParams& p = cut.params;
  const bool blurred = p.Blur == 1 && p.BlurTop != 0 && p.BlurHeight != 0;
  std::string picture = fmt::format("{}:v", 2 * k);
  if (blurred) {
    picture = fmt::format("[v{}]", k);
    // The index as tag keeps the inner labels of different cuts apart in the one graph.
    auto parts = blurBandParts(fmt::format("[{}:v]", 2 * k), p.BlurTop, p.BlurHeight, picture, std::to_string(k));
    graph.insert(graph.end(), parts.begin(), parts.end());
  }
  // ffmpeg applies output options to the next output file only, so each cut repeats the full set
  // and its path must come last.
  argv.insert(argv.end(), {"-map",    fmt::format("{}:a", 2 * k + 1),
                           "-map",    picture,
                           "-t",      fmt::format("{:.3f}", clipLength(p.Start, p.End)),
                           "-c:v",    kScratchEncoding.encoder,
                           "-preset", kScratchEncoding.preset,
                           "-c:a",    "aac",
                           "-ar",     "22050",
                           "-ac",     "1",
                           "-r",      "30",
                           "-crf",    std::to_string(kScratchEncoding.crf)});
  if (const int volume = p.Volume.value_or(100); volume != 100) {
    argv.insert(argv.end(), {"-filter:a", fmt::format("volume={}/100", volume)});
  }
  argv.insert(argv.end(), {"-shortest", "-y", toolPath(cut.output)});
}

// Puts all inputs first, then the one filter graph, then the outputs. addSpeechCut counts on
// exactly two inputs per cut, in the order of `cuts`.
std::vector<std::string> speechCutsCommand(const std::vector<SpeechCut>& cuts) {
  std::vector<std::string> argv{NewFfmpeg().Path};
  for (const auto& cut : cuts) {
    // Standing before the source's -i, -ss seeks that input alone; the speech after it is read
    // from its beginning.
    argv.insert(argv.end(), {"-ss", shortestDecimal(cut.params.Start), "-i", toolPath(cut.params.Input), "-i",
                             toolPath(cut.params.Speech.value_or(""))});
  }
  // Gathered apart from argv because the blur parts of all cuts are joined with ";" into a single
  // argument that goes in ahead of the outputs.
  std::vector<std::string> outputs, graph;
  for (size_t k = 0; k < cuts.size(); ++k) addSpeechCut(outputs, graph, cuts[k], k);
  if (!graph.empty()) argv.insert(argv.end(), {"-filter_complex", fmt::format("{}", fmt::join(graph, ";"))});
  argv.insert(argv.end(), outputs.begin(), outputs.end());
  return argv;
}

}  // namespace

Status ClipScratchCutsWithSpeech(const ContextPtr& context, const std::vector<SpeechCut>& cuts,
                                 const std::string& encoder) {
  if (cuts.size() == 1) return ClipScratchCutWithSpeech(context, cuts[0].params, encoder, cuts[0].output);
  // With no cuts there is nothing to run, and that counts as success.
  if (cuts.empty()) return {};
  auto argv = speechCutsCommand(cuts);
  auto shared = RunArgumentsWithContext(argv, context);
  if (shared || errors::isCanceled(shared.error())) return shared;
  log::info("{}", fmt::join(argv, " "));
  log::info("合并剪辑失败，改为逐段剪辑: {}", shared.error().message());
  // One status covers the whole shared run and does not tell which cut failed, so all of them are
  // made again. When one fails here, files of the cuts before it stay in place.
  for (const auto& cut : cuts) {
    if (auto one = ClipScratchCutWithSpeech(context, cut.params, encoder, cut.output); !one) return one;
  }
  return {};
}

Status MergeVideoAndAudio(const ContextPtr& context, const std::string& video, const std::string& speech,
                          const std::string& output, int volumePercent) {
  Ffmpeg command = NewFfmpeg();
  // The picture is copied without re-encoding, so this step costs it no quality; only the sound is
  // encoded.
  command.AddInput(video).AddCV("copy").AddCA("aac").AddAr(22050).AddAc(1);
  if (!speech.empty()) {
    // Speech of 7 s under a 10 s picture gives a 7 s file. Without speech neither this limit nor
    // volumePercent applies.
    command.AddInput(speech).AddMap("1:a").AddShortest();
    if (volumePercent != 100) command.AddFilterA(fmt::format("volume={}/100", volumePercent));
  } else {
    command.AddMap("0:a?");
  }
  command.AddMap("0:v").AddOutput(output);
  return runLoggingCommand(command, context);
}

}  // namespace mireval::media
