/*
 * Grabs small grey pictures of a video by letting ffmpeg write raw files that are read back into
 * memory. grabGreyFrames cuts the moments into batches and works on them in parallel; each batch
 * gets its own temporary folder and one ffmpeg run, and falls back to one run per moment when that
 * run fails. Threads share only the progress count, which a mutex guards. The results are gathered
 * afterwards in batch order, so the moments' order survives whichever run ends first.
 */
#include "media/frame_samples.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "base/bounded_parallel.hpp"
#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "media/tools.hpp"

namespace mireval::media {
namespace {

namespace fs = std::filesystem;

// Moments grabbed by one ffmpeg run. Starting the tool costs more than seeking and decoding one key
// frame, so each run opens the video once per moment and writes one picture per opening.
constexpr std::size_t kMomentsPerRun = 12;

// A private folder for one run's pictures, removed with everything in it.
class PictureFolder {
 public:
  static Result<PictureFolder> create() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return fail(errors::format("temp folder: {}", ec.message()));
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
      fs::path path = base / fmt::format("mireval-frames-{:08x}", random());
      // create_directory answers false without an error when the name already exists, so a folder
      // belonging to another run is never adopted; the loop then draws a new name, eight at most.
      if (fs::create_directory(path, ec)) return PictureFolder{std::move(path)};
    }
    return fail(errors::format("mkdir in {}: {}", utf8_path::textOf(base), ec ? ec.message() : "name taken"));
  }
  // The source's path is emptied explicitly, since its destructor would otherwise delete the
  // folder now owned by the new object.
  PictureFolder(PictureFolder&& other) noexcept : path_{std::exchange(other.path_, {})} {}
  PictureFolder& operator=(PictureFolder&&) = delete;
  ~PictureFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  fs::path picture(std::size_t i) const { return path_ / fmt::format("{}.gray", i); }

 private:
  explicit PictureFolder(fs::path path) : path_{std::move(path)} {}
  fs::path path_;
};

// One ffmpeg run's share of the work. After runBatch, frames holds one slot per moment at the same
// index, empty where no picture came; startError is set when the folder or the tool could not be
// had.
struct Batch {
  std::vector<double> moments;
  std::vector<std::optional<GreyFrame>> frames;
  std::optional<Error> startError;
};

// Input i and output i belong together. For the moments 10 and 20 the video is opened twice, as
// inputs 0 and 1, and the maps "0:v:0" and "1:v:0" write 0.gray and 1.gray.
std::vector<std::string> batchArguments(const FrameRequest& request, const std::vector<double>& moments,
                                        const PictureFolder& folder) {
  std::vector<std::string> argv{ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  for (double seconds : moments) {
    // One decoding thread each: the runs already go side by side. Key frames only, with the seek
    // stopping at the one before the moment: one decode per picture, however long the film.
    argv.insert(argv.end(), {"-threads", "1"});
    // These are input options, so they have to be repeated before each "-i".
    if (request.keyFramesOnly) argv.insert(argv.end(), {"-skip_frame", "nokey", "-noaccurate_seek"});
    argv.insert(argv.end(), {"-ss", fmt::format("{:.3f}", seconds), "-i", toolPath(request.video)});
  }
  // Grey raw video is one byte per pixel without header or padding, which is what lets readPicture
  // check a file by its size.
  const std::string filter = fmt::format("scale={}:{}:flags=area,format=gray", request.width, request.height);
  for (std::size_t i = 0; i < moments.size(); ++i) {
    argv.insert(argv.end(), {"-map", fmt::format("{}:v:0", i), "-frames:v", "1", "-vf", filter, "-f", "rawvideo",
                             utf8_path::textOf(folder.picture(i))});
  }
  return argv;
}

std::optional<GreyFrame> readPicture(const fs::path& path, const FrameRequest& request, double seconds) {
  // The cast comes first so that the product is computed in size_t rather than int.
  const std::size_t size = static_cast<std::size_t>(request.width) * request.height;
  std::error_code ec;
  // Only an exact size is accepted: 32x18 has to give 576 bytes. This turns away missing, empty
  // and half-written files alike.
  if (fs::file_size(path, ec) != size || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  GreyFrame frame{.seconds = seconds, .width = request.width, .height = request.height, .pixels = {}};
  frame.pixels.resize(size);
  if (!in.read(reinterpret_cast<char*>(frame.pixels.data()), static_cast<std::streamsize>(size))) return std::nullopt;
  return frame;
}

// Runs one batch; answers false when the tool ran but failed as a whole (an unreadable moment spoils
// the run for all of them).
bool runBatch(const FrameRequest& request, Batch& batch) {
  // Sized before anything can fail, so the early returns below also leave one slot per moment;
  // grabBatch relies on that when it calls front().
  batch.frames.assign(batch.moments.size(), std::nullopt);
  auto folder = PictureFolder::create();
  if (!folder) {
    batch.startError = folder.error();
    // True here means that trying the moments singly is pointless, not that pictures were made.
    return true;
  }
  auto outcome = process::run({.argv = batchArguments(request, batch.moments, *folder),
                               .capture = process::Capture::Combined,
                               .timeLimit = std::chrono::seconds{request.timeLimitSeconds},
                               .outputLimit = 64u << 10});
  if (!outcome) {
    batch.startError = outcome.error();
    return true;
  }
  // Read whatever the exit status was, since a failed or timed-out run may have finished some
  // pictures. This has to happen before the folder is destroyed on return.
  for (std::size_t i = 0; i < batch.moments.size(); ++i) {
    batch.frames[i] = readPicture(folder->picture(i), request, batch.moments[i]);
  }
  // A timeout counts as final: retrying twelve moments singly could cost twelve more time limits.
  return outcome->succeeded() || outcome->timedOut;
}

void grabBatch(const FrameRequest& request, Batch& batch) {
  // A batch of one is not retried, as that would repeat the same run.
  if (runBatch(request, batch) || batch.moments.size() == 1) return;
  // Find the moments that can be grabbed one by one.
  for (std::size_t i = 0; i < batch.moments.size(); ++i) {
    // Pictures the failed run did deliver are kept.
    if (batch.frames[i]) continue;
    Batch single{.moments = {batch.moments[i]}, .frames = {}, .startError = {}};
    runBatch(request, single);
    batch.frames[i] = std::move(single.frames.front());
  }
}

}  // namespace

// For a duration of 100, 5 moments and a skip of 0.1, first is 10 and span is 80, giving 10, 30,
// 50, 70 and 90. A single moment lands in the middle, at 50, which also avoids dividing by zero. A
// count or duration of zero or less gives an empty list.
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
  std::vector<Batch> batches;
  // 30 moments become batches of 12, 12 and 6.
  for (std::size_t at = 0; at < request.moments.size(); at += kMomentsPerRun) {
    auto end =
        request.moments.begin() + static_cast<std::ptrdiff_t>(std::min(request.moments.size(), at + kMomentsPerRun));
    batches.push_back(
        {.moments = {request.moments.begin() + static_cast<std::ptrdiff_t>(at), end}, .frames = {}, .startError = {}});
  }
  std::mutex progressMutex;
  std::size_t tried = 0;
  // A parallel value below 1 is raised to 1. Each call writes only to its own batch, so the
  // pictures need no lock.
  parallel::forEachBounded(batches, static_cast<std::size_t>(std::max(1, request.parallel)), [&](Batch& batch) {
    grabBatch(request, batch);
    if (!request.onProgress) return;
    // Held across the callback as well, so that reports arrive one at a time and in rising order.
    std::lock_guard lock{progressMutex};
    tried += batch.moments.size();
    request.onProgress(tried, request.moments.size());
  });
  std::vector<GreyFrame> frames;
  for (auto& batch : batches) {
    for (auto& frame : batch.frames) {
      if (frame) frames.push_back(std::move(*frame));
    }
  }
  // No pictures without a start error is still a success with an empty list, so callers have to
  // check for emptiness.
  if (frames.empty()) {
    auto failed = std::ranges::find_if(batches, [](const Batch& b) { return b.startError.has_value(); });
    if (failed != batches.end()) return fail(*failed->startError);
  }
  return frames;
}

}  // namespace mireval::media
