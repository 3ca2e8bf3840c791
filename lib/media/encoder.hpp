// The H.264 encoder choice: software x264 unless the user turned hardware acceleration on, a GPU
// vendor's tool answers on this machine and ffmpeg really encodes a frame with that vendor's encoder.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "config/config.hpp"

namespace mireval::media {

struct VideoEncoder {
  std::string Name;    // what goes into "-c:v"
  std::string Preset;  // handed out with it; each command sets its own preset
};

// With `GpuUp` off "libx264"/"slow" and nothing runs. Otherwise the hardware encoder found by
// detectHardwareEncoder() with "fast", or "libx264"/"slow" when there is none. The machine is examined
// once per process (the first caller with `GpuUp` on waits for it, up to the probes' time limits; later
// callers get the answer at once). Thread-safe.
VideoEncoder GetGPUAcceleration(const config::Settings& settings);

struct EncoderProbeLimits {
  std::chrono::milliseconds tool{std::chrono::seconds(5)};    // per vendor tool
  std::chrono::milliseconds trial{std::chrono::seconds(20)};  // the one-frame trial encode
};

// Examines the machine now, without caching: the first of nvidia-smi ("h264_nvenc"), amd-smi
// ("h264_amf"), intel_gpu_top ("h264_qsv") that lists a device and exits with status 0 within its time
// limit names the encoder, which then must encode one frame through ffmpeg; nothing when no tool answers
// or the trial fails. Blocks for at most three tool limits and one trial limit.
std::optional<std::string> detectHardwareEncoder(const EncoderProbeLimits& limits = {});

// Whether the named program, looked up on PATH, runs with `args` and exits with status 0 within `limit`;
// its output is discarded. A program that cannot be started, fails or overruns counts as absent.
bool isCUDASupported(const std::string& tool, const std::vector<std::string>& args = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace mireval::media
