#include "media/subtitle_band.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "media/probe.hpp"

namespace mireval::media {
namespace {

constexpr int kMaxMoments = 48;
constexpr int kMinMoments = 16;
constexpr double kSecondsPerMoment = 2;                 // a short film has few key frames; more grabs would repeat them
constexpr double kSkippedEnds = 0.02;                   // openings and credits rarely hold dialogue
constexpr double kMaxAnalysedPixels = 1920.0 * 1080.0;  // larger pictures are looked at scaled down
constexpr int kMinPicturesDivisor = 3;                  // at least a third of the grabs must succeed
constexpr int kMinPictures = 6;

int parallelGrabs() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
}

// Key frames far apart answer several moments with the same picture: only different ones count.
std::size_t distinctPictures(const std::vector<GreyFrame>& frames) {
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i == 0 || frames[i].pixels != frames[i - 1].pixels) ++distinct;
  }
  return distinct;
}

int momentCount(double seconds) {
  return std::clamp(static_cast<int>(seconds / kSecondsPerMoment), kMinMoments, kMaxMoments);
}

// The grabs' share of the whole detection: the first pass fills most of it; the rare second pass (exact
// moments) the rest, so the figure never falls back.
constexpr int kFirstPassShare = 90;
constexpr int kSecondPassShare = 9;

std::function<void(std::size_t, std::size_t)> passProgress(const BandProgress& progress, int from, int share) {
  if (!progress) return {};
  return [&progress, from, share](std::size_t tried, std::size_t total) {
    if (total > 0) progress(from + static_cast<int>(share * tried / total));
  };
}

}  // namespace

void to_json(json::OrderedJson& j, const SubtitleBand& band) {
  j = json::OrderedJson{
      {"found", band.Found}, {"top", band.Top}, {"height", band.Height}, {"confidence", band.Confidence}};
}

Result<SubtitleBand> DetectSubtitleBand(const std::string& video, const BandProgress& told) {
  // Passes the figure on only when it has risen: the page shows it as is.
  int shown = -1;
  BandProgress progress;
  if (told) {
    progress = [&told, &shown](int percent) {
      if (percent <= shown) return;
      shown = percent;
      told(percent);
    };
  }
  auto info = GetVideoInfo(video);
  if (!info) return fail(errors::wrap("读取视频信息失败: %w", info.error()));
  if (info->W <= 0 || info->H <= 0) return fail(errors::make("视频尺寸未知"));
  const double factor = std::min(1.0, std::sqrt(kMaxAnalysedPixels / (double{1} * info->W * info->H)));
  FrameRequest request{.video = video,
                       .moments = spreadMoments(info->D, momentCount(info->D), kSkippedEnds),
                       .width = std::max(16, static_cast<int>(std::lround(info->W * factor))),
                       .height = std::max(16, static_cast<int>(std::lround(info->H * factor))),
                       .parallel = parallelGrabs(),
                       .timeLimitSeconds = 60,
                       .onProgress = passProgress(progress, 0, kFirstPassShare)};
  const auto wanted = request.moments.size();
  const std::size_t needed = std::max<std::size_t>(kMinPictures, wanted / kMinPicturesDivisor);
  auto frames = grabGreyFrames(request);
  if (frames && distinctPictures(*frames) < needed) {
    // Key frames too far apart (a short clip with one at its start): seek to the exact moments instead.
    request.keyFramesOnly = false;
    request.onProgress = passProgress(progress, kFirstPassShare, kSecondPassShare);
    frames = grabGreyFrames(request);
  }
  if (!frames) return fail(frames.error());
  if (frames->size() < needed) return fail(errors::format("未能读取足够的画面 ({}/{})", frames->size(), wanted));
  SubtitleBand band = findSubtitleBand(*frames);
  if (progress) progress(100);
  if (!band.Found) return band;
  // Back to source pixels, rounding outwards so the band never shrinks.
  const double toSource = static_cast<double>(info->H) / request.height;
  const int top = static_cast<int>(std::floor(band.Top * toSource));
  const int bottom = std::min(info->H, static_cast<int>(std::ceil((band.Top + band.Height) * toSource)));
  band.Top = top;
  band.Height = bottom - top;
  return band;
}

}  // namespace mireval::media
