// The record of one ffmpeg run and the one place that turns it into an argument list. Every media
// operation fills only the fields it needs; Getcommand() emits them in a fixed order so that the same
// record always yields the same command. A record lives for the one operation that builds it and is not
// shared between threads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mireval::media {

struct Ffmpeg {
  std::string Path;                                 // the program; NewFfmpeg() locates it
  std::vector<std::string> Inputs;                  // "-i" each; filter-graph input n is entry n (after ConcatFile)
  std::optional<std::string> SS;                    // "-ss", before the inputs: applies to the first input
  std::optional<double> T;                          // "-t", printed with three decimals
  std::optional<std::vector<std::string>> Maps;     // "-map" each: stream selectors or graph labels
  std::optional<std::string> CV;                    // "-c:v"
  std::optional<std::string> Bv;                    // "-b:v"
  std::optional<std::string> Ba;                    // "-b:a"
  std::optional<std::string> Preset;                // "-preset"
  std::optional<std::string> CA;                    // "-c:a"
  std::optional<int> Qa;                            // "-q:a"
  std::optional<int> Qv;                            // "-q:v"
  std::optional<int> Crf;                           // "-crf"
  std::optional<int> Vframes;                       // "-vframes"
  std::optional<std::string> Acodec;                // "-acodec"
  std::optional<int> Ar;                            // "-ar"
  std::optional<int> Ac;                            // "-ac"
  std::optional<int> R;                             // "-r"
  std::optional<std::string> C;                     // "-c"
  std::optional<int> StreamLoop;                    // "-stream_loop"
  std::optional<int> Safe;                          // "-safe"
  std::optional<std::vector<std::string>> Filters;  // "-filter_complex", the parts joined with ";"
  std::optional<std::string> FilterA;               // "-filter:a"
  bool Shortest{false};                             // "-shortest"
  bool An{false};                                   // "-an"
  std::optional<int> Threads;                       // "-threads"
  std::string Output;                               // "-y" and this, always the last two arguments
  std::optional<std::string> Format;                // "-f" (output container)
  std::optional<std::string> ConcatFile;            // "-f concat -safe 0 -i" list, the first input
  std::optional<std::map<std::string, std::string>> Extra;  // further options, key then value
  std::optional<std::string> AvoidNegative;                 // "-avoid_negative_ts"

  Ffmpeg& AddInput(std::string path);
  Ffmpeg& AddSS(std::string start);
  Ffmpeg& AddT(double seconds);
  Ffmpeg& AddMap(std::string selector);
  Ffmpeg& AddCV(std::string encoder);
  Ffmpeg& AddBv(std::string bitrate);
  Ffmpeg& AddBa(std::string bitrate);
  Ffmpeg& AddPreset(std::string preset);
  Ffmpeg& AddCA(std::string encoder);
  Ffmpeg& AddQv(int quality);
  Ffmpeg& AddCrf(int crf);
  Ffmpeg& AddVframes(int frames);
  Ffmpeg& AddAr(int sampleRate);
  Ffmpeg& AddAc(int channels);
  Ffmpeg& AddR(int frameRate);
  Ffmpeg& AddFilter(std::string part);
  Ffmpeg& AddFilterA(std::string filter);
  Ffmpeg& AddShortest();
  Ffmpeg& AddAn();
  Ffmpeg& AddOutput(std::string path);
  Ffmpeg& AddFormat(std::string format);
  Ffmpeg& AddConcatFile(std::string listPath);
  Ffmpeg& AddAvoidNegative(std::string mode);

  // The arguments without the program, in the fixed order: -ss, concat list, inputs, -t, -c:v, -preset,
  // -c:a, -q:a, -acodec, -ar, -ac, -q:v, -b:v, -b:a, -r, -c, -crf, -safe, -vframes, -filter_complex,
  // -filter:a, maps, -stream_loop, -shortest, -an, -threads, -f, -avoid_negative_ts, extra, -y output.
  // Present fields are emitted even when zero or empty. Each element is one argument: nothing is quoted.
  std::vector<std::string> Getcommand() const;
};

// A record with only Path set: the bundled ffmpeg when present, else the one on PATH (media/tools.hpp).
Ffmpeg NewFfmpeg();

}  // namespace mireval::media
