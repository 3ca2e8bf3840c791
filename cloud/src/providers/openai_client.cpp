/*
 * Builds the requests for transcription, chat, speech and voice cloning, and checks the answers
 * before anything is handed on. Each public function fills an http::Request, sends it through
 * post, which deals with the key, time limits and non-2xx answers, and passes a failure on
 * unchanged. A 2xx body then goes through jsonOf or audioOf, and a wrong shape becomes a
 * "provider-malformed" failure. No state is kept between calls.
 */
#include "providers/openai_client.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "providers/openai_exchange.hpp"

namespace mireval::cloud::openai {
namespace {

// These names open the failure texts shown to the user, as in "语音服务超时".
constexpr std::string_view kTranscriptionService = "转写服务";
constexpr std::string_view kChatService = "语言模型服务";
constexpr std::string_view kSpeechService = "语音服务";
constexpr std::string_view kCloneService = "声音克隆服务";
constexpr double kChatTemperature = 0.7;

// The type test comes first because get<double>() throws on a non-number. An absent field, read as
// null by the callers, is therefore simply not a time.
bool isSeconds(const json::Json& value) {
  return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// Checks the segment's shape before reading it, as value() throws on anything but an object. An
// end before its start is raised to the start: 3.2 to 3.0 becomes 3.2 to 3.2, so no cue has a
// negative length.
std::optional<Cue> cueOf(const json::Json& segment) {
  if (!segment.is_object() || !isSeconds(segment.value("start", json::Json())) ||
      !isSeconds(segment.value("end", json::Json())) || !segment.value("text", json::Json()).is_string()) {
    return std::nullopt;
  }
  double start = segment["start"];
  return Cue{.start = start,
             .end = std::max(start, segment["end"].get<double>()),
             .text = trimmed(segment["text"].get<std::string>())};
}

CallResult<std::vector<Cue>> cuesOf(const json::Json& answer) {
  std::vector<Cue> cues;
  // The presence of "segments" decides, not its content: an empty list is a valid answer without
  // cues, even if "text" is there too, and null is malformed.
  if (answer.contains("segments")) {
    if (!answer["segments"].is_array()) return std::unexpected(malformed(kTranscriptionService, "segments 不是列表"));
    for (const json::Json& segment : answer["segments"]) {
      auto cue = cueOf(segment);
      // One bad segment fails the whole answer, so a transcript with a silent gap is never
      // returned.
      if (!cue) return std::unexpected(malformed(kTranscriptionService, "片段缺少 start、end 或 text"));
      if (!cue->text.empty()) cues.push_back(std::move(*cue));
    }
    // Stable, so segments with the same start keep the provider's order.
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
    return cues;
  }
  if (!answer.value("text", json::Json()).is_string()) {
    return std::unexpected(malformed(kTranscriptionService, "没有 segments 也没有 text"));
  }
  std::string text = trimmed(answer["text"].get<std::string>());
  // Blank text means nothing was said: no cues and no failure, and the duration is not even looked
  // at.
  if (text.empty()) return cues;
  const json::Json duration = answer.value("duration", json::Json());
  if (!isSeconds(duration) || duration.get<double>() <= 0) {
    return std::unexpected(malformed(kTranscriptionService, "只有全文而没有时长"));
  }
  cues.push_back(Cue{.start = 0, .end = duration.get<double>(), .text = std::move(text)});
  return cues;
}

// Parsing with exceptions off yields a discarded value for bad JSON. Success guarantees an object,
// which the callers need for contains() and value().
CallResult<json::Json> jsonOf(const http::Response& response, std::string_view service) {
  auto parsed = json::Json::parse(response.body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected(malformed(service, "不是 JSON 对象"));
  return parsed;
}

// Audio is what a speech endpoint must answer; a JSON body on a 2xx is a server that failed politely.
CallResult<std::string> audioOf(http::Response response, std::string_view service) {
  auto type = response.header("Content-Type").value_or("");
  // An empty body is reported before the type is looked at. A missing Content-Type is accepted,
  // since it reads as "".
  if (response.body.empty()) return std::unexpected(malformed(service, "没有音频"));
  if (type.find("json") != std::string::npos) return std::unexpected(malformed(service, "返回的是 JSON 而不是音频"));
  return std::move(response.body);
}

}  // namespace

CallResult<std::vector<Cue>> transcribe(const HttpProvider& provider, const std::string& audioPath,
                                        const ContextPtr& context) {
  // Only the last part of the path goes out as the file name: "/a/b/c.wav" is sent as "c.wav".
  http::Request request{.multipart = {{.name = "file",
                                       .filePath = audioPath,
                                       .fileName = std::filesystem::path(audioPath).filename().string()},
                                      {.name = "model", .data = provider.model},
                                      {.name = "response_format", .data = "verbose_json"},
                                      {.name = "timestamp_granularities[]", .data = "segment"}},
                        .context = context};
  auto response = post(provider, "/audio/transcriptions", std::move(request), kTranscriptionService);
  if (!response) return std::unexpected(response.error());
  auto answer = jsonOf(*response, kTranscriptionService);
  if (!answer) return std::unexpected(answer.error());
  return cuesOf(*answer);
}

// The reply text is returned as it came, even with jsonAnswer: that flag only asks the provider
// for JSON, and parsing the text is left to the caller.
CallResult<std::string> chat(const HttpProvider& provider, const std::vector<ChatMessage>& messages, bool jsonAnswer,
                             const ContextPtr& context) {
  json::OrderedJson body = {
      {"model", provider.model}, {"messages", json::OrderedJson::array()}, {"temperature", kChatTemperature}};
  for (const ChatMessage& m : messages) body["messages"].push_back({{"role", m.role}, {"content", m.content}});
  if (jsonAnswer) body["response_format"] = {{"type", "json_object"}};
  http::Request request{.headers = {{"Content-Type", "application/json"}}, .body = body.dump(), .context = context};
  auto response = post(provider, "/chat/completions", std::move(request), kChatService);
  if (!response) return std::unexpected(response.error());
  auto answer = jsonOf(*response, kChatService);
  if (!answer) return std::unexpected(answer.error());
  // A missing "choices" reads as null and fails the array test. The emptiness test must come
  // before choices[0].
  const json::Json choices = answer->value("choices", json::Json());
  if (!choices.is_array() || choices.empty() || !choices[0].is_object()) {
    return std::unexpected(malformed(kChatService, "没有 choices"));
  }
  const json::Json message = choices[0].value("message", json::Json());
  if (!message.is_object() || !message.value("content", json::Json()).is_string()) {
    return std::unexpected(malformed(kChatService, "回答没有文字内容"));
  }
  std::string content = message["content"];
  // Trimmed only for this test; the caller gets the content with its outer blanks.
  if (trimmed(content).empty()) return std::unexpected(malformed(kChatService, "回答为空"));
  return content;
}

CallResult<std::string> speak(const HttpProvider& provider, const std::string& voice, const std::string& text,
                              double speed, const ContextPtr& context) {
  // Written as a negation so that NaN is caught along with zero and negative speeds; "speed <= 0"
  // would let NaN through to the clamp. These become 1.0, while 0.1 is raised to 0.25 and 9
  // lowered to 4.
  if (!(speed > 0)) speed = 1.0;
  json::OrderedJson body = {{"model", provider.model},
                            {"voice", voice},
                            {"input", text},
                            {"response_format", "mp3"},
                            {"speed", std::clamp(speed, 0.25, 4.0)}};
  http::Request request{.headers = {{"Content-Type", "application/json"}}, .body = body.dump(), .context = context};
  auto response = post(provider, "/audio/speech", std::move(request), kSpeechService);
  if (!response) return std::unexpected(response.error());
  return audioOf(std::move(*response), kSpeechService);
}

// The voice comes from the recording sent along, so unlike speak there is no voice name and no
// speed.
CallResult<std::string> cloneSpeak(const HttpProvider& provider, const std::string& samplePath, const std::string& text,
                                   const ContextPtr& context) {
  http::Request request{.multipart = {{.name = "file",
                                       .filePath = samplePath,
                                       .fileName = std::filesystem::path(samplePath).filename().string()},
                                      {.name = "text", .data = text},
                                      {.name = "model", .data = provider.model}},
                        .context = context};
  auto response = post(provider, "/audio/clone", std::move(request), kCloneService);
  if (!response) return std::unexpected(response.error());
  return audioOf(std::move(*response), kCloneService);
}

}  // namespace mireval::cloud::openai
