// Finding the band in which a film shows its own burnt-in subtitles, so that the blur can hide it
// without the user drawing it by hand. The film is looked at in a few dozen grey key frames spread over
// its whole length (never decoded frame by frame); the band is where text-like strokes keep appearing
// in the same rows while their content changes, centred and wide enough to be dialogue rather than a
// logo or a clock, and clear of the picture's sides, which a ticker runs off. It ends where the strokes
// (or the box behind them) of a good share of the pictures end, so a busy scene right behind the text
// in a few pictures cannot widen it. ffmpeg and ffprobe only. Blocks the calling thread for a few
// seconds (a few grabs run side by side); no state is kept, calls may overlap.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "media/frame_samples.hpp"

namespace mireval::media {

struct SubtitleBand {
  bool Found{false};
  int Top{0};            // source pixels, full width; 0 when not found
  int Height{0};         // source pixels; 0 when not found
  double Confidence{0};  // 0..1
};
void to_json(json::OrderedJson& j, const SubtitleBand& band);  // "found" "top" "height" "confidence"

// How far a detection has come, 0 to 100: rising, a few times a second at most, 100 once only when
// the band has been found (or found absent).
using BandProgress = std::function<void(int percent)>;

// Fails with "读取视频信息失败: …" (missing, not a video, no duration) or, when too few pictures could be
// grabbed, "未能读取足够的画面 (n/m)". A film without subtitles is a success with Found false. `progress`
// (may be empty) is called on this thread and the grabbing threads, one call at a time.
Result<SubtitleBand> DetectSubtitleBand(const std::string& video, const BandProgress& progress = {});

// The analysis on grabbed pictures (all of one size), in their pixel rows. Identical pictures (one key
// frame grabbed twice) count once.
SubtitleBand findSubtitleBand(const std::vector<GreyFrame>& frames);

}  // namespace mireval::media
