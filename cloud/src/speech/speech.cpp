/*
 * Turns text into MP3 bytes and measures media files by running command-line tools and waiting for
 * them. synthesizeMp3 passes its data along through three scratch files: the text, the WAV that
 * espeak-ng makes of it, and the MP3 that ffmpeg makes of that. Each step runs only if the one
 * before succeeded, and a tool's output becomes part of the error when it fails.
 */
#include "speech/speech.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/crypto.hpp"
#include "base/file_io.hpp"
#include "base/process.hpp"

namespace mireval::cloud {
namespace {

// Removes the files it names when it goes out of scope.
class ScratchFiles {
 public:
  explicit ScratchFiles(std::vector<std::string> paths) : paths_{std::move(paths)} {}
  ~ScratchFiles() {
    // The error_code overload keeps remove from throwing in a destructor; files that a failed run
    // never created are passed over.
    std::error_code ec;
    for (const auto& p : paths_) std::filesystem::remove(p, ec);
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;
  const std::string& operator[](size_t i) const { return paths_[i]; }

 private:
  std::vector<std::string> paths_;
};

Status runTool(std::vector<std::string> argv, const char* what) {
  auto outcome = process::run({.argv = std::move(argv), .capture = process::Capture::Combined});
  if (!outcome) return fail(errors::wrap(std::string(what) + "无法启动: %v", outcome.error()));
  if (!outcome->succeeded()) {
    return fail(errors::format("{}失败 (退出码 {}): {}", what, outcome->exitCode, outcome->output));
  }
  return {};
}

}  // namespace

int espeakWordsPerMinute(double rate) {
  // Written as a negation so that NaN, too, falls back to the normal rate.
  if (!(rate > 0)) rate = 1.0;
  // A rate of 1.5 gives 262.5, rounded to 263; 0.2 gives 35, raised to 80; 3.0 gives 525, lowered
  // to 450.
  return std::clamp(static_cast<int>(std::lround(175.0 * rate)), 80, 450);
}

Result<std::string> synthesizeMp3(const SpeechRequest& request, const std::string& scratchDir) {
  std::error_code ec;
  std::filesystem::create_directories(scratchDir, ec);
  // A fresh UUID per call lets concurrent calls share one scratch directory.
  std::string stem = (std::filesystem::path(scratchDir) / crypto::uuidV4()).string();
  // Created before the first write, so every return below removes whatever exists by then.
  ScratchFiles files({stem + ".txt", stem + ".wav", stem + ".mp3"});
  // The text goes through a file so that nothing in it can be read as an option.
  if (auto written = file_io::writeAll(files[0], request.text); !written) return fail(written.error());
  if (auto st = runTool({"espeak-ng", "-v", request.voice, "-s", std::to_string(espeakWordsPerMinute(request.rate)),
                         "-b", "1", "-f", files[0], "-w", files[1]},
                        "espeak-ng");
      !st) {
    return fail(st.error());
  }
  // The "file:" prefix stops ffmpeg from reading a colon in the path as a protocol, and -nostdin
  // keeps it off the server's input.
  if (auto st = runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", "file:" + files[1],
                         "-codec:a", "libmp3lame", "-b:a", "64k", files[2]},
                        "ffmpeg");
      !st) {
    return fail(st.error());
  }
  // The bytes are read into the result before `files` is destroyed and deletes the MP3.
  return file_io::readAll(files[2]);
}

Result<double> probeDuration(const std::string& path) {
  // Captured separately, so that warnings cannot mix with the number parsed below.
  auto outcome = process::run({.argv = {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                        "default=noprint_wrappers=1:nokey=1", "file:" + path},
                               .capture = process::Capture::Separate});
  if (!outcome) return fail(outcome.error());
  if (!outcome->succeeded()) return fail(errors::format("ffprobe失败: {}", outcome->errorOutput));
  try {
    // stod throws on output such as "N/A"; that case and a duration of zero both end in the error
    // below.
    double seconds = std::stod(outcome->output);
    if (seconds > 0) return seconds;
  } catch (const std::exception&) {
  }
  return fail(errors::format("无法读取时长: {}", path));
}

}  // namespace mireval::cloud
