/*
 * Chooses the H.264 encoder by running the vendors' tools in a fixed order; the first success ends
 * the search, so later tools are not started.
 */
#include "media/encoder.hpp"

#include <array>

#include "base/process.hpp"

namespace mireval::media {

bool isCUDASupported(const std::string& tool) {
  auto outcome = process::run({.argv = {tool}, .capture = process::Capture::Discard});
  // The outcome is tested first, because a program that failed to start has no exit status to ask
  // for.
  return outcome && outcome->succeeded();
}

VideoEncoder GetGPUAcceleration(const config::Settings& settings) {
  const VideoEncoder software{"libx264", "slow"};
  if (!settings.get()->GpuUp) return software;
  struct Probe {
    const char* tool;
    const char* encoder;
  };
  constexpr std::array probes{Probe{"nvidia-smi", "h264_nvenc"}, Probe{"amd-smi", "h264_amf"},
                              Probe{"intel_gpu_top", "h264_qsv"}};
  for (const auto& probe : probes) {
    if (isCUDASupported(probe.tool)) return {probe.encoder, "fast"};
  }
  return software;
}

}  // namespace mireval::media
