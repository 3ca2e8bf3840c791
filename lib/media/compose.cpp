#include "media/compose.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/utf8_path.hpp"
#include "config/paths.hpp"
#include "media/concat_list.hpp"
#include "media/encoder.hpp"
#include "media/ffmpeg_run.hpp"
#include "media/number_text.hpp"
#include "media/pending_output.hpp"
#include "media/probe.hpp"
#include "media/scratch_files.hpp"

namespace mireval::media {
namespace {

std::string escapeFilterPath(std::string path) {
  std::string out;
  for (char c : path) {
    switch (c) {
      case '\\':
        out += '/';
        break;
      case ':':
        out += "\\:";
        break;
      case ' ':
        out += "\\ ";
        break;
      // Leaves the graph's quoting, passes an escaped quote on to the option parser, reopens.
      case '\'':
        out += "\\'\\''";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Error processingFailed(const Error& cause) {
  return errors::wrap("视频处理失败: %w", cause);
}

// A copy of `video` whose picture is kept as it is and gets a silent track of the same length, so a
// composition can always map and mix the segment's sound.
Status copyWithSilentTrack(const ContextPtr& context, const std::string& video, const std::string& copy) {
  auto seconds = GetVideoDuration(video);
  if (!seconds) return fail(seconds.error());
  Ffmpeg command = NewFfmpeg();
  command.AddInput(video)
      .AddCV("copy")
      .AddCA("aac")
      .AddAr(22050)
      .AddAc(1)
      .AddFilter(fmt::format("anullsrc=r=22050:cl=mono:d={}[silence]", shortestDecimal(*seconds)))
      .AddMap("0:v")
      .AddMap("[silence]")
      .AddOutput(copy);
  return RunWithContext(command, context);
}

// The inputs as the composition reads them: a file without sound is replaced by a scratch copy with a
// silent track named after `stem`; files with sound are used unchanged.
Result<std::vector<std::string>> withSoundTracks(const ContextPtr& context, const std::vector<ComposeInput>& inputs,
                                                 const std::string& stem, ScratchFiles& scratch) {
  std::vector<std::string> out;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const ComposeInput& input = inputs[i];
    if (input.hasSound.value_or(false) || (!input.hasSound && HasAudioStream(input.path).value_or(false))) {
      out.push_back(input.path);
      continue;
    }
    auto copy = config::GetOutputDir(config::kTemp, "video", fmt::format("{}_{}.mp4", stem, i));
    if (!copy) return fail(copy.error());
    scratch.add(*copy);
    if (auto made = copyWithSilentTrack(context, input.path, *copy); !made) return fail(made.error());
    out.push_back(*copy);
  }
  return out;
}

// Runs the composition into a scratch file and moves the finished video to `output`.
Status runInto(Ffmpeg& command, const std::string& output, const ContextPtr& context) {
  auto pending = PendingOutput::create(output);
  if (!pending) return fail(errors::wrap("创建临时文件失败: %w", pending.error()));
  command.AddOutput(pending->path());
  if (auto run = RunWithContext(command, context); !run) return fail(processingFailed(run.error()));
  if (auto moved = pending->commit(); !moved) return fail(processingFailed(moved.error()));
  return {};
}

std::vector<ComposeInput> soundUnknown(const std::vector<std::string>& paths) {
  std::vector<ComposeInput> inputs;
  for (const auto& path : paths) inputs.push_back({.path = path, .hasSound = std::nullopt});
  return inputs;
}

// The video's own sound with the looping music under it, lasting as long as that sound. The music
// goes first: the mixer drops whatever it still holds of its first input when that input ends, and
// the music only starts flowing once the tool gets round to reading it, so a short video's sound put
// first would be cut off or lost entirely.
std::string musicMix(const std::string& musicLabel) {
  return musicLabel + "[0:a]amix=inputs=2:duration=shortest[aout]";
}

// The subtitle filter opens its files through the C runtime, which on Windows takes names in the ANSI
// code page, so a working folder with Chinese characters cannot be named to it. The tool runs in our
// working folder: a file inside it is named relative to it, anything else (another drive, a folder
// outside) by its full name.
std::string nameFromWorkingFolder(const std::string& path) {
  const std::filesystem::path full = utf8_path::pathOf(path);
  if (!full.is_absolute()) return path;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  const std::filesystem::path inside = full.lexically_normal().lexically_relative(cwd);
  if (inside.empty() || *inside.begin() == "..") return path;
  return utf8_path::textOf(inside);
}

// Adds the subtitle part when there is a subtitle file and answers the video map to use.
std::string addSubtitles(Ffmpeg& command, const std::string& subtitlePath) {
  if (subtitlePath.empty()) return "0:v";
  command.AddFilter(subtitleFilterPart(nameFromWorkingFolder(subtitlePath), nameFromWorkingFolder(fontsFolder())));
  return "[vs]";
}

Status composeOne(const ContextPtr& context, const config::Settings& settings, const ComposeInput& input,
                  const std::string& output, const std::string& music, int musicVolume,
                  const std::string& subtitlePath) {
  ScratchFiles scratch;
  auto sounding = withSoundTracks(context, {input}, config::MD5(output), scratch);
  if (!sounding) return fail(processingFailed(sounding.error()));

  Ffmpeg command = NewFfmpeg();
  command.AddInput(sounding->front());
  std::string audioMap = "0:a";
  if (!music.empty()) {
    command.AddInput(music)
        .AddFilter(fmt::format("[1:a]aloop=loop=-1:size=1e+09,volume={}/100[a1]", musicVolume))
        .AddFilter(musicMix("[a1]"));
    audioMap = "[aout]";
  }
  std::string videoMap = addSubtitles(command, subtitlePath);
  command.AddCV(GetGPUAcceleration(settings).Name).AddPreset("slow").AddCA("aac");
  command.AddMap(videoMap).AddMap(audioMap);
  return runInto(command, output, context);
}

}  // namespace

std::string fontsFolder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return "fonts";
  return utf8_path::textOf(cwd / "fonts");
}

std::string subtitleFilterPart(const std::string& subtitlePath, const std::string& fonts) {
  return fmt::format("[0:v]ass='{}:fontsdir={}'[vs]", escapeFilterPath(subtitlePath), escapeFilterPath(fonts));
}

Status ComposeSingleVideo(const ContextPtr& context, const config::Settings& settings, const std::string& input,
                          const std::string& output, const std::string& music, int musicVolume,
                          const std::string& subtitlePath) {
  return composeOne(context, settings, {.path = input, .hasSound = std::nullopt}, output, music, musicVolume,
                    subtitlePath);
}

Status MergeAndProcessVideosSimple(const ContextPtr& context, const config::Settings& settings,
                                   const std::vector<std::string>& inputs, const std::string& output,
                                   const std::string& music, int musicVolume, const std::string& subtitlePath) {
  return ComposeSegments(context, settings, soundUnknown(inputs), output, music, musicVolume, subtitlePath);
}

Status ComposeSegments(const ContextPtr& context, const config::Settings& settings,
                       const std::vector<ComposeInput>& inputs, const std::string& output, const std::string& music,
                       int musicVolume, const std::string& subtitlePath) {
  if (inputs.empty()) return fail(errors::make("没有视频文件"));
  if (inputs.size() == 1)
    return composeOne(context, settings, inputs.front(), output, music, musicVolume, subtitlePath);
  const std::string stem = config::MD5(output);
  auto listPath = config::GetOutputDir(config::kTemp, "video", stem + ".txt");
  if (!listPath) return fail(errors::wrap("创建临时文件失败: %w", listPath.error()));
  ScratchFiles scratch;
  scratch.add(*listPath);

  auto sounding = withSoundTracks(context, inputs, stem, scratch);
  if (!sounding) return fail(processingFailed(sounding.error()));
  if (auto written = file_io::writeAll(*listPath, concatListText(*sounding, Separators::ForwardSlashes), 0644);
      !written) {
    return fail(errors::wrap("写入列表文件失败：%w", written.error()));
  }

  Ffmpeg command = NewFfmpeg();
  command.AddConcatFile(*listPath).AddAvoidNegative("make_zero");
  std::string audioMap = "0:a";
  if (!music.empty()) {
    command.AddInput(music)
        .AddFilter(fmt::format("[{}:a]aloop=loop=-1:size=1e+09,volume={}/100,aformat=sample_fmts=s16:"
                               "sample_rates=22050:channel_layouts=mono[bgm]",
                               1, musicVolume))
        .AddFilter(musicMix("[bgm]"));
    audioMap = "[aout]";
  }
  std::string videoMap = addSubtitles(command, subtitlePath);
  command.AddCV(GetGPUAcceleration(settings).Name)
      .AddPreset("slow")
      .AddCA("aac")
      .AddAr(22050)
      .AddAc(1)
      .AddR(30)
      .AddCrf(18);
  command.AddMap(videoMap).AddMap(audioMap);
  return runInto(command, output, context);
}

}  // namespace mireval::media
