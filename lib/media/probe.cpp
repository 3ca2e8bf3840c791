/*
 * Runs ffprobe and turns what it prints into typed values. Each probe goes through runProbe; the
 * two that fill a struct hand the JSON to parseVideoInfo or parseVideoMediaInfo, which start no
 * process and share decodeStreams and firstStream. Where a file has several streams of a kind, the
 * first one counts. The parsers differ in strictness: parseVideoInfo fails on a missing length or
 * a size given as text, while parseVideoMediaInfo leaves unreadable single values at 0 or empty.
 */
#include "media/probe.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/process.hpp"
#include "media/number_text.hpp"
#include "media/tools.hpp"

namespace mireval::media {
namespace {

const char* const kMediaEntries =
    "stream=codec_type,width,height,r_frame_rate,codec_name,bit_rate,pix_fmt,sample_rate,channels,sample_fmt";

// ffprobe's standard output; stderr is kept apart and dropped.
Result<std::string> runProbe(std::vector<std::string> args, const std::string& path) {
  args.insert(args.begin(), ffprobeProgram());
  args.push_back(toolPath(path));
  auto outcome = process::run({.argv = std::move(args), .capture = process::Capture::Separate});
  if (!outcome) return fail(outcome.error());
  if (!outcome->succeeded()) return fail(process::failure(*outcome));
  return std::move(outcome->output);
}

// A missing key and a value of another type both read as empty, so a bit_rate given as a JSON
// number counts as absent.
std::string text(const json::Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The pointer leads into `streams`, which must outlive it; null means there is no stream of that
// type.
const json::Json* firstStream(const json::Json& streams, std::string_view codecType) {
  auto it = std::find_if(streams.begin(), streams.end(),
                         [&](const json::Json& s) { return s.is_object() && text(s, "codec_type") == codecType; });
  return it == streams.end() ? nullptr : &*it;
}

std::string formatDuration(const json::Json& root) {
  auto format = root.find("format");
  if (format == root.end() || !format->is_object()) return {};
  return text(*format, "duration");
}

int kilobits(const json::Json& stream) {
  std::string rate = text(stream, "bit_rate");
  if (rate.empty()) return 0;
  // Integer division drops the remainder: "128500" gives 128. "N/A" is no integer and gives 0.
  return static_cast<int>(parseDecimalInteger(rate).value_or(0) / 1000);
}

// The root is kept beside the streams because the length is read from its "format" object.
struct Decoded {
  json::Json root;
  json::Json streams;
};

// The document and its stream list, or the shared decoding and no-stream errors.
Result<Decoded> decodeStreams(std::string_view ffprobeJson) {
  auto root = json::parse(ffprobeJson);
  if (!root) return fail(errors::wrap("解析视频信息JSON失败: %v", root.error()));
  if (!root->is_object()) return fail(errors::make("解析视频信息JSON失败: not a JSON object"));
  // A missing list becomes an empty one and ends in the no-stream error, while null or another
  // type is a decoding error.
  json::Json streams = root->value("streams", json::Json::array());
  if (!streams.is_array()) return fail(errors::make("解析视频信息JSON失败: \"streams\" is not a list"));
  if (streams.empty()) return fail(errors::make("视频中没有找到任何流"));
  return Decoded{std::move(*root), std::move(streams)};
}

// The frame size must be numeric here: a text in its place is a decoding error.
Status checkNumericSize(const json::Json& streams) {
  for (const auto& stream : streams) {
    if (!stream.is_object()) continue;
    for (const char* key : {"width", "height"}) {
      auto it = stream.find(key);
      // Absent and null sizes pass, since audio streams normally have none; numberOrText later
      // reads them as 0.
      if (it != stream.end() && !it->is_null() && !it->is_number()) {
        return fail(errors::format("解析视频信息JSON失败: cannot decode {} into field \"{}\" of type int",
                                   it->type_name(), key));
      }
    }
  }
  return {};
}

}  // namespace

void to_json(json::OrderedJson& j, const VideoInfo& v) {
  j = {{"w", v.W},   {"h", v.H},          {"d", v.D}, {"targetw", v.TargetW}, {"targeth", v.TargetH},
       {"cv", v.CV}, {"preset", v.Preset}};
}

void to_json(json::OrderedJson& j, const VideoMediaInfo& v) {
  j = {{"Width", v.Width},
       {"Height", v.Height},
       {"Duration", v.Duration},
       {"FrameRate", v.FrameRate},
       {"VideoCodec", v.VideoCodec},
       {"PixelFormat", v.PixelFormat},
       {"AudioCodec", v.AudioCodec},
       {"AudioBitrate", v.AudioBitrate},
       {"AudioSampleRate", v.AudioSampleRate},
       {"AudioChannels", v.AudioChannels},
       {"AudioSampleFormat", v.AudioSampleFormat},
       {"VideoBitrate", v.VideoBitrate}};
}

// No real file has a size or a rate beyond int; such a number (or a damaged one) counts as unknown.
int asInt(double value) {
  // The range test is negated so that NaN, which fails both comparisons, also gives 0. Casting NaN
  // or an out-of-range double to int would be undefined behaviour.
  if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(value);
}

int numberOrText(const json::Json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end()) return 0;
  if (it->is_number()) return asInt(it->get<double>());
  // ffprobe prints sample_rate as text: "48000" gives 48000, while "48000.5" is not a decimal
  // integer and gives 0.
  if (it->is_string()) return asInt(static_cast<double>(parseDecimalInteger(it->get<std::string>()).value_or(0)));
  return 0;
}

double parseFrameRate(std::string_view rate) {
  if (rate.find('/') == std::string_view::npos) return parseDouble(rate).value_or(0);
  auto slash = rate.find('/');
  std::string_view numerator = rate.substr(0, slash);
  std::string_view denominator = rate.substr(slash + 1);
  if (denominator.find('/') != std::string_view::npos) return 0;
  auto num = parseDouble(numerator);
  auto den = parseDouble(denominator);
  // "30000/1001" gives about 29.97, and "0/0" gives 0 instead of NaN.
  if (!num || !den || *den <= 0) return 0;
  return *num / *den;
}

Result<VideoInfo> parseVideoInfo(std::string_view ffprobeJson) {
  auto decoded = decodeStreams(ffprobeJson);
  if (!decoded) return fail(decoded.error());
  // This looks at every stream before the video one is picked, so a text size in an audio entry
  // fails too. Without it numberOrText would accept the text "1920" as a width.
  if (auto numeric = checkNumericSize(decoded->streams); !numeric) return fail(numeric.error());
  const json::Json* video = firstStream(decoded->streams, "video");
  if (!video) return fail(errors::make("视频中没有找到视频流"));
  VideoInfo info;
  info.W = numberOrText(*video, "width");
  info.H = numberOrText(*video, "height");
  std::string duration = formatDuration(decoded->root);
  // ffprobe's "N/A" would otherwise surface as a number-parsing error instead of the message about
  // the length.
  if (duration.empty() || duration == "N/A") return fail(errors::make("获取视频时长失败，请检查原视频是否正常"));
  auto seconds = parseDouble(duration);
  if (!seconds) return fail(errors::wrap("failed to parse duration: %v", seconds.error()));
  info.D = *seconds;
  return info;
}

Result<VideoMediaInfo> parseVideoMediaInfo(std::string_view ffprobeJson) {
  auto decoded = decodeStreams(ffprobeJson);
  if (!decoded) return fail(decoded.error());
  const json::Json* video = firstStream(decoded->streams, "video");
  if (!video) return fail(errors::make("视频中没有找到视频流"));
  VideoMediaInfo info;
  info.Width = numberOrText(*video, "width");
  info.Height = numberOrText(*video, "height");
  info.VideoCodec = text(*video, "codec_name");
  info.PixelFormat = text(*video, "pix_fmt");
  info.FrameRate = parseFrameRate(text(*video, "r_frame_rate"));
  info.VideoBitrate = kilobits(*video);
  // An absent, "N/A" or damaged length stays 0 here, whereas parseVideoInfo makes it an error.
  if (std::string duration = formatDuration(decoded->root); !duration.empty()) {
    info.Duration = parseDouble(duration).value_or(0);
  }
  if (const json::Json* audio = firstStream(decoded->streams, "audio")) {
    info.AudioCodec = text(*audio, "codec_name");
    info.AudioSampleRate = numberOrText(*audio, "sample_rate");
    info.AudioChannels = numberOrText(*audio, "channels");
    info.AudioSampleFormat = text(*audio, "sample_fmt");
    info.AudioBitrate = kilobits(*audio);
  }
  return info;
}

Result<double> GetVideoDuration(const std::string& path) {
  auto out =
      runProbe({"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1"}, path);
  if (!out) return fail(out.error());
  std::string_view printed = *out;
  const char* blanks = " \t\r\n\v\f";
  // ffprobe ends its line with a newline, which parseDouble would refuse. On blank output
  // find_first_not_of returns npos, so min limits the cut to the whole text; on the next line npos
  // + 1 wraps to 0, the view stays empty and parseDouble reports the error.
  printed.remove_prefix(std::min(printed.find_first_not_of(blanks), printed.size()));
  printed = printed.substr(0, printed.find_last_not_of(blanks) + 1);
  return parseDouble(printed);
}

Result<VideoInfo> GetVideoInfo(const std::string& path) {
  // codec_type is requested although VideoInfo has no such field, because firstStream finds the
  // video stream by it.
  auto out = runProbe({"-v", "error", "-show_entries", "stream=codec_type,width,height", "-show_entries",
                       "format=duration", "-of", "json"},
                      path);
  if (!out) return fail(out.error());
  return parseVideoInfo(*out);
}

Result<bool> HasAudioStream(const std::string& path) {
  auto out =
      runProbe({"-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_type", "-of", "json"}, path);
  if (!out) return fail(out.error());
  auto root = json::parse(*out);
  if (!root) return fail(root.error());
  if (!root->is_object()) return fail(errors::make("ffprobe printed no JSON object"));
  auto streams = root->find("streams");
  // Only audio streams were selected, so an empty or absent list means no sound. decodeStreams
  // would not do here, as it makes an empty list an error.
  return streams != root->end() && streams->is_array() && !streams->empty();
}

Result<std::string> GetContainerFormat(const std::string& path) {
  auto out = runProbe(
      {"-v", "error", "-show_entries", "format=format_name", "-of", "default=noprint_wrappers=1:nokey=1"}, path);
  if (!out) return fail(out.error());
  std::string_view names = *out;
  // The cut falls at the first comma or line end: "mov,mp4,m4a" becomes "mov".
  names = names.substr(0, names.find_first_of(", \t\r\n"));
  if (names.empty()) return fail(errors::format("ffprobe named no container format for {}", path));
  return std::string{names};
}

Result<VideoMediaInfo> GetVideoMediaInfo(const std::string& path) {
  auto out = runProbe(
      {"-v", "error", "-show_entries", kMediaEntries, "-show_entries", "format=duration", "-of", "json"}, path);
  // Only run errors get this prefix; decoding errors from parseVideoMediaInfo are returned with
  // their own messages.
  if (!out) return fail(errors::wrap("获取视频信息失败: %w", out.error()));
  return parseVideoMediaInfo(*out);
}

}  // namespace mireval::media
