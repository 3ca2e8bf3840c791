#include "analysis/film_pass.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/process.hpp"

namespace mireval::cloud::analysis {
namespace {

constexpr double kSceneThreshold = 0.3;
// A crude scaler is enough to tell one shot from the next, and the finer ones cost as much as decoding.
constexpr const char* kSceneScale = "scale=160:90:flags=fast_bilinear";

int even(double value) {
  return std::max(2, static_cast<int>(std::lround(value / 2)) * 2);
}

std::string number(double value) {
  return fmt::format("{:.3f}", value);
}

std::vector<std::string> commandFor(const Stretch& s, const std::optional<BandCut>& cut, double rate) {
  std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostats", "-nostdin", "-loglevel", "info"};
  if (s.start > 0) argv.insert(argv.end(), {"-ss", number(s.start)});
  if (s.length > 0) argv.insert(argv.end(), {"-t", number(s.length)});
  // Only the pictures other pictures are built from (I and P): a film's B pictures are half its decoding,
  // and several of the rest every second are plenty for two band samples and for finding cuts.
  // The loop filter only smooths block edges; skipping it lets the error of the reference pictures grow
  // until the next key picture, which the band's averaged samples and the coarse shot scale don't feel.
  // One decoding thread: the analysis decodes a stretch per core already, and a decoder's own threads
  // would only wait on each other and copy frames between them.
  argv.insert(argv.end(), {"-skip_frame", "bidir", "-skip_loop_filter", "all", "-threads", "1", "-an", "-sn", "-dn",
                           "-i", "file:" + s.path});
  // Every decoded picture's score is printed: a cut lies between the picture that scores and the one
  // before it, and with the B pictures skipped those can be a few frames apart.
  const std::string scenes = fmt::format("{},select=gte(scene\\,0),metadata=print:key=lavfi.scene_score", kSceneScale);
  if (!cut) {
    argv.insert(argv.end(), {"-vf", scenes, "-f", "null", "-"});
    return argv;
  }
  const std::string band = fmt::format("fps={},crop=iw:{}:0:{},scale={}:{},format=gray", number(rate), cut->height,
                                       cut->top, cut->outWidth, cut->outHeight);
  argv.insert(argv.end(),
              {"-filter_complex", fmt::format("[0:v]split=2[a][b];[a]{}[band];[b]{}[scenes]", band, scenes), "-map",
               "[band]", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1", "-map", "[scenes]", "-f", "null", "-"});
  return argv;
}

// The metadata filter's lines: "... pts_time:12.5" for every picture, then "lavfi.scene_score=0.41".
// A cut is placed halfway between the picture that scores above the threshold and the one before it.
std::vector<double> sceneMoments(const std::string& log, double offset) {
  std::vector<double> moments;
  std::istringstream lines(log);
  std::optional<double> before;
  std::optional<double> current;
  auto numberAfter = [](const std::string& line, std::string_view key) -> std::optional<double> {
    auto at = line.find(key);
    if (at == std::string::npos) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(line.data() + at + key.size(), line.data() + line.size(), value);
    return ec == std::errc{} ? std::optional{value} : std::nullopt;
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Parsed_metadata") == std::string::npos) continue;
    if (auto time = numberAfter(line, "pts_time:")) {
      before = std::exchange(current, time);
    } else if (auto score = numberAfter(line, "lavfi.scene_score="); score && *score > kSceneThreshold && current) {
      const double at = before ? (*before + *current) / 2 : *current;
      if (at > 0) moments.push_back(offset + at);
    }
  }
  return moments;
}

std::vector<media::GreyFrame> framesOf(const std::string& bytes, const BandCut& cut, double firstSecond, double rate) {
  const std::size_t size = static_cast<std::size_t>(cut.outWidth) * cut.outHeight;
  std::vector<media::GreyFrame> frames;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    frames.push_back(media::GreyFrame{.seconds = firstSecond + static_cast<double>(frames.size()) / rate,
                                      .width = cut.outWidth,
                                      .height = cut.outHeight,
                                      .pixels = {bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + size)}});
  }
  return frames;
}

}  // namespace

BandCut BandCut::of(int top, int height, int width, int maxHeight) {
  // A band kept at its own size is cut a row shorter rather than stretched to the even height the raw
  // pictures need: stretching 113 rows to 114 resamples every row of the text, and the blurred glyphs
  // were misread twice as often.
  if (height <= maxHeight) {
    const int rows = std::max(2, height - height % 2);
    return {.top = top, .height = rows, .outWidth = even(width), .outHeight = rows};
  }
  const double factor = static_cast<double>(maxHeight) / height;
  return {.top = top, .height = height, .outWidth = even(width * factor), .outHeight = even(height * factor)};
}

std::vector<Stretch> slicesOf(const std::string& path, double duration, double sliceSeconds) {
  std::vector<Stretch> slices;
  for (double start = 0; start < duration; start += sliceSeconds) {
    slices.push_back({.path = path, .offset = 0, .start = start, .length = std::min(sliceSeconds, duration - start)});
  }
  return slices;
}

Result<StretchPictures> readStretch(const Stretch& stretch, const std::optional<BandCut>& cut, double rate,
                                    const ContextPtr& context) {
  process::Options options{
      .argv = commandFor(stretch, cut, rate), .capture = process::Capture::Separate, .context = context};
  if (cut) {
    const double seconds = stretch.length > 0 ? stretch.length : 3600.0 * 4;
    options.outputLimit = static_cast<std::size_t>(std::ceil(seconds * rate + 4)) * cut->outWidth * cut->outHeight;
  }
  auto outcome = process::run(options);
  if (!outcome) return fail(outcome.error());
  if (!outcome->succeeded()) {
    if (outcome->killedByUs) return fail(errors::canceled());
    auto tail = outcome->errorOutput.substr(outcome->errorOutput.size() -
                                            std::min<std::size_t>(300, outcome->errorOutput.size()));
    return fail(errors::format("读取画面失败 ({}): {}", process::failure(*outcome).message(), tail));
  }
  const double origin = stretch.offset + stretch.start;
  StretchPictures pictures{.bands = {}, .sceneChanges = sceneMoments(outcome->errorOutput, origin)};
  if (cut) pictures.bands = framesOf(outcome->output, *cut, origin, rate);
  return pictures;
}

}  // namespace mireval::cloud::analysis
