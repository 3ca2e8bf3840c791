// What the cloud's providers are, read from one YAML file (--config FILE): how a film is understood
// (OCR of its burnt-in band, speech recognition over HTTP), which models and channels write the
// storyboard (the offline writer, or any OpenAI-compatible chat endpoint), and how speech is made
// (espeak-ng, or an OpenAI-compatible speech endpoint) with the voices the page lists. Keys are never in
// the file: it names the environment variable that holds each one, read when a request is made, so a
// key reaches neither the database, nor a log line, nor an answer. Without a file the embedded default
// holds: OCR on, no transcription, the offline writer on the seeded models, espeak-ng voices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mireval::cloud {

// An OpenAI-compatible HTTP endpoint: `url` is the base ending in "/v1" (the path of the call is added).
struct HttpProvider {
  std::string url;
  std::string model;
  std::string keyEnv;       // name of the environment variable holding the key; empty = no key
  int timeoutSeconds{120};  // one request, connection included

  // The key as the environment holds it now; empty when none is named or set.
  std::string key() const;
};

struct OcrSettings {
  bool enabled{true};
  // Tesseract language data, the film's own first; the others read only the lines it is unsure of.
  std::vector<std::string> languages{"HanS", "eng"};
  std::string dataPath;  // folder with the *.traineddata files; empty = Tesseract's own default
};

struct AnalysisSettings {
  OcrSettings ocr;
  std::optional<HttpProvider> transcription;  // POST {url}/audio/transcriptions
  bool preferOriginal{true};                  // read the film at its recorded path when this machine can
};

enum class WriterKind { Offline, OpenAi };

struct WriterChannel {
  int64_t id{0};
  std::string name;
  bool disabled{false};  // listed but refused ("所选通道不可用")
  WriterKind kind{WriterKind::Offline};
  HttpProvider http;  // for OpenAi
};

struct WriterModel {
  int64_t id{0};
  std::string name;
  std::vector<WriterChannel> channels;
};

enum class SpeechKind { Espeak, OpenAi };

struct SpeechVoice {
  int64_t id{0};
  std::string name;   // as the page lists it
  std::string voice;  // the engine's own voice name (espeak-ng "cmn+f3", or the endpoint's "alloy")
};

struct SpeechSettings {
  SpeechKind kind{SpeechKind::Espeak};
  HttpProvider http;  // for OpenAi: POST {url}/audio/speech
  std::vector<SpeechVoice> voices;
  std::optional<HttpProvider> clone;  // POST {url}/audio/clone with the sample and the text
};

struct CloudConfig {
  AnalysisSettings analysis;
  std::vector<WriterModel> models;
  SpeechSettings speech;
};

// The embedded default described above.
CloudConfig defaultCloudConfig();
// Fails with the file's name, the line and what is wrong.
Result<CloudConfig> loadCloudConfig(const std::string& path);
Result<CloudConfig> parseCloudConfig(std::string_view yaml);

}  // namespace mireval::cloud
