// What a media file contains, as ffprobe reports it: length, frame size, sound, and the stream
// parameters that decide how videos can be merged. Every probe runs ffprobe (the bundled one when
// present, else PATH: media/tools.hpp) from an argument list, reads only its standard output, and blocks
// until it ends. No state is kept; probes may run on any number of threads at once.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace mireval::media {

// Size and length of a video, plus the output parameters the narration assembly adds to it.
struct VideoInfo {
  int W{0};            // width of the first video stream
  int H{0};            // height of the first video stream
  double D{0};         // container length, seconds
  int TargetW{0};      // requested output width; 0 = W
  int TargetH{0};      // requested output height; 0 = H
  std::string CV;      // video encoder (GetGPUAcceleration)
  std::string Preset;  // the preset handed out with it
};
void to_json(json::OrderedJson& j, const VideoInfo& v);  // keys "w" "h" "d" "targetw" "targeth" "cv" "preset"

// The parameters that decide whether videos can be joined without re-encoding.
struct VideoMediaInfo {
  int Width{0};
  int Height{0};
  double Duration{0};
  double FrameRate{0};
  std::string VideoCodec;
  std::string PixelFormat;
  std::string AudioCodec;  // empty when the file has no audio stream
  int AudioBitrate{0};     // kbit/s
  int AudioSampleRate{0};  // Hz
  int AudioChannels{0};
  std::string AudioSampleFormat;
  int VideoBitrate{0};  // kbit/s
};
void to_json(json::OrderedJson& j, const VideoMediaInfo& v);  // the field names as keys

// Length in seconds of any file ffprobe reads (audio included). Fails with the run's error, or with the
// parse error when no number is printed (a container without duration prints "N/A").
Result<double> GetVideoDuration(const std::string& path);

// W, H and D only. Fails with the run's error unchanged, "解析视频信息JSON失败: …", "视频中没有找到任何流",
// "视频中没有找到视频流", "获取视频时长失败，请检查原视频是否正常" (no duration) or
// "failed to parse duration: …".
Result<VideoInfo> GetVideoInfo(const std::string& path);

// Whether the file has an audio stream. Fails with the run's error or the decoder's when ffprobe could
// not look (a missing or unreadable file): a caller that must not drop sound tells that from "no sound".
Result<bool> HasAudioStream(const std::string& path);

// The short name of the file's container as ffmpeg's muxers know it ("mov" for MP4 and QuickTime,
// "matroska", "avi", …): the first of the demuxer's names. Fails with the run's error, or when ffprobe
// names no format.
Result<std::string> GetContainerFormat(const std::string& path);

// Fails with "获取视频信息失败: …" (run), "解析视频信息JSON失败: …", "视频中没有找到任何流" or
// "视频中没有找到视频流"; unreadable single values are 0 or empty, not errors.
Result<VideoMediaInfo> GetVideoMediaInfo(const std::string& path);

// The decoding halves of the probes, on ffprobe's JSON text ("-of json").
Result<VideoInfo> parseVideoInfo(std::string_view ffprobeJson);
Result<VideoMediaInfo> parseVideoMediaInfo(std::string_view ffprobeJson);
// width, height, sample_rate, channels: a number loses its fraction, a text must be a decimal integer,
// anything else (missing, null, other types, other texts) is 0.
int numberOrText(const json::Json& stream, const char* key);
// "30000/1001" divides (a denominator of 0 or less gives 0), a plain number is read as it is, anything
// unreadable is 0.
double parseFrameRate(std::string_view rFrameRate);

}  // namespace mireval::media
