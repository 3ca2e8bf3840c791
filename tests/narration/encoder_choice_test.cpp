// The encoder the assembly asks for: vendor tools that hang or lie must not hold a task, and a hardware
// encoder is used only when ffmpeg really encodes with it. Fake tools sit first on PATH; the real
// ffmpeg stays reachable behind them unless a case puts a fake one first too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "media/encoder.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using namespace std::chrono_literals;

class EncoderChoiceTest : public ::testing::Test {
 protected:
  void tool(const char* name, const std::string& body) {
    auto path = bin_ / name;
    test::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }
  std::optional<std::string> detect(std::chrono::milliseconds trial = 20s) {
    std::string path = bin_.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    test::ScopedEnv env{"PATH", path.c_str()};
    return detectHardwareEncoder({.tool = 300ms, .trial = trial});
  }
  test::TempDir bin_;
};

TEST_F(EncoderChoiceTest, HardwareEncoderOnlyWhenAToolAnswersAndATrialFrameEncodes) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> tools;
    std::optional<std::string> expected;
    std::chrono::milliseconds trial{20s};
  };
  const Case cases[] = {
      {"no vendor tool", {}, std::nullopt},
      {"tool fails", {{"nvidia-smi", "exit 9"}}, std::nullopt},
      {"tool answers, encoder works", {{"nvidia-smi", "exit 0"}, {"ffmpeg", "exit 0"}}, "h264_nvenc"},
      {"first answering vendor wins",
       {{"amd-smi", "exit 0"}, {"intel_gpu_top", "exit 0"}, {"ffmpeg", "exit 0"}},
       "h264_amf"},
      // The real ffmpeg of this machine has no usable Quick Sync device.
      {"tool answers, trial encode fails", {{"intel_gpu_top", "exit 0"}}, std::nullopt},
      {"trial encode hangs", {{"nvidia-smi", "exit 0"}, {"ffmpeg", "exec sleep 60"}}, std::nullopt, 300ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bin_.path());
    std::filesystem::create_directories(bin_.path());
    for (const auto& [name, body] : c.tools) tool(name, body);
    EXPECT_EQ(detect(c.trial), c.expected);
  }
}

// intel_gpu_top without its listing argument is a live monitor: a probe that waited for it would hang.
TEST_F(EncoderChoiceTest, ToolThatNeverExitsCountsAsAbsentWithinItsLimit) {
  tool("intel_gpu_top", "exec sleep 60");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(detect(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(EncoderChoiceTest, SoftwareWhenHardwareAccelerationIsOff) {
  tool("nvidia-smi", "touch \"$0.ran\"; exit 0");
  test::ScopedEnv env{"PATH", bin_.path().c_str()};
  auto choice = GetGPUAcceleration(config::Settings{config::Config{}});
  EXPECT_EQ(choice.Name, "libx264");
  EXPECT_EQ(choice.Preset, "slow");
  EXPECT_FALSE(std::filesystem::exists(bin_ / "nvidia-smi.ran"));
}

}  // namespace
}  // namespace mireval::media
