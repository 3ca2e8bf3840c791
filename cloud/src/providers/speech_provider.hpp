// Speech as the configuration chooses it: espeak-ng on this machine (the default) or an
// OpenAI-compatible speech endpoint, and cloned voices through a cloning endpoint when one is
// configured, else as an espeak-ng voice standing in for the sample. Thread-safe; each call blocks
// while its tool runs or its request is under way.
#pragma once

#include <string>

#include "base/context.hpp"
#include "base/result.hpp"
#include "options/config_file.hpp"

namespace mireval::cloud {

struct SpokenLine {
  std::string text;
  double rate{1.0};  // 1.0 = the engine's normal pace
};

// Speech in a catalogue voice (`voice` is the engine's voice name).
Result<std::string> speakInVoice(const SpeechSettings& speech, const std::string& voice, const SpokenLine& line,
                                 const std::string& scratchDir, const ContextPtr& context = nullptr);

struct ClonedVoice {
  std::string samplePath;  // the reference recording
  std::string cloneName;   // the name tasks refer to it by
};

// Speech in a cloned voice.
Result<std::string> speakInClone(const SpeechSettings& speech, const ClonedVoice& clone, const SpokenLine& line,
                                 const std::string& scratchDir, const ContextPtr& context = nullptr);

// Whether a clone really imitates its sample; otherwise it is an espeak-ng approximation.
bool clonesImitateSamples(const SpeechSettings& speech);

}  // namespace mireval::cloud
