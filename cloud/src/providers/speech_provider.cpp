/*
 * Turns one spoken line into audio by choosing an engine from the settings. Catalogue voices
 * branch on the configured kind, cloned voices on whether a cloning endpoint is set. The espeak-ng
 * branches use the scratch directory and ignore the context; the endpoint branches do the reverse.
 */
#include "providers/speech_provider.hpp"

#include "providers/openai_client.hpp"
#include "speech/speech.hpp"
#include "store/voice_store.hpp"

namespace mireval::cloud {

Result<std::string> speakInVoice(const SpeechSettings& speech, const std::string& voice, const SpokenLine& line,
                                 const std::string& scratchDir, const ContextPtr& context) {
  if (speech.kind == SpeechKind::Espeak) {
    return synthesizeMp3({.text = line.text, .voice = voice, .rate = line.rate}, scratchDir);
  }
  auto audio = openai::speak(speech.http, voice, line.text, line.rate, context);
  // The call's failure wraps the error this Result carries, so only that inner error is passed on.
  if (!audio) return fail(audio.error().error);
  return std::move(*audio);
}

Result<std::string> speakInClone(const SpeechSettings& speech, const ClonedVoice& clone, const SpokenLine& line,
                                 const std::string& scratchDir, const ContextPtr& context) {
  if (!speech.clone) {
    return synthesizeMp3({.text = line.text, .voice = cloneEspeakVoice(clone.cloneName), .rate = line.rate},
                         scratchDir);
  }
  // line.rate has no part in this call; the pace applies only in the espeak-ng branch above.
  auto audio = openai::cloneSpeak(*speech.clone, clone.samplePath, line.text, context);
  if (!audio) return fail(audio.error().error);
  return std::move(*audio);
}

bool clonesImitateSamples(const SpeechSettings& speech) {
  return speech.clone.has_value();
}

}  // namespace mireval::cloud
