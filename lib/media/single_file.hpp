// Small media operations on one file (or a few sound pieces) for the material import and the media
// tools: each runs ffmpeg once (ExtractKeyFrames: a probe and three runs) on the caller's thread, blocks
// until done, and leaves partial outputs where the tool wrote them. The import's two long runs take a
// cancellation context (a stop kills the tool at once); the others are short. No state is kept; calls
// may run side by side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "config/config.hpp"
#include "media/ffmpeg_progress.hpp"

namespace mireval::media {

// A small 3 fps x264 copy at 500k for upload. Start and length apply only when both are given;
// `dropAudio` leaves the sound out. Answers `output`; fails with "压缩失败：…" (with "context canceled"
// inside when `context` was cancelled). `progress` (may be empty) hears the seconds written so far.
Result<std::string> CompressVideo(const std::string& input, const std::string& output,
                                  std::optional<double> startSeconds, std::optional<double> lengthSeconds,
                                  bool dropAudio, const ContextPtr& context = nullptr,
                                  const OutputSeconds& progress = {});

// Blurs the full-width band [top, top+height) of the whole video (the band must be at least 40 pixels
// high), copying the sound if any; encoder from GetGPUAcceleration(settings). An output without an
// extension is written in the source's container. Fails with "执行错误:…".
Status AddBlurArea(const config::Settings& settings, const std::string& input, const std::string& output, int top,
                   int height);

// Three JPEG pictures folder/frame_1.jpg … frame_3.jpg at random moments of the video (not sorted).
// Fails with the duration probe's error (then no picture is written) or the first failed extraction.
Status ExtractKeyFrames(const std::string& video, const std::string& folder);

// One high-quality JPEG at `seconds` (printed with two decimals). Fails with the run's error.
Status extractFrame(const std::string& video, const std::string& picture, double seconds);

// A stretch of sound as 16-bit PCM mono 22050 Hz (the output's extension picks the container). A source
// without sound fails. Fails with the run's error.
Status ExtractAudio(const std::string& input, const std::string& output, double startSeconds, double lengthSeconds);

// Sound pieces joined end to end in list order as 16-bit PCM mono 22050 Hz. Fails with the run's error.
Status MergeAudio(const std::vector<std::string>& pieces, const std::string& output);

// The sound of a video as MP3, mono 16000 Hz. Fails with "提取音频失败: …", as CompressVideo for `context`.
Status ExtractVideoAudio(const std::string& input, const std::string& output, const ContextPtr& context = nullptr);

}  // namespace mireval::media
