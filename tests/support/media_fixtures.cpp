/*
 * Generates small media files and reads facts back from them by running ffmpeg and ffprobe, and
 * writes a shell script that takes ffmpeg's place under the working directory. Except for the
 * peak-level look-up, tool calls go through one runner that turns a failed run into a test failure
 * and hands back stdout, which callers parse as text or compare as raw pixels. The script and the
 * object that wrote it share two text files: each run records its arguments there, and the object
 * reads them later.
 */
#include "support/media_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "base/process.hpp"

namespace mireval::test {

std::string runTool(std::vector<std::string> argv) {
  // Separate capture keeps error text out of stdout, which may be raw pixel bytes.
  auto outcome = process::run({.argv = argv, .capture = process::Capture::Separate});
  if (!outcome) {
    ADD_FAILURE() << argv.front() << ": " << outcome.error().message();
    return {};
  }
  // Not fatal: the caller still gets whatever stdout held, so look-ups must cope with empty or
  // partial text.
  if (outcome->exitCode != 0) ADD_FAILURE() << fmt::format("{}", fmt::join(argv, " ")) << "\n" << outcome->errorOutput;
  return outcome->output;
}

void makeVideo(const std::filesystem::path& path, const VideoShape& shape) {
  std::filesystem::create_directories(path.parent_path());
  std::vector<std::string> argv{"ffmpeg",
                                "-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                fmt::format("{}=size={}x{}:rate={}:duration={}", shape.pattern, shape.width,
                                            shape.height, shape.fps, shape.seconds)};
  // The second input has to come before any output option; -c:a and -ac follow it and so apply to
  // the output file.
  if (shape.sampleRate > 0) {
    argv.insert(argv.end(),
                {"-f", "lavfi", "-i",
                 fmt::format("sine=frequency=330:sample_rate={}:duration={}", shape.sampleRate, shape.seconds), "-c:a",
                 "aac", "-ac", fmt::format("{}", shape.channels)});
  }
  argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", path.string()});
  runTool(argv);
}

void makeTone(const std::filesystem::path& path, double seconds, int frequency, int sampleRate) {
  std::filesystem::create_directories(path.parent_path());
  runTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
           fmt::format("sine=frequency={}:sample_rate={}:duration={}", frequency, sampleRate, seconds), "-y",
           path.string()});
}

std::vector<std::string> streamKinds(const std::filesystem::path& path) {
  std::string out =
      runTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path.string()});
  std::vector<std::string> kinds;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // A last line without a newline still counts: "video\naudio" gives end 5, then end 11, the
    // text's size.
    if (end == std::string::npos) end = out.size();
    std::string kind = out.substr(at, end - at);
    if (!kind.empty() && kind.back() == '\r') kind.pop_back();
    if (!kind.empty()) kinds.push_back(kind);
    at = end + 1;
  }
  return kinds;
}

std::string streamField(const std::filesystem::path& path, const std::string& selector, const std::string& field) {
  std::string out = runTool({"ffprobe", "-v", "error", "-select_streams", selector, "-show_entries", "stream=" + field,
                             "-of", "csv=p=0", path.string()});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ',')) out.pop_back();
  return out.substr(0, out.find('\n'));
}

double durationOf(const std::filesystem::path& path) {
  // atof answers 0 when the text does not start with a number.
  return std::atof(
      runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path.string()}).c_str());
}

std::string greyFrame(const std::filesystem::path& path, double seconds) {
  // One byte per pixel on stdout, so a 320x180 frame is 57600 bytes; -ss before -i seeks in the
  // input.
  return runTool({"ffmpeg", "-v", "error", "-ss", fmt::format("{}", seconds), "-i", path.string(), "-frames:v", "1",
                  "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

double frameDifference(const std::filesystem::path& a, const std::filesystem::path& b, double seconds) {
  std::string pa = greyFrame(a, seconds), pb = greyFrame(b, seconds);
  EXPECT_EQ(pa.size(), pb.size());
  // Two empty frames pass the size check above, so -1 is what marks them as not comparable; a real
  // result lies between 0 and 255.
  if (pa.empty() || pa.size() != pb.size()) return -1;
  double sum = 0;
  for (size_t i = 0; i < pa.size(); ++i) {
    // Through unsigned char first, since a plain char may be signed and would turn a grey of 200
    // into -56.
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(pa[i])) - static_cast<unsigned char>(pb[i]));
  }
  return sum / pa.size();
}

}  // namespace mireval::test

namespace mireval::test {

// The folder is fixed as an absolute path here, so a later change of working directory does not
// move it.
FakeFfmpeg::FakeFfmpeg(FakeFfmpegOptions options) : folder_{std::filesystem::current_path() / "ffmpeg"} {
  auto script = folder_ / "bin" / "ffmpeg";
  std::filesystem::create_directories(script.parent_path());
  std::ofstream out(script);
  out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (folder_ / "args.txt").string()
      << "\"\n"
      // One write per run: runs that overlap must not interleave their lines in the record.
      << "run=''; for a in \"$@\"; do run=\"$run$a\n\"; done; printf '%s--\\n' \"$run\" >> \""
      << (folder_ / "runs.txt").string() << "\"\n"
      << "for a in \"$@\"; do out=\"$a\"; done\n";
  // Comes after the recording lines, so a failing run is recorded too. The text sits in single
  // quotes in the script and must not contain one.
  if (!options.failOn.empty()) {
    out << "for a in \"$@\"; do if [ \"$a\" = '" << options.failOn
        << "' ]; then printf partial > \"$out\"; exit 1; fi; done\n";
  }
  if (!options.hangOn.empty()) {
    // exec puts sleep in the shell's own process, so killing that process leaves no sleep behind.
    out << "for a in \"$@\"; do if [ \"$a\" = '" << options.hangOn << "' ]; then exec sleep 600; fi; done\n";
  }
  if (options.writeOutput) out << ": > \"$out\"\n";
  // Flushes the script and ends the write access; Linux refuses to execute a file that is still
  // open for writing.
  out.close();
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::vector<std::string>> FakeFfmpeg::runs() const {
  std::ifstream in(folder_ / "runs.txt");
  // Each "--" line closes a run and opens the next, so a, b, --, c, -- reads as [a b] [c] []. The
  // empty last group is dropped below, which also gives no runs when the file does not exist.
  std::vector<std::vector<std::string>> all(1);
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      all.emplace_back();
    } else {
      all.back().push_back(line);
    }
  }
  all.pop_back();
  return all;
}

FakeFfmpeg::~FakeFfmpeg() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> FakeFfmpeg::lastArgs() const {
  std::ifstream in(folder_ / "args.txt");
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

double peakVolume(const std::filesystem::path& path, double from, double length) {
  // volumedetect reports in ffmpeg's log on stderr, hence the combined capture and no "-v error",
  // which would silence it.
  auto outcome = process::run({.argv = {"ffmpeg", "-ss", fmt::format("{}", from), "-t", fmt::format("{}", length), "-i",
                                        path.string(), "-af", "volumedetect", "-vn", "-f", "null", "-"},
                               .capture = process::Capture::Combined});
  if (!outcome) return 0;
  auto at = outcome->output.find("max_volume: ");
  // No level reported reads as far below digital silence; 12 below is the length of "max_volume:
  // ".
  if (at == std::string::npos) return -200;
  return std::atof(outcome->output.c_str() + at + 12);
}

}  // namespace mireval::test
