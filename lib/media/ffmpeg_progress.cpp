#include "media/ffmpeg_progress.hpp"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/utf8_path.hpp"
#include "media/ffmpeg_run.hpp"

namespace mireval::media {
namespace {

// How often the watcher looks: ffmpeg writes a block every half second, so this misses none for long.
constexpr std::chrono::milliseconds kWatchPeriod{250};

std::string readWhole(const std::string& path) {
  std::ifstream in{utf8_path::pathOf(path), std::ios::binary};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

double lastOutputSeconds(std::string_view text) {
  constexpr std::string_view key = "out_time_us=";
  const auto at = text.rfind(key);
  if (at == std::string_view::npos || (at > 0 && text[at - 1] != '\n')) return -1;
  const char* first = text.data() + at + key.size();
  long long micros = 0;
  auto [end, error] = std::from_chars(first, text.data() + text.size(), micros);
  if (error != std::errc{} || micros < 0) return -1;  // "N/A" before the first frame
  return static_cast<double>(micros) / 1e6;
}

Status RunWithProgress(const Ffmpeg& command, const ContextPtr& context, const std::string& progressFile,
                       const OutputSeconds& onSeconds) {
  if (!onSeconds) return RunWithContext(command, context);
  std::vector<std::string> argv = command.Getcommand();
  argv.insert(argv.begin(), {command.Path, "-progress", progressFile});
  double told = -1;  // the watcher's, then (once it has ended) this thread's
  auto look = [&] {
    const double seconds = lastOutputSeconds(readWhole(progressFile));
    if (seconds > told) onSeconds(told = seconds);
  };
  Status ran;
  {
    std::jthread watcher{[&](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any woken;
      std::unique_lock lock{mutex};
      // Waits a period, or less when the run has ended and the stop is asked.
      while (!woken.wait_for(lock, stop, kWatchPeriod, [] { return false; })) {
        if (stop.stop_requested()) return;
        look();
      }
    }};
    ran = RunArgumentsWithContext(std::move(argv), context);
  }
  // The tool's last block, written as it ended, may have come after the watcher's last look.
  if (ran) look();
  std::error_code ignored;
  std::filesystem::remove(utf8_path::pathOf(progressFile), ignored);
  return ran;
}

}  // namespace mireval::media
