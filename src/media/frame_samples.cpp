/*
 * Takes small grey pictures from a film at given moments, one ffmpeg process per picture.
 * spreadMoments chooses the moments, and grabGreyFrames runs grabOne for them in parallel and
 * collects what succeeded in the order of the request. A moment that yields no picture is left
 * out, so callers may get fewer frames than they asked for.
 */
#include "media/frame_samples.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/bounded_parallel.hpp"
#include "base/process.hpp"
#include "media/tools.hpp"

namespace mireval::media {
namespace {

std::vector<std::string> grabArguments(const FrameRequest& request, double seconds) {
  return {ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-nostdin",
          // Only key frames are decoded and the seek stops at the one before the moment: one decode per
          // picture, however long the film.
          "-skip_frame", "nokey", "-noaccurate_seek", "-ss", fmt::format("{:.3f}", seconds), "-i", request.video,
          "-map", "0:v:0", "-frames:v", "1", "-vf",
          fmt::format("scale={}:{}:flags=area,format=gray", request.width, request.height), "-f", "rawvideo",
          "pipe:1"};
}

struct Grab {
  double seconds{0};
  std::optional<GreyFrame> frame;
  std::optional<Error> startError;
};

void grabOne(const FrameRequest& request, Grab& grab) {
  const std::size_t size = static_cast<std::size_t>(request.width) * request.height;
  // One byte more than a picture is allowed through, so that oversized output shows up as a wrong
  // size: 320 by 180 needs 57600 bytes and the limit is 57601.
  auto outcome = process::run({.argv = grabArguments(request, grab.seconds),
                               .capture = process::Capture::Separate,
                               .timeLimit = std::chrono::seconds{request.timeLimitSeconds},
                               .outputLimit = size + 1});
  if (!outcome) {
    grab.startError = outcome.error();
    return;
  }
  if (!outcome->succeeded() || outcome->output.size() != size) return;
  GreyFrame frame{.seconds = grab.seconds, .width = request.width, .height = request.height, .pixels = {}};
  frame.pixels.assign(outcome->output.begin(), outcome->output.end());
  grab.frame = std::move(frame);
}

}  // namespace

// Leaves out the share `skip` at both ends: 100 seconds, 5 moments and 0.1 give 10, 30, 50, 70 and
// 90. A single moment falls in the middle, which also avoids dividing by zero.
std::vector<double> spreadMoments(double duration, int count, double skip) {
  std::vector<double> moments;
  if (count <= 0 || duration <= 0) return moments;
  const double first = duration * skip;
  const double span = duration * (1 - 2 * skip);
  for (int i = 0; i < count; ++i) {
    moments.push_back(count == 1 ? first + span / 2 : first + span * i / (count - 1));
  }
  return moments;
}

Result<std::vector<GreyFrame>> grabGreyFrames(const FrameRequest& request) {
  std::vector<Grab> grabs;
  for (double seconds : request.moments) grabs.push_back({.seconds = seconds});
  // The list has its full length before the workers start, and each worker writes only its own
  // element, so no lock is needed.
  parallel::forEachBounded(grabs, static_cast<std::size_t>(std::max(1, request.parallel)),
                           [&](Grab& grab) { grabOne(request, grab); });
  std::vector<GreyFrame> frames;
  for (auto& grab : grabs) {
    if (grab.frame) frames.push_back(std::move(*grab.frame));
  }
  // A start error is reported only when no picture came back at all; if the processes ran but gave
  // nothing usable, the result is an empty list.
  if (frames.empty()) {
    auto failed = std::ranges::find_if(grabs, [](const Grab& g) { return g.startError.has_value(); });
    if (failed != grabs.end()) return fail(*failed->startError);
  }
  return frames;
}

}  // namespace mireval::media
