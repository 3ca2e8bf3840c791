/*
 * Joins videos into one file by the cheapest method that their properties allow. MergeVideos
 * probes the inputs through CompareVideosInfo, then tries a plain stream copy when everything
 * matches, or a copy of the picture with new sound when only the sound differs. Both go through a
 * concat list file and are checked by ValidateMergedVideo; if either fails, the full re-encode
 * through a filter graph takes over. Progress is reported as a status number with a message: 0 at
 * the start, 2 for a chosen method, 3 for success and -1 for failure.
 */
#include "media/merge.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "config/paths.hpp"
#include "media/concat_list.hpp"
#include "media/encoder.hpp"
#include "media/ffmpeg_run.hpp"
#include "media/probe.hpp"

namespace mireval::media {
namespace {

void logMediaInfo(size_t index, const VideoMediaInfo& info) {
  const std::string ordinal = index == 0 ? "第0个" : fmt::format("第{}个", index);
  log::info("[CompareVideosInfo] {}视频信息 - 分辨率:{}x{} 帧率:{:.2f} 视频编码:{} 频编码:{} 采样率:{} 声道:{}",
            ordinal, info.Width, info.Height, info.FrameRate, info.VideoCodec, info.AudioCodec, info.AudioSampleRate,
            info.AudioChannels);
  // Only the first video, the one the others are compared with, is also logged as a whole record.
  if (index == 0) log::line(json::OrderedJson(info).dump());
}

// The bit rate is left out on purpose of the comparison: inputs that differ only there still count
// as having the same sound.
bool sameSound(const VideoMediaInfo& a, const VideoMediaInfo& b) {
  return a.AudioCodec == b.AudioCodec && a.AudioSampleRate == b.AudioSampleRate && a.AudioChannels == b.AudioChannels;
}

// Writes the concat list of `inputs` into temp/ under a name no other merge uses at the same time.
Result<std::string> writeConcatList(const std::vector<std::string>& inputs) {
  auto folder = config::GetOutputDir(config::kTemp, "", "");
  if (!folder) return fail(errors::wrap("创建临时目录失败: %w", folder.error()));
  auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string path = utf8_path::textOf(utf8_path::pathOf(*folder) / fmt::format("concat_list_{}.txt", nanos));
  std::string text = concatListText(inputs, Separators::Keep);
  if (auto written = config::WriteFile(path, text); !written) {
    return fail(errors::wrap("创建合并列表文件失败: %w", written.error()));
  }
  return path;
}

// The picture is copied in both modes, so the inputs' video streams have to be alike already;
// CompareVideosInfo establishes that for MergeVideos. With reEncodeAudio the sound is brought to
// AAC, 44100 Hz and stereo.
Status mergeThroughList(const std::vector<std::string>& inputs, const std::string& output, bool reEncodeAudio) {
  auto list = writeConcatList(inputs);
  if (!list) return fail(list.error());
  Ffmpeg command = NewFfmpeg();
  command.AddConcatFile(*list).AddCV("copy");
  if (reEncodeAudio) {
    command.AddCA("aac").AddAr(44100).AddAc(2).AddBa("128k");
  } else {
    command.AddCA("copy");
  }
  command.AddOutput(output);
  if (auto run = Run(command); !run) return fail(errors::wrap("视频合并失败: %w", run.error()));
  return {};
}

// For two inputs with sound the graph is a scale and pad chain ending in [v0], one ending in [v1],
// then "[v0][0:a][v1][1:a]concat=n=2:v=1:a=1[outv][outa]". The closing labels are the ones
// MergeVideosByReEncode maps, so the two have to change together.
std::string reEncodeGraph(size_t count, Resolution size, bool withAudio) {
  std::string graph;
  for (size_t i = 0; i < count; ++i) {
    graph +=
        fmt::format("[{}:v]scale=w={}:h={}:force_original_aspect_ratio=decrease,pad={}:{}:(ow-iw)/2:(oh-ih)/2[v{}];", i,
                    size.Width, size.Height, size.Width, size.Height, i);
  }
  for (size_t i = 0; i < count; ++i) {
    // concat takes its pads segment by segment, picture before sound, so the labels are
    // interleaved rather than grouped by kind.
    graph += withAudio ? fmt::format("[v{}][{}:a]", i, i) : fmt::format("[v{}]", i);
  }
  graph += withAudio ? fmt::format("concat=n={}:v=1:a=1[outv][outa]", count)
                     : fmt::format("concat=n={}:v=1:a=0[outv]", count);
  return graph;
}

void removeOutput(const std::string& output) {
  // Removing a file that does not exist is no error, and other failures are ignored as well.
  std::error_code ignored;
  std::filesystem::remove(utf8_path::pathOf(output), ignored);
}

}  // namespace

Result<Resolution> GetVideoResolution(const std::string& path) {
  auto info = GetVideoInfo(path);
  if (!info) return fail(info.error());
  return Resolution{info->W, info->H};
}

// Probes the inputs in order and stops at the first one that cannot be read. Equality with the
// first video is enough to show that all are equal, so the others are not compared with each
// other.
Result<VideoCompareResult> CompareVideosInfo(const std::vector<std::string>& inputs) {
  if (inputs.size() < 2) return fail(errors::make("至少需要2个视频文件"));
  std::vector<VideoMediaInfo> infos;
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto info = GetVideoMediaInfo(inputs[i]);
    if (!info) return fail(errors::wrap("获取视频信息失败: %w", info.error()));
    logMediaInfo(i, *info);
    infos.push_back(std::move(*info));
  }
  VideoCompareResult result;
  // This reference stays valid because infos no longer grows from here on.
  const VideoMediaInfo& first = infos.front();
  for (size_t i = 1; i < infos.size(); ++i) {
    const VideoMediaInfo& other = infos[i];
    // The flags are only ever cleared in this loop, so they depend on being true in a fresh
    // result.
    if (other.Width != first.Width || other.Height != first.Height) result.ResolutionsMatch = false;
    // Compared exactly, without tolerance: 29.97 against 30 is a mismatch.
    if (other.FrameRate != first.FrameRate) result.FrameRatesMatch = false;
    if (other.VideoCodec != first.VideoCodec) result.VideoCodecsMatch = false;
    if (other.PixelFormat != first.PixelFormat) result.PixelFormatsMatch = false;
  }
  const bool videoMatches =
      result.ResolutionsMatch && result.FrameRatesMatch && result.VideoCodecsMatch && result.PixelFormatsMatch;
  bool allHaveAudio = true;
  bool audioSame = true;
  // When the picture differs, the two sound flags keep their initial true; that does no harm, as
  // both results below also require videoMatches.
  if (videoMatches) {
    for (size_t i = 0; i < infos.size(); ++i) {
      log::info("[CompareVideosInfo] 视频 {} 音频信息 - 编码:{} 采样率:{} 声道:{} BitRate:{}", i, infos[i].AudioCodec,
                infos[i].AudioSampleRate, infos[i].AudioChannels, infos[i].AudioBitrate);
      // An empty codec name stands for no sound. Silent inputs therefore set neither OnlyAudioDiff
      // nor AllMatch, and MergeVideos sends them to the full re-encode.
      allHaveAudio = allHaveAudio && !infos[i].AudioCodec.empty();
      audioSame = audioSame && sameSound(infos[i], first);
    }
  }
  // At most one of the two results can be true, since they need opposite values of audioSame.
  result.OnlyAudioDiff = videoMatches && allHaveAudio && !audioSame;
  result.AllMatch = videoMatches && allHaveAudio && audioSame;
  return result;
}

Status MergeVideosByConcat(const std::vector<std::string>& inputs, const std::string& output) {
  return mergeThroughList(inputs, output, false);
}

Status MergeVideosByAudioReEncode(const std::vector<std::string>& inputs, const std::string& output) {
  return mergeThroughList(inputs, output, true);
}

Status MergeVideosByReEncode(const config::Settings& settings, const std::vector<std::string>& inputs,
                             const std::string& output) {
  // Has to come first, because front() on an empty vector is undefined.
  if (inputs.empty()) return fail(errors::make("视频合并失败: 没有视频文件"));
  // The first input sets the output size; the others are scaled and padded to it.
  auto size = GetVideoResolution(inputs.front());
  if (!size) return fail(errors::wrap("获取视频分辨率失败: %w", size.error()));
  bool withAudio = false;
  Ffmpeg command = NewFfmpeg();
  for (const auto& input : inputs) {
    withAudio = HasAudioStream(input).value_or(false) || withAudio;
    command.AddInput(input);
  }
  // Only the encoder's name is taken from the choice; the preset that comes with it is replaced by
  // "medium".
  command.AddCV(GetGPUAcceleration(settings).Name).AddPreset("medium");
  if (withAudio) command.AddCA("aac").AddAr(44100).AddAc(2).AddBa("128k");
  command.AddR(30).AddCrf(18).AddFilter(reEncodeGraph(inputs.size(), *size, withAudio)).AddMap("[outv]");
  // The graph defines [outa] only when it was built with sound, and ffmpeg fails on a map to an
  // unknown label.
  if (withAudio) command.AddMap("[outa]");
  command.AddOutput(output);
  if (auto run = Run(command); !run) return fail(errors::wrap("视频合并失败: %w", run.error()));
  return {};
}

// Checks the merged file's length against the sum of the inputs, then that it has a video codec
// and a positive size. An input whose duration cannot be read fails the check too, although the
// output itself may be fine.
Status ValidateMergedVideo(const std::string& output, const std::vector<std::string>& inputs) {
  auto merged = GetVideoInfo(output);
  if (!merged) return fail(errors::wrap("无法读取合并后的视频: %w", merged.error()));
  log::line(json::OrderedJson(*merged).dump());
  double expected = 0;
  for (const auto& input : inputs) {
    auto seconds = GetVideoDuration(input);
    if (!seconds) return fail(errors::wrap("无法读取输入视频時長: %w", seconds.error()));
    expected += *seconds;
  }
  const double diff = std::abs(merged->D - expected);
  // The tolerance is one percent of the expected total. Three clips of 20 seconds allow 0.6
  // seconds, so a difference of 0.5 passes and one of 0.7 fails.
  if (diff > 0.01 * expected) {
    return fail(errors::format("合并后视频时長不符: 上步预计={:.2f}秒, 实际={:.2f}秒, 误差={:.2f}秒", expected,
                               merged->D, diff));
  }
  // Probed a second time because the codec and the size checked below are read from this other
  // record.
  auto info = GetVideoMediaInfo(output);
  if (!info) return fail(errors::wrap("无法读取合并后视频信息: %w", info.error()));
  log::line(json::OrderedJson(*info).dump());
  if (info->VideoCodec.empty()) return fail(errors::make("合并后视频缺少有效的视频流"));
  if (info->Width <= 0 || info->Height <= 0) {
    return fail(errors::format("合并后视频分辨率不有效: {}x{}", info->Width, info->Height));
  }
  log::info("[ValidateMergedVideo] 合并后视频验证成功 - 时長:{:.2f}秒 分辨率:{}x{} 帧率:{:.2f} 视频编码:{}",
            info->Duration, info->Width, info->Height, info->FrameRate, info->VideoCodec);
  return {};
}

Status MergeVideos(const config::Settings& settings, const MergeProgress& progress,
                   const std::vector<std::string>& inputs, const std::string& output) {
  if (inputs.size() < 2) return fail(errors::make("至少需要2个视频文件才能合并"));
  // The callback may be empty; going through step spares each report its own test.
  auto step = [&progress](int status, const std::string& message) {
    if (progress) progress(status, message);
  };
  step(0, fmt::format("开始合并 {} 个视频文件", inputs.size()));
  auto compared = CompareVideosInfo(inputs);
  if (!compared) {
    step(-1, "检测视频信息失败");
    return fail(errors::wrap("检测视频信息失败: %w", compared.error()));
  }
  // A cheaper strategy whose run fails goes on silently; one whose result fails validation says so and
  // removes what it wrote before the next one starts.
  auto attempt = [&](const char* chosen, const char* fallBack, auto strategy) {
    step(2, chosen);
    if (!strategy(inputs, output)) return false;
    if (ValidateMergedVideo(output, inputs)) {
      step(3, "合并视频成功！");
      return true;
    }
    step(2, fallBack);
    removeOutput(output);
    return false;
  };
  // The && keeps the strategy from running at all unless the comparison allows it.
  if (compared->AllMatch &&
      attempt("检测到所有视频参数一致，使用快速合并方式", "快速合并失败，进行重新编码合并", MergeVideosByConcat)) {
    return {};
  }
  // Not a second chance after a failed fast merge: OnlyAudioDiff is false whenever AllMatch is
  // true, so that case goes straight on to the full re-encode.
  if (compared->OnlyAudioDiff && attempt("检测到仅音频参数不一致，使用音频重编码方式合并",
                                         "仅编码音频合并失败，进行重新完整编码合并", MergeVideosByAudioReEncode)) {
    return {};
  }
  step(2, "检测到视频不一致，使用完整重编码方式合并");
  if (auto merged = MergeVideosByReEncode(settings, inputs, output); !merged) {
    // The message is passed on as it is, because MergeVideosByReEncode has already put its context
    // in front.
    step(-1, merged.error().message());
    return merged;
  }
  step(3, "合并完成！使用完整重编码方式");
  return {};
}

}  // namespace mireval::media
