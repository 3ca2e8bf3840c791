// Grey pictures of a video at chosen moments, for analyses that look at a film as a whole without
// decoding it frame by frame. Each picture is the key frame at or just before its moment (key frames
// only, so a seek costs one decode); a few short ffmpeg runs, each grabbing a dozen moments into a private
// temporary folder, go side by side under a time limit. No state is kept; calls may run on any number of
// threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace mireval::media {

// One 8-bit grey picture, rows top to bottom, `width` bytes each.
struct GreyFrame {
  double seconds{0};  // the moment asked for (the key frame shown may lie a little before it)
  int width{0};
  int height{0};
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// `count` moments spread evenly over [duration·skip, duration·(1−skip)], in order.
std::vector<double> spreadMoments(double duration, int count, double skip);

struct FrameRequest {
  std::string video;
  std::vector<double> moments;
  int width{0};  // the size the pictures are delivered in (ffmpeg scales when it differs from the video's)
  int height{0};
  // Key frames only (fast; the one at or before each moment). Off: the exact moment, decoded from the
  // key frame before it, for videos whose key frames lie too far apart to show anything in between.
  bool keyFramesOnly{true};
  int parallel{2};           // tool runs at once
  int timeLimitSeconds{60};  // per tool run
  // Told after each tool run how many of the moments have been tried so far (rising, never twice the
  // same count) and how many there are; called on the grabbing threads, one call at a time. May be empty.
  std::function<void(std::size_t tried, std::size_t total)> onProgress;
};

// The pictures that could be grabbed, in the order of the moments; a moment whose grab fails, times out
// or yields no whole picture is left out. Fails only when nothing came and the tool (or the temporary
// folder) could not be had at all.
Result<std::vector<GreyFrame>> grabGreyFrames(const FrameRequest& request);

}  // namespace mireval::media
