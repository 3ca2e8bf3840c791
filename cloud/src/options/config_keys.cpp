/*
 * Builds the one table that both the YAML reader and the help text work from. Each row starts as
 * path, type, default and help line, and the chained calls return changed copies, so the whole
 * table is a compile-time constant. One function hands out all rows in their order, the other
 * finds a single row by its full path. The search does not depend on the order, but the help text
 * does: a list's row has to stand directly before the first key of its records, or that key loses
 * its dash.
 */
#include "options/config_keys.hpp"

#include <algorithm>

namespace mireval::cloud {
namespace {

using enum KeyType;

// In the order --help lists them; a section's keys follow it.
constexpr ConfigKey kKeys[] = {
    ConfigKey{"analysis", Section, "", "how a film is understood"},
    ConfigKey{"analysis.ocr", Section, "", "burnt-in subtitles read with Tesseract"},
    ConfigKey{"analysis.ocr.enabled", Flag, "true", "read the burnt-in band at all"},
    ConfigKey{"analysis.ocr.languages", TextList, "[HanS, eng]",
              "Tesseract language data on this machine, the film's own first"},
    ConfigKey{"analysis.ocr.data_path", Text, "\"\"",
              "folder of the *.traineddata files; empty = the library's default"},
    ConfigKey{
        "analysis.transcription", Section, "",
        "speech recognition when OCR finds no dialogue: any OpenAI-compatible server (POST {url}/audio/transcriptions, "
        "as whisper servers serve); off when left out"},
    ConfigKey{"analysis.transcription.url", Url, "", "base address ending in /v1"}.mandatory(),
    ConfigKey{"analysis.transcription.model", Text, "whisper-1", "the model the server is asked for"},
    ConfigKey{"analysis.transcription.key_env", Text, "\"\"",
              "the environment variable holding the key (never the key itself)"},
    ConfigKey{"analysis.transcription.timeout_s", Whole, "120", "one request, connection included"}.atLeast(1),
    ConfigKey{"analysis.prefer_original", Flag, "true",
              "read the film at the path the client recorded when this machine can"},

    ConfigKey{"models", Records, "", "the models and channels the page offers; left out = the offline writer's models"},
    ConfigKey{"models[].id", Whole, "", "required: a positive number of its own"},
    ConfigKey{"models[].name", Text, "", "as the page lists it"}.mandatory(),
    ConfigKey{"models[].channels", Records, "", "required: the model's channels, tried in the order a task names them"}
        .strictAboutProvider(),
    ConfigKey{"models[].channels[].id", Whole, "", "required: a positive number, unique among all channels"},
    ConfigKey{"models[].channels[].name", Text, "", "as the page lists it"}.mandatory(),
    ConfigKey{"models[].channels[].disabled", Flag, "false", "listed but refused"},
    ConfigKey{"models[].channels[].provider", Choice, "offline", "offline (the deterministic writer) or openai"}.oneOf(
        "offline|openai"),
    ConfigKey{"models[].channels[].url", Url, "", "POST {url}/chat/completions"}.mandatory().readWith("openai"),
    ConfigKey{"models[].channels[].model", Text, "", "the model the endpoint is asked for"}.mandatory().readWith(
        "openai"),
    ConfigKey{"models[].channels[].key_env", Text, "\"\"", "the environment variable holding the key"}.readWith(
        "openai"),
    ConfigKey{"models[].channels[].timeout_s", Whole, "120", "one request, connection included"}.atLeast(1).readWith(
        "openai"),

    ConfigKey{"speech", Section, "", "how speech is made"},
    ConfigKey{"speech.provider", Choice, "espeak-ng", "espeak-ng, or openai (POST {url}/audio/speech)"}.oneOf(
        "espeak-ng|openai"),
    ConfigKey{"speech.url", Url, "", "base address ending in /v1"}.mandatory().readWith("openai"),
    ConfigKey{"speech.model", Text, "tts-1", "the model the endpoint is asked for"}.readWith("openai"),
    ConfigKey{"speech.key_env", Text, "\"\"", "the environment variable holding the key"}.readWith("openai"),
    ConfigKey{"speech.timeout_s", Whole, "120", "one request, connection included"}.atLeast(1).readWith("openai"),
    ConfigKey{
        "speech.voices", Records, "",
        "the voices the page lists (required with openai); left out = espeak-ng's Mandarin, Cantonese, English and "
        "Japanese voices"},
    ConfigKey{"speech.voices[].id", Whole, "", "required: a positive number of its own"},
    ConfigKey{"speech.voices[].name", Text, "", "as the page lists it"}.mandatory(),
    ConfigKey{"speech.voices[].voice", Text, "", "the engine's own voice name (espeak-ng cmn+f3, or alloy)"}
        .mandatory(),
    ConfigKey{"speech.clone", Section, "",
              "voice cloning: POST {url}/audio/clone with the sample and the text; off when left out"},
    ConfigKey{"speech.clone.url", Url, "", "base address ending in /v1"}.mandatory(),
    ConfigKey{"speech.clone.model", Text, "\"\"", "the model the endpoint is asked for"},
    ConfigKey{"speech.clone.key_env", Text, "\"\"", "the environment variable holding the key"},
    ConfigKey{"speech.clone.timeout_s", Whole, "120", "one request, connection included"}.atLeast(1),
};

}  // namespace

// The rows come in table order, and the help text prints them as they come. The span points at
// static storage, so it and the texts inside the rows stay valid for the whole run.
std::span<const ConfigKey> configKeys() {
  // The span takes its length from the array, so a new row needs no count to be kept in step.
  return kKeys;
}

// Matches the whole path exactly, with records written without an index: "models[].id" is found,
// "models[0].id" is not. An empty path matches no row, and the reader relies on that when it asks
// for the list of a mapping that is no record. The pointer may be kept, since the table is static.
const ConfigKey* findConfigKey(std::string_view path) {
  // Compares the path of each row in turn. Were two rows to share a path, the first would hide the
  // second, so paths have to stay unique.
  const auto* found = std::ranges::find(kKeys, path, &ConfigKey::path);
  // The end of the table becomes null here because callers test the pointer before they read the
  // row.
  return found == std::end(kKeys) ? nullptr : found;
}

}  // namespace mireval::cloud
