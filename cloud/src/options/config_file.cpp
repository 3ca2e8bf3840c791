/*
 * Turns the YAML configuration into a CloudConfig, starting from built-in defaults.
 * loadCloudConfig reads the file and parseCloudConfig walks it section by section, with one
 * function for each kind of section. These functions check that the keys are known before they use
 * the values, and they build the settings from a KeyReader that carries a label for messages. A
 * refusal deep inside a section surfaces as an exception, which parseCloudConfig turns into a
 * failed Result, so callers get either a whole configuration or a message.
 */
#include "options/config_file.hpp"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "options/config_reader.hpp"

namespace mireval::cloud {
namespace {

using config::ConfigProblem;
using config::KeyReader;
using config::refuse;

// The keys every HTTP provider has; where they sit (a section of their own, or beside a channel's or
// the speech section's keys) and their defaults are the rows of that place.
HttpProvider httpProvider(const KeyReader& keys) {
  const int64_t timeout = keys.whole("timeout_s");
  // Checked before the cast to int below, which could not hold a value such as 3000000000.
  if (timeout > std::numeric_limits<int>::max()) refuse(keys.node()["timeout_s"], "\"timeout_s\" has the wrong type");
  return HttpProvider{.url = keys.url("url"),
                      .model = keys.text("model"),
                      .keyEnv = keys.text("key_env"),
                      .timeoutSeconds = static_cast<int>(timeout)};
}

// An absent section gives nullopt, which differs from a section that is present but empty: that
// one is read and checked like the others.
std::optional<HttpProvider> optionalProvider(const KeyReader& parent, std::string_view key, std::string label) {
  if (!parent.has(key)) return std::nullopt;
  const KeyReader keys = parent.section(key, std::move(label));
  keys.refuseUnknownKeys();
  return httpProvider(keys);
}

AnalysisSettings analysisOf(const KeyReader& keys) {
  keys.refuseUnknownKeys();
  const KeyReader ocr = keys.section("ocr", "analysis.ocr");
  ocr.refuseUnknownKeys();
  return AnalysisSettings{
      .ocr = {.enabled = ocr.flag("enabled"), .languages = ocr.texts("languages"), .dataPath = ocr.text("data_path")},
      .transcription = optionalProvider(keys, "transcription", "analysis.transcription"),
      .preferOriginal = keys.flag("prefer_original")};
}

// Takes the reader by value because it relabels its own copy once the kind of channel is known.
WriterChannel channelOf(KeyReader keys) {
  // Read first, since the provider decides which other keys the channel may have.
  const auto provider = keys.choice("provider", "writer provider");
  WriterChannel channel{.id = keys.whole("id"),
                        .name = keys.text("name"),
                        .disabled = keys.flag("disabled"),
                        .kind = WriterKind::Offline,
                        .http = {}};
  if (channel.id <= 0) refuse(keys.node(), "every channel needs a positive \"id\"");
  if (provider == "offline") {
    keys.relabel("an offline channel");
    keys.refuseUnknownKeys(provider);
  } else {
    // From here on, messages name the channel, which is why its name is read before its keys are
    // checked.
    keys.relabel("channel " + channel.name);
    keys.refuseUnknownKeys(provider);
    channel.kind = WriterKind::OpenAi;
    // A channel's url, model and key sit beside its own keys, not in a section of their own.
    channel.http = httpProvider(keys);
  }
  return channel;
}

std::vector<WriterModel> modelsOf(const KeyReader& root) {
  std::vector<WriterModel> models;
  std::set<int64_t> modelIds;
  // Declared outside the loop over the models, so channel ids are unique across the whole file:
  // models 1 and 2 cannot both have a channel 1.
  std::set<int64_t> channelIds;
  for (const KeyReader& keys : root.records("models", "a model", "\"models\" must be a non-empty list")) {
    keys.refuseUnknownKeys();
    WriterModel model{.id = keys.whole("id"), .name = keys.text("name"), .channels = {}};
    // insert() reports false in `second` when the id is already in the set, so a single call both
    // records the id and detects a duplicate.
    if (model.id <= 0 || !modelIds.insert(model.id).second)
      refuse(keys.node(), "every model needs its own positive \"id\"");
    for (const KeyReader& channel :
         keys.records("channels", "a channel", "model " + model.name + " needs a list of \"channels\"")) {
      model.channels.push_back(channelOf(channel));
      if (!channelIds.insert(model.channels.back().id).second) refuse(channel.node(), "channel ids must be unique");
    }
    models.push_back(std::move(model));
  }
  return models;
}

std::vector<SpeechVoice> voicesOf(const KeyReader& speech) {
  std::vector<SpeechVoice> voices;
  std::set<int64_t> ids;
  for (const KeyReader& keys : speech.records("voices", "a voice", "\"speech.voices\" must be a non-empty list")) {
    keys.refuseUnknownKeys();
    SpeechVoice voice{.id = keys.whole("id"), .name = keys.text("name"), .voice = keys.text("voice")};
    if (voice.id <= 0 || !ids.insert(voice.id).second) refuse(keys.node(), "every voice needs its own positive \"id\"");
    voices.push_back(std::move(voice));
  }
  return voices;
}

// `speech` comes in with the defaults and is returned with the file's values laid over it, so a
// section without "voices" keeps the built-in list.
SpeechSettings speechOf(const KeyReader& keys, SpeechSettings speech) {
  keys.refuseUnknownKeys();
  if (keys.choice("provider", "speech provider") == "openai") {
    speech.kind = SpeechKind::OpenAi;
    speech.http = httpProvider(keys);
    // Without this, the built-in voices such as "cmn+f3" would remain and be offered for a
    // provider they were not written for.
    if (!keys.has("voices")) refuse(keys.node(), "an openai speech provider needs its \"voices\"");
  }
  // Replaces the list as a whole; the built-in voices are not merged in.
  if (keys.has("voices")) speech.voices = voicesOf(keys);
  speech.clone = optionalProvider(keys, "clone", "speech.clone");
  return speech;
}

}  // namespace

// The configuration holds only the name of an environment variable, and the key is read from it at
// each call. No name and an unset variable both give an empty string.
std::string HttpProvider::key() const {
  if (keyEnv.empty()) return {};
  const char* value = std::getenv(keyEnv.c_str());
  return value ? value : "";
}

// Keeps the rules that modelsOf sets for a file: model ids are unique, and the channel ids run
// from 1 to 6 across the three models.
CloudConfig defaultCloudConfig() {
  CloudConfig config;
  auto offline = [](int64_t id, const char* name, bool disabled = false) {
    return WriterChannel{.id = id, .name = name, .disabled = disabled, .kind = WriterKind::Offline, .http = {}};
  };
  config.models = {
      {.id = 1,
       .name = "本地文案模型",
       .channels = {offline(1, "通道1（本机）"), offline(2, "通道2（本机备用）"), offline(3, "通道3（维护中）", true)}},
      {.id = 2,
       .name = "本地长文案模型",
       .channels = {offline(4, "通道1（本机）"), offline(5, "通道2（维护中）", true)}},
      {.id = 3, .name = "本地高光模型", .channels = {offline(6, "通道1（本机）")}},
  };
  config.speech.voices = {
      {111, "普通话女声", "cmn+f3"},
      {112, "普通话男声", "cmn"},
      {113, "粤语男声", "yue"},
      {114, "English (US)", "en-us"},
      {115, "English (GB) female", "en-gb+f2"},
      {116, "日本語", "ja"},
  };
  return config;
}

Result<CloudConfig> parseCloudConfig(std::string_view yaml) {
  CloudConfig config = defaultCloudConfig();
  try {
    const YAML::Node file = YAML::Load(std::string(yaml));
    // An empty document, or one of comments alone, loads as null and means the defaults, not an
    // error.
    if (!file || file.IsNull()) return config;
    const KeyReader root(file, "", "the file");
    root.refuseUnknownKeys();
    config.analysis = analysisOf(root.section("analysis", "analysis"));
    // A "models" list in the file replaces the built-in models entirely.
    if (root.has("models")) config.models = modelsOf(root);
    // The defaults are moved into the function and come back in its result, so nothing reads
    // `config.speech` in between.
    config.speech = speechOf(root.section("speech", "speech"), std::move(config.speech));
  } catch (const ConfigProblem& problem) {
    return fail(errors::make(problem.message));
  } catch (const YAML::Exception& e) {
    return fail(errors::format("line {}: {}", e.mark.line + 1, e.msg));
  }
  return config;
}

Result<CloudConfig> loadCloudConfig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(errors::format("cannot read the configuration {}", path));
  std::stringstream text;
  // An empty file leaves `text` empty, which parses to the defaults.
  text << in.rdbuf();
  auto config = parseCloudConfig(text.str());
  if (!config) return fail(errors::format("configuration {}: {}", path, config.error().message()));
  return config;
}

}  // namespace mireval::cloud
