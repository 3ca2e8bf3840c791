// Calls to OpenAI-compatible endpoints, as local servers (whisper servers, llama.cpp, Ollama, vLLM,
// speech servers) and hosted services speak them. One blocking call per function, each bounded by the
// provider's time limit and abortable through the context. The key goes only into the Authorization
// header: no error text, log line or stored value ever holds it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "film/film_facts.hpp"
#include "base/context.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "options/config_file.hpp"

namespace mireval::cloud::openai {

// Why a call got no usable answer. Error codes: "provider-status" (an HTTP answer other than 2xx; the
// message holds the status and the provider's own reason), "provider-timeout", "provider-unreachable",
// "provider-malformed" (a 2xx answer of the wrong shape), "canceled". The texts are for the user
// ("转写服务返回 401: invalid key", "语言模型服务超时", "语音服务无法连接").
struct CallFailure {
  Error error;
  int status{0};                                   // the HTTP status, 0 when none came
  std::optional<std::chrono::seconds> retryAfter;  // from a 429's Retry-After
};

template <class T>
using CallResult = std::expected<T, CallFailure>;

// POST {url}/audio/transcriptions, multipart: file (the audio file), model, response_format
// "verbose_json", timestamp_granularities[] "segment". The segments as cues in time order (texts trimmed,
// blank ones dropped). An answer without "segments" but with a "text" is one cue over its "duration",
// and malformed when it gives no duration.
CallResult<std::vector<Cue>> transcribe(const HttpProvider& provider, const std::string& audioPath,
                                        const ContextPtr& context = nullptr);

struct ChatMessage {
  std::string role;  // "system", "user", "assistant"
  std::string content;
};

// POST {url}/chat/completions with {"model", "messages", "temperature"} and, when `jsonAnswer`,
// "response_format": {"type": "json_object"}. The first choice's message content.
CallResult<std::string> chat(const HttpProvider& provider, const std::vector<ChatMessage>& messages, bool jsonAnswer,
                             const ContextPtr& context = nullptr);

// POST {url}/audio/speech with {"model", "voice", "input", "response_format": "mp3", "speed"} (speed
// held to the 0.25 to 4 the endpoint accepts): the audio bytes. An empty or JSON body is malformed.
CallResult<std::string> speak(const HttpProvider& provider, const std::string& voice, const std::string& text,
                              double speed, const ContextPtr& context = nullptr);

// Speech in a voice imitated from a reference recording. No common API exists for this, so the cloud
// uses a simple convention of its own that a small wrapper around any cloning model can serve:
// POST {url}/audio/clone, multipart: file (the reference recording), text (what to say), model; the
// answer is the audio bytes (MP3 expected), like /audio/speech.
CallResult<std::string> cloneSpeak(const HttpProvider& provider, const std::string& samplePath, const std::string& text,
                                   const ContextPtr& context = nullptr);

}  // namespace mireval::cloud::openai
