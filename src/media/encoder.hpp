// The H.264 encoder choice: software x264 unless the user turned hardware acceleration on and a GPU
// vendor's tool answers on this machine.
#pragma once

#include <string>

#include "config/config.hpp"

namespace mireval::media {

struct VideoEncoder {
  std::string Name;    // what goes into "-c:v"
  std::string Preset;  // handed out with it; each command sets its own preset
};

// Evaluated anew on every call, never cached: with `GpuUp` off "libx264"/"slow" and no probe runs;
// otherwise the first of nvidia-smi ("h264_nvenc"), amd-smi ("h264_amf"), intel_gpu_top ("h264_qsv")
// that runs successfully wins with "fast", and none gives "libx264"/"slow". Blocks while up to three
// probes run one after another. Thread-safe (reads one snapshot of the settings).
VideoEncoder GetGPUAcceleration(const config::Settings& settings);

// Whether the named program, looked up on PATH, starts and exits with status 0 when run without
// arguments; its output is discarded. A program that cannot be started counts as absent.
bool isCUDASupported(const std::string& tool);

}  // namespace mireval::media
