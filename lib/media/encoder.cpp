/*
 * Chooses between software x264 and a vendor's hardware H.264 encoder by starting programs and
 * judging how they exit. GetGPUAcceleration reads the setting on each call and keeps one detection
 * result for the whole process. Detection walks a table of vendor tools and hands the first one
 * that answers to a trial encode. A failure at either stage leads to libx264, so callers see no
 * error.
 */
#include "media/encoder.hpp"

#include <array>
#include <mutex>

#include "base/log.hpp"
#include "base/process.hpp"
#include "media/tools.hpp"

namespace mireval::media {
namespace {

struct VendorProbe {
  const char* tool;
  const char* listArgument;  // lists the devices and exits; intel_gpu_top alone is a monitor that never ends
  const char* encoder;
};
// The order is the priority: on a machine where two tools answer, the earlier row wins.
constexpr std::array kVendorProbes{VendorProbe{"nvidia-smi", "-L", "h264_nvenc"},
                                   VendorProbe{"amd-smi", "list", "h264_amf"},
                                   VendorProbe{"intel_gpu_top", "-L", "h264_qsv"}};

// A vendor tool can be present while its encoder is not usable (no driver, a container, an old ffmpeg).
bool encodesOneFrame(const std::string& encoder, std::chrono::milliseconds limit) {
  // The picture is synthesised by lavfi and the result goes to the null muxer, so the trial needs
  // no file on disk.
  auto outcome =
      process::run({.argv = {ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                             "color=c=black:s=256x144:d=0.1", "-frames:v", "1", "-c:v", encoder, "-f", "null", "-"},
                    .capture = process::Capture::Combined,
                    .timeLimit = limit,
                    .outputLimit = 4096});
  if (outcome && outcome->succeeded()) return true;
  log::println("硬件编码器不可用:", encoder, outcome ? process::failure(*outcome).message() : outcome.error().message(),
               outcome ? outcome->output : std::string{});
  return false;
}

}  // namespace

bool isCUDASupported(const std::string& tool, const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  auto outcome = process::run({.argv = std::move(argv), .capture = process::Capture::Discard, .timeLimit = limit});
  return outcome && outcome->succeeded();
}

std::optional<std::string> detectHardwareEncoder(const EncoderProbeLimits& limits) {
  for (const auto& probe : kVendorProbes) {
    if (!isCUDASupported(probe.tool, {probe.listArgument}, limits.tool)) continue;
    if (encodesOneFrame(probe.encoder, limits.trial)) return probe.encoder;
    // A failed trial ends the search: when nvidia-smi answers but h264_nvenc cannot encode,
    // amd-smi is not asked.
    return std::nullopt;
  }
  return std::nullopt;
}

VideoEncoder GetGPUAcceleration(const config::Settings& settings) {
  const VideoEncoder software{"libx264", "slow"};
  if (!settings.get()->GpuUp) return software;
  static std::once_flag examined;
  static std::optional<std::string> hardware;
  // Reached only with the setting on, so calls made while it is off do not use up the single
  // examination.
  std::call_once(examined, [] { hardware = detectHardwareEncoder(); });
  return hardware ? VideoEncoder{*hardware, "fast"} : software;
}

}  // namespace mireval::media
