/*
 * Turns a record of optional settings into the argument list of one ffmpeg run. The Add methods
 * fill the record and return it, so calls chain; most replace an earlier value, while inputs, maps
 * and filter parts accumulate. Getcommand reads the finished record through ArgumentList, which
 * drops absent options, and changes nothing, so it can be called again. The order of the Add calls
 * matters only among inputs, among maps and among filter parts.
 */
#include "media/ffmpeg_command.hpp"

#include <fmt/format.h>

#include "media/tools.hpp"

namespace mireval::media {
namespace {

// Collects arguments in call order. Option and value become two separate elements, because no
// shell will split them later.
class ArgumentList {
 public:
  void add(const char* option, const std::optional<std::string>& value) {
    if (value) args_.insert(args_.end(), {option, *value});
  }
  void add(const char* option, const std::optional<int>& value) {
    // Tests presence, not value: a Crf of 0 still yields "-crf" and "0".
    if (value) args_.insert(args_.end(), {option, fmt::format("{}", *value)});
  }
  void flag(const char* option, bool set) {
    if (set) args_.emplace_back(option);
  }
  void raw(std::initializer_list<std::string> items) { args_.insert(args_.end(), items); }
  // Moves the list out, so it has to be the last call on the object.
  std::vector<std::string> take() { return std::move(args_); }

 private:
  std::vector<std::string> args_;
};

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  return fmt::format("{}", fmt::join(parts, separator));
}

}  // namespace

Ffmpeg NewFfmpeg() {
  // The remaining fields keep their defaults. Output starts empty and has to be set before
  // Getcommand, which emits it unconditionally.
  return Ffmpeg{.Path = ffmpegProgram()};
}

Ffmpeg& Ffmpeg::AddInput(std::string path) {
  Inputs.push_back(std::move(path));
  return *this;
}
Ffmpeg& Ffmpeg::AddSS(std::string start) {
  SS = std::move(start);
  return *this;
}
Ffmpeg& Ffmpeg::AddT(double seconds) {
  T = seconds;
  return *this;
}
Ffmpeg& Ffmpeg::AddMap(std::string selector) {
  // The list comes into being with the first selector, so a record without maps emits no "-map"
  // and leaves stream selection to ffmpeg.
  if (!Maps) Maps.emplace();
  Maps->push_back(std::move(selector));
  return *this;
}
Ffmpeg& Ffmpeg::AddCV(std::string encoder) {
  CV = std::move(encoder);
  return *this;
}
Ffmpeg& Ffmpeg::AddBv(std::string bitrate) {
  Bv = std::move(bitrate);
  return *this;
}
Ffmpeg& Ffmpeg::AddBa(std::string bitrate) {
  Ba = std::move(bitrate);
  return *this;
}
Ffmpeg& Ffmpeg::AddPreset(std::string preset) {
  Preset = std::move(preset);
  return *this;
}
Ffmpeg& Ffmpeg::AddCA(std::string encoder) {
  CA = std::move(encoder);
  return *this;
}
Ffmpeg& Ffmpeg::AddQv(int quality) {
  Qv = quality;
  return *this;
}
Ffmpeg& Ffmpeg::AddCrf(int crf) {
  Crf = crf;
  return *this;
}
Ffmpeg& Ffmpeg::AddVframes(int frames) {
  Vframes = frames;
  return *this;
}
Ffmpeg& Ffmpeg::AddAr(int sampleRate) {
  Ar = sampleRate;
  return *this;
}
Ffmpeg& Ffmpeg::AddAc(int channels) {
  Ac = channels;
  return *this;
}
Ffmpeg& Ffmpeg::AddR(int frameRate) {
  R = frameRate;
  return *this;
}
Ffmpeg& Ffmpeg::AddFilter(std::string part) {
  if (!Filters) Filters.emplace();
  // Parts are joined with ";", which separates filter chains, so a part has to be a complete chain
  // or graph of its own.
  Filters->push_back(std::move(part));
  return *this;
}
Ffmpeg& Ffmpeg::AddFilterA(std::string filter) {
  FilterA = std::move(filter);
  return *this;
}
Ffmpeg& Ffmpeg::AddShortest() {
  Shortest = true;
  return *this;
}
Ffmpeg& Ffmpeg::AddAn() {
  An = true;
  return *this;
}
Ffmpeg& Ffmpeg::AddOutput(std::string path) {
  Output = std::move(path);
  return *this;
}
Ffmpeg& Ffmpeg::AddFormat(std::string format) {
  Format = std::move(format);
  return *this;
}
Ffmpeg& Ffmpeg::AddConcatFile(std::string listPath) {
  ConcatFile = std::move(listPath);
  return *this;
}
Ffmpeg& Ffmpeg::AddAvoidNegative(std::string mode) {
  AvoidNegative = std::move(mode);
  return *this;
}

std::vector<std::string> Ffmpeg::Getcommand() const {
  ArgumentList a;
  // ffmpeg applies options to the next file named, so this has to precede the first "-i" to act as
  // an input seek.
  a.add("-ss", SS);
  // "-safe 0" lets the list name absolute paths, which the concat demuxer refuses by default.
  if (ConcatFile) a.raw({"-f", "concat", "-safe", "0", "-i", toolPath(*ConcatFile)});
  for (const auto& input : Inputs) a.raw({"-i", toolPath(input)});
  // Placed after the inputs, it limits the output's length; 1.5 is written as "1.500".
  if (T) a.raw({"-t", fmt::format("{:.3f}", *T)});
  a.add("-c:v", CV);
  a.add("-preset", Preset);
  a.add("-c:a", CA);
  a.add("-q:a", Qa);
  a.add("-acodec", Acodec);
  a.add("-ar", Ar);
  a.add("-ac", Ac);
  a.add("-q:v", Qv);
  a.add("-b:v", Bv);
  a.add("-b:a", Ba);
  a.add("-r", R);
  a.add("-c", C);
  a.add("-crf", Crf);
  a.add("-safe", Safe);
  a.add("-vframes", Vframes);
  if (Filters) a.raw({"-filter_complex", joined(*Filters, ";")});
  a.add("-filter:a", FilterA);
  if (Maps) {
    for (const auto& map : *Maps) a.raw({"-map", map});
  }
  a.add("-stream_loop", StreamLoop);
  a.flag("-shortest", Shortest);
  a.flag("-an", An);
  a.add("-threads", Threads);
  a.add("-f", Format);
  a.add("-avoid_negative_ts", AvoidNegative);
  if (Extra) {
    // The map iterates in key order, which keeps the command the same for the same record.
    for (const auto& [key, value] : *Extra) a.raw({key, value});
  }
  // "-y" overwrites an existing output instead of asking.
  a.raw({"-y", toolPath(Output)});
  return a.take();
}

}  // namespace mireval::media
