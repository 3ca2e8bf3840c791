// Tiny media files made at test time with ffmpeg's lavfi sources, and ffprobe/ffmpeg look-ups that the
// assertions need (stream kinds, a frame's pixels). Everything here runs the tools on PATH directly, so a
// fault in the code under test cannot hide a fault in the fixture.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mireval::test {

struct VideoShape {
  int width{320};
  int height{180};
  int fps{30};
  double seconds{2};
  int sampleRate{44100};  // 0: no audio stream
  int channels{1};
  std::string pattern{"testsrc2"};
};

// An H.264/AAC MP4 (yuv420p); fails the test when ffmpeg does.
void makeVideo(const std::filesystem::path& path, const VideoShape& shape = {});
// A sine tone; the extension picks the format (.mp3, .wav).
void makeTone(const std::filesystem::path& path, double seconds, int frequency = 440, int sampleRate = 44100);

// "video", "audio", … in stream order.
std::vector<std::string> streamKinds(const std::filesystem::path& path);
// One stream's field as ffprobe prints it ("" when the stream does not exist).
std::string streamField(const std::filesystem::path& path, const std::string& selector, const std::string& field);
double durationOf(const std::filesystem::path& path);
// Mean absolute difference between the grey pixels of frame `seconds` of two videos of the same size.
double frameDifference(const std::filesystem::path& a, const std::filesystem::path& b, double seconds);
// The grey pixels of one frame.
std::string greyFrame(const std::filesystem::path& path, double seconds);

// Runs a program and answers its stdout; fails the test on a non-zero exit.
std::string runTool(std::vector<std::string> argv);

}  // namespace mireval::test

namespace mireval::test {

struct FakeFfmpegOptions {
  bool writeOutput{false};  // leave an empty file at the output path (the last argument), as a finished run
  std::string failOn;       // a run with this argument writes a partial output and exits with status 1
  std::string hangOn;       // a run with this argument never ends by itself (a long encode)
};

// Stands in for the bundled ffmpeg (./ffmpeg/bin/ffmpeg under the working directory, which must be a
// test folder): records its arguments and succeeds, by default without writing anything. ffprobe stays
// the real one.
class FakeFfmpeg {
 public:
  explicit FakeFfmpeg(FakeFfmpegOptions options = {});
  ~FakeFfmpeg();
  FakeFfmpeg(const FakeFfmpeg&) = delete;
  FakeFfmpeg& operator=(const FakeFfmpeg&) = delete;
  // The arguments of the last run, without the program.
  std::vector<std::string> lastArgs() const;
  // The arguments of every run so far, in order.
  std::vector<std::vector<std::string>> runs() const;

 private:
  std::filesystem::path folder_;
};

// The peak level of a stretch of a file's sound in dB (-91 or lower is digital silence).
double peakVolume(const std::filesystem::path& path, double from, double length);

}  // namespace mireval::test
