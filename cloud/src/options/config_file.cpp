#include "options/config_file.hpp"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <yaml-cpp/yaml.h>

namespace mireval::cloud {
namespace {

// Thrown inside the parser only, with the node's place in the file; turned into an Error at the edge.
struct ConfigProblem {
  std::string message;
};

[[noreturn]] void refuse(const YAML::Node& node, const std::string& what) {
  const auto mark = node.Mark();
  if (mark.is_null()) throw ConfigProblem{what};
  throw ConfigProblem{fmt::format("line {}: {}", mark.line + 1, what)};
}

void refuseUnknownKeys(const YAML::Node& map, const std::set<std::string>& known, const std::string& where) {
  if (!map.IsMap()) refuse(map, where + " must be a mapping");
  for (const auto& entry : map) {
    auto key = entry.first.as<std::string>();
    if (!known.contains(key)) refuse(entry.first, fmt::format("unknown key \"{}\" in {}", key, where));
  }
}

template <class T>
T scalar(const YAML::Node& node, const std::string& key, T fallback) {
  const YAML::Node value = node[key];
  if (!value) return fallback;
  try {
    return value.as<T>();
  } catch (const YAML::Exception&) {
    refuse(value, fmt::format("\"{}\" has the wrong type", key));
  }
}

std::string required(const YAML::Node& node, const std::string& key, const std::string& where) {
  auto text = scalar<std::string>(node, key, "");
  if (text.empty()) refuse(node, fmt::format("{} needs \"{}\"", where, key));
  return text;
}

HttpProvider httpProvider(const YAML::Node& node, const std::string& where, std::set<std::string> extraKeys = {}) {
  extraKeys.insert({"url", "model", "key_env", "timeout_s"});
  refuseUnknownKeys(node, extraKeys, where);
  HttpProvider provider{.url = required(node, "url", where),
                        .model = scalar<std::string>(node, "model", ""),
                        .keyEnv = scalar<std::string>(node, "key_env", ""),
                        .timeoutSeconds = scalar<int>(node, "timeout_s", 120)};
  while (provider.url.ends_with('/')) provider.url.pop_back();
  if (!provider.url.starts_with("http://") && !provider.url.starts_with("https://")) {
    refuse(node["url"], where + ": url must start with http:// or https://");
  }
  if (provider.timeoutSeconds <= 0) refuse(node["timeout_s"], where + ": timeout_s must be positive");
  return provider;
}

std::vector<std::string> stringList(const YAML::Node& node, const std::string& key, std::vector<std::string> fallback) {
  const YAML::Node list = node[key];
  if (!list) return fallback;
  if (!list.IsSequence()) refuse(list, fmt::format("\"{}\" must be a list", key));
  std::vector<std::string> values;
  for (const auto& item : list) values.push_back(item.as<std::string>());
  return values;
}

AnalysisSettings analysisOf(const YAML::Node& node) {
  AnalysisSettings analysis;
  if (!node) return analysis;
  refuseUnknownKeys(node, {"ocr", "transcription", "prefer_original"}, "analysis");
  if (const YAML::Node ocr = node["ocr"]) {
    refuseUnknownKeys(ocr, {"enabled", "languages", "data_path"}, "analysis.ocr");
    analysis.ocr.enabled = scalar<bool>(ocr, "enabled", true);
    analysis.ocr.languages = stringList(ocr, "languages", analysis.ocr.languages);
    analysis.ocr.dataPath = scalar<std::string>(ocr, "data_path", "");
  }
  if (const YAML::Node transcription = node["transcription"]) {
    analysis.transcription = httpProvider(transcription, "analysis.transcription");
    if (analysis.transcription->model.empty()) analysis.transcription->model = "whisper-1";
  }
  analysis.preferOriginal = scalar<bool>(node, "prefer_original", true);
  return analysis;
}

WriterChannel channelOf(const YAML::Node& node) {
  const std::string where = "a channel";
  const auto provider = scalar<std::string>(node, "provider", "offline");
  WriterChannel channel{.id = scalar<int64_t>(node, "id", 0), .name = required(node, "name", where),
                        .disabled = scalar<bool>(node, "disabled", false)};
  if (channel.id <= 0) refuse(node, "every channel needs a positive \"id\"");
  if (provider == "offline") {
    refuseUnknownKeys(node, {"id", "name", "disabled", "provider"}, "an offline channel");
  } else if (provider == "openai") {
    channel.kind = WriterKind::OpenAi;
    channel.http = httpProvider(node, "channel " + channel.name, {"id", "name", "disabled", "provider"});
    if (channel.http.model.empty()) refuse(node, "channel " + channel.name + " needs \"model\"");
  } else {
    refuse(node["provider"], fmt::format("unknown writer provider \"{}\" (offline or openai)", provider));
  }
  return channel;
}

std::vector<WriterModel> modelsOf(const YAML::Node& node) {
  if (!node.IsSequence() || node.size() == 0) refuse(node, "\"models\" must be a non-empty list");
  std::vector<WriterModel> models;
  std::set<int64_t> modelIds;
  std::set<int64_t> channelIds;
  for (const auto& item : node) {
    refuseUnknownKeys(item, {"id", "name", "channels"}, "a model");
    WriterModel model{.id = scalar<int64_t>(item, "id", 0), .name = required(item, "name", "a model"), .channels = {}};
    if (model.id <= 0 || !modelIds.insert(model.id).second) refuse(item, "every model needs its own positive \"id\"");
    const YAML::Node channels = item["channels"];
    if (!channels || !channels.IsSequence() || channels.size() == 0) {
      refuse(item, "model " + model.name + " needs a list of \"channels\"");
    }
    for (const auto& c : channels) {
      model.channels.push_back(channelOf(c));
      if (!channelIds.insert(model.channels.back().id).second) refuse(c, "channel ids must be unique");
    }
    models.push_back(std::move(model));
  }
  return models;
}

std::vector<SpeechVoice> voicesOf(const YAML::Node& node) {
  if (!node.IsSequence() || node.size() == 0) refuse(node, "\"speech.voices\" must be a non-empty list");
  std::vector<SpeechVoice> voices;
  std::set<int64_t> ids;
  for (const auto& item : node) {
    refuseUnknownKeys(item, {"id", "name", "voice"}, "a voice");
    SpeechVoice voice{.id = scalar<int64_t>(item, "id", 0), .name = required(item, "name", "a voice"),
                      .voice = required(item, "voice", "a voice")};
    if (voice.id <= 0 || !ids.insert(voice.id).second) refuse(item, "every voice needs its own positive \"id\"");
    voices.push_back(std::move(voice));
  }
  return voices;
}

SpeechSettings speechOf(const YAML::Node& node, SpeechSettings speech) {
  if (!node) return speech;
  refuseUnknownKeys(node, {"provider", "url", "model", "key_env", "timeout_s", "voices", "clone"}, "speech");
  const auto provider = scalar<std::string>(node, "provider", "espeak-ng");
  if (provider == "openai") {
    speech.kind = SpeechKind::OpenAi;
    speech.http = httpProvider(node, "speech", {"provider", "voices", "clone"});
    if (speech.http.model.empty()) speech.http.model = "tts-1";
    if (!node["voices"]) refuse(node, "an openai speech provider needs its \"voices\"");
  } else if (provider != "espeak-ng") {
    refuse(node["provider"], fmt::format("unknown speech provider \"{}\" (espeak-ng or openai)", provider));
  }
  if (const YAML::Node voices = node["voices"]) speech.voices = voicesOf(voices);
  if (const YAML::Node clone = node["clone"]) speech.clone = httpProvider(clone, "speech.clone");
  return speech;
}

}  // namespace

std::string HttpProvider::key() const {
  if (keyEnv.empty()) return {};
  const char* value = std::getenv(keyEnv.c_str());
  return value ? value : "";
}

CloudConfig defaultCloudConfig() {
  CloudConfig config;
  auto offline = [](int64_t id, const char* name, bool disabled = false) {
    return WriterChannel{.id = id, .name = name, .disabled = disabled, .kind = WriterKind::Offline, .http = {}};
  };
  config.models = {
      {.id = 1, .name = "本地文案模型",
       .channels = {offline(1, "通道1（本机）"), offline(2, "通道2（本机备用）"), offline(3, "通道3（维护中）", true)}},
      {.id = 2, .name = "本地长文案模型", .channels = {offline(4, "通道1（本机）"), offline(5, "通道2（维护中）", true)}},
      {.id = 3, .name = "本地高光模型", .channels = {offline(6, "通道1（本机）")}},
  };
  config.speech.voices = {
      {111, "普通话女声", "cmn+f3"},   {112, "普通话男声", "cmn"},
      {113, "粤语男声", "yue"},        {114, "English (US)", "en-us"},
      {115, "English (GB) female", "en-gb+f2"}, {116, "日本語", "ja"},
  };
  return config;
}

Result<CloudConfig> parseCloudConfig(std::string_view yaml) {
  CloudConfig config = defaultCloudConfig();
  try {
    const YAML::Node root = YAML::Load(std::string(yaml));
    if (!root || root.IsNull()) return config;
    refuseUnknownKeys(root, {"analysis", "models", "speech"}, "the file");
    config.analysis = analysisOf(root["analysis"]);
    if (const YAML::Node models = root["models"]) config.models = modelsOf(models);
    config.speech = speechOf(root["speech"], std::move(config.speech));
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
  text << in.rdbuf();
  auto config = parseCloudConfig(text.str());
  if (!config) return fail(errors::format("configuration {}: {}", path, config.error().message()));
  return config;
}

}  // namespace mireval::cloud
