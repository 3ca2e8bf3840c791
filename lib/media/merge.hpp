// Joining several videos into one by the cheapest strategy that works: stream copy when all inputs
// share their parameters, audio-only re-encode when only the sound differs, full re-encode otherwise.
// A cheaper strategy that fails (or whose result fails validation) falls back to the next. Everything
// runs on the caller's thread with ffmpeg (no cancellation) and blocks until done; no state is kept
// between calls. Concat lists are left in temp/ for the temp-folder cleanup.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/config.hpp"

namespace mireval::media {

struct VideoCompareResult {
  bool AllMatch{true};       // stream copy possible
  bool OnlyAudioDiff{true};  // video equal, every input has sound, sound parameters differ
  bool ResolutionsMatch{true};
  bool FrameRatesMatch{true};
  bool VideoCodecsMatch{true};
  bool PixelFormatsMatch{true};
};

// A merge's step: status 0 started, 2 a strategy chosen or a fall-back, 3 done, -1 failed; the text.
using MergeProgress = std::function<void(int status, const std::string& message)>;

// Reports its steps in order on this thread (`progress` may be empty). Fails with
// "至少需要2个视频文件才能合并" (no step reported), "检测视频信息失败: …", or the full re-encode's error.
Status MergeVideos(const config::Settings& settings, const MergeProgress& progress,
                   const std::vector<std::string>& inputs, const std::string& output);

// Probes every input once (logging what it found). Fails with "至少需要2个视频文件" or
// "获取视频信息失败: …".
Result<VideoCompareResult> CompareVideosInfo(const std::vector<std::string>& inputs);

// Stream copy through a concat list. Fails with "创建临时目录失败: …", "创建合并列表文件失败: …" or
// "视频合并失败: …".
Status MergeVideosByConcat(const std::vector<std::string>& inputs, const std::string& output);
// Video copied, audio re-encoded to AAC 44100 Hz stereo 128k; the same failures.
Status MergeVideosByAudioReEncode(const std::vector<std::string>& inputs, const std::string& output);
// Everything re-encoded at 30 fps to the first input's frame size (others scaled to fit and padded);
// with sound when at least one input has sound. Fails with "获取视频分辨率失败: …" or "视频合并失败: …".
Status MergeVideosByReEncode(const config::Settings& settings, const std::vector<std::string>& inputs,
                             const std::string& output);
// The output's length is within 1 % of the inputs' sum and it has a real video stream.
Status ValidateMergedVideo(const std::string& output, const std::vector<std::string>& inputs);

struct Resolution {
  int Width{0};
  int Height{0};
};
// W and H of GetVideoInfo, its error unchanged.
Result<Resolution> GetVideoResolution(const std::string& path);

}  // namespace mireval::media
