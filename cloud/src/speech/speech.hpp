// Speech and media facts through Debian's tools: espeak-ng speaks into a WAV file, ffmpeg encodes it
// to MP3, ffprobe measures durations. Run as child processes from argument vectors. Thread-safe;
// each call blocks for as long as its tools run.
#pragma once

#include <string>

#include "base/result.hpp"

namespace mireval::cloud {

struct SpeechRequest {
  std::string text;
  std::string voice{"cmn"};  // an espeak-ng voice name, optionally "+variant"
  double rate{1.0};          // 1.0 = espeak-ng's normal 175 words a minute; clamped to what it allows
};

// The MP3 bytes of the spoken text. Scratch files go to `scratchDir` and are removed on every way out.
Result<std::string> synthesizeMp3(const SpeechRequest& request, const std::string& scratchDir);

// The container duration of a media file in seconds.
Result<double> probeDuration(const std::string& path);

// espeak-ng's words-per-minute for a rate factor.
int espeakWordsPerMinute(double rate);

}  // namespace mireval::cloud
